#pragma once
// The check a window makes before it uses a date field as a condition: a text that is no date
// would otherwise count as no condition at all.
#include "controls/MaskedFields.h"

#include <QString>

class QWidget;

namespace orbisk::client {

// True for an empty field or a date. Otherwise the box "Ungültiges Datum" (information, titled
// title), the focus back on the field, and false.
bool date_readable(controls::GTMaskDate& field, const QString& title, QWidget* parent);

}  // namespace orbisk::client
