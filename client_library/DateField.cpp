/*
 * Checks a date field before its value is used: empty or valid text passes, anything else shows a
 * box, refocuses the field and fails.
 */
#include "DateField.h"

#include "platform/MessageBox.h"

namespace orbisk::client {

bool date_readable(controls::GTMaskDate& field, const QString& title, QWidget* parent)
{
    // The text is trimmed, so a field holding only blanks counts as empty.
    if (field.text().trimmed().isEmpty() || field.date_value().isValid())
        return true;
    platform::msg_box(QStringLiteral("Ungültiges Datum"), platform::MsgButtons::ok, platform::MsgIcon::information,
                      title, parent);
    field.setFocus();
    return false;
}

}  // namespace orbisk::client
