/*
 * Passes a double click to the text box first, then raises DblClick only for the left button.
 */
#include "controls/ctMEdit.h"

#include <QMouseEvent>

namespace orbisk::controls {

ctMEdit::ctMEdit(QWidget* parent) : TextBox(parent) {}

void ctMEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    TextBox::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit DblClick();
}

}  // namespace orbisk::controls
