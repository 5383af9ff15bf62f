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

// The hourglass over the screen and over one control for the length of a scope.
class Hourglass {
public:
    explicit Hourglass(QWidget& control);
    ~Hourglass();
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    QWidget& control_;
};

}  // namespace orbisk::platform
