#pragma once
// Plain controls whose events Qt's own widgets do not give as the windows expect.
// For the others the Qt signal is the event (see docs/controls.md):
//   check box      QCheckBox::toggled       Click, on every change of its value, also by code
//   plain combo    QComboBox::currentIndexChanged   Click, also when code sets the index
//   scroll bar     QScrollBar::valueChanged         Change
//   menu item      QAction::triggered               Click; pop-up menus open with QMenu::popup

#include <QLineEdit>
#include <QRadioButton>

#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QValidator;

namespace orbisk::controls {

class FocusEvents;

// Text box. Change on every change of the text, also by code; KeyPress with the
// character code before it is typed (the handler may set it to 0 to drop the key
// or to another code to type that instead); KeyUp with the key code; GotFocus and
// LostFocus. A character outside Latin-1 is refused where it is typed or pasted.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);

signals:
    void Change();
    void KeyPress(int& key_ascii);
    void KeyUp(int key_code);
    void GotFocus();
    void LostFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Tidies the text before LostFocus is raised (masked fields reformat their value).
    virtual void finish_input() {}

private:
    FocusEvents* focus_;
};

// Option button. Click when it becomes set, by the user or by code; clearing it
// raises nothing. The option buttons with the same parent form one group, which
// may have none set: code can clear the set one, the user cannot.
class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    explicit OptionButton(const QString& caption, QWidget* parent = nullptr);

signals:
    void Click();

protected:
    void nextCheckState() override;

private:
    void on_toggled(bool on);
};

// A field that only shows a value: read-only, out of the tab order, and with the window's
// background so that it does not look like a field one types in.
void make_display_only(QLineEdit& field);
bool is_display_only(const QLineEdit& field);

// The width of a line edit that holds n digits, in its font and style.
int digits_width(const QLineEdit& field, int n);

// A window's row of command buttons: `left` at its left edge, `right` at its right edge, each in
// the order given.
QHBoxLayout* button_row(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right);

// Refuses text with characters outside Latin-1, which the server cannot store;
// for line edits that are not text boxes (the grid's cell editors).
QValidator* make_latin1_validator(QObject* parent);

// Enter anywhere in the button's window clicks the default button, unless the
// focus is on another push button, which then takes the Enter itself.
void make_default_button(QPushButton& button);
// Escape anywhere in the button's window clicks the cancel button.
void make_cancel_button(QPushButton& button);

}  // namespace orbisk::controls
