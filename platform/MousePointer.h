#pragma once
// The mouse pointer of the whole screen or of one window or control.

class QWidget;

namespace orbisk::platform {

enum class MousePointer { default_shape, arrow, hourglass };

// The pointer over every window of the program.
void set_screen_pointer(MousePointer p);
MousePointer screen_pointer();

// The pointer over one window or control.
void set_pointer(QWidget& w, MousePointer p);
MousePointer pointer(const QWidget& w);

}  // namespace orbisk::platform
