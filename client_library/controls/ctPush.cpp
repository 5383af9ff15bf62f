#include "controls/ctPush.h"

namespace orbisk::controls {

ctPush::ctPush(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setAutoDefault(false);
    // clicked comes from the user (or click()), never from setChecked.
    connect(this, &QAbstractButton::clicked, this, &ctPush::Click);
}

void ctPush::set_pressed(bool down)
{
    if (isCheckable())
        setChecked(down);
}

}  // namespace orbisk::controls
