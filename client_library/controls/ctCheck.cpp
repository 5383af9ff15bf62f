/*
 * Relays every toggled change of the check box, by user or code, as Click.
 */
#include "controls/ctCheck.h"

namespace orbisk::controls {

ctCheck::ctCheck(const QString& caption, QWidget* parent) : QCheckBox(caption, parent)
{
    connect(this, &QAbstractButton::toggled, this, &ctCheck::Click);
}

}  // namespace orbisk::controls
