/*
 * Sets the mouse pointer for the whole program and for single widgets. The screen pointer is one
 * override on Qt's cursor stack, tracked in a file-level variable. A widget's pointer is stored in
 * a dynamic property, so pointer() returns exactly what set_pointer set. Hourglass sets both for a
 * scope and puts both back to the default shape, not to what was there before.
 */
#include "platform/MousePointer.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace orbisk::platform {

namespace {
MousePointer screen = MousePointer::default_shape;
const char* const pointer_property = "orbisk_pointer";

Qt::CursorShape shape(MousePointer p)
{
    // arrow and default_shape both show Qt's arrow; they differ only in the value stored and read
    // back.
    return p == MousePointer::hourglass ? Qt::WaitCursor : Qt::ArrowCursor;
}
}  // namespace

void set_screen_pointer(MousePointer p)
{
    // At most one override of ours is on Qt's cursor stack.
    if (screen != MousePointer::default_shape)
        QApplication::restoreOverrideCursor();
    screen = p;
    if (p != MousePointer::default_shape)
        QApplication::setOverrideCursor(QCursor(shape(p)));
}

MousePointer screen_pointer() { return screen; }

void set_pointer(QWidget& w, MousePointer p)
{
    // Stored as an int under a dynamic property; a widget never set reads as default_shape.
    w.setProperty(pointer_property, static_cast<int>(p));
    if (p == MousePointer::default_shape)
        w.unsetCursor();
    else
        w.setCursor(shape(p));
}

MousePointer pointer(const QWidget& w)
{
    QVariant v = w.property(pointer_property);
    return v.isValid() ? static_cast<MousePointer>(v.toInt()) : MousePointer::default_shape;
}

Hourglass::Hourglass(QWidget& control) : control_(control)
{
    set_screen_pointer(MousePointer::hourglass);
    set_pointer(control_, MousePointer::hourglass);
}

Hourglass::~Hourglass()
{
    // Nested Hourglass scopes all end at the default once the inner one ends.
    set_screen_pointer(MousePointer::default_shape);
    set_pointer(control_, MousePointer::default_shape);
}

}  // namespace orbisk::platform
