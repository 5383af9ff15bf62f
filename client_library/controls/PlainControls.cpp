/*
 * Builds the text box, the option button and some window helpers on top of Qt's line edit, radio
 * button and shortcuts. A text box filters each key: text outside Latin-1 is swallowed, and a key
 * with a character code goes through the KeyPress signal, whose handler can drop it or replace it.
 * When the field loses focus, finish_input runs before LostFocus is raised. Option buttons keep
 * their group by hand, clearing the siblings under the same parent when one is set. The default
 * and cancel helpers attach window-wide shortcuts that click their button only while it is enabled
 * and visible.
 */
#include "controls/PlainControls.h"

#include "controls/FocusEvents.h"
#include "controls/KeyCodes.h"
#include "text/WindowText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QValidator>

namespace orbisk::controls {

namespace {

class Latin1Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // The whole proposed text is checked, so a paste with a single character outside Latin-1
        // is refused entirely rather than trimmed.
        return text::is_latin1(input) ? Acceptable : Invalid;
    }
};

}  // namespace

QValidator* make_latin1_validator(QObject* parent)
{
    // The validator belongs to parent and is deleted with it.
    return new Latin1Validator(parent);
}

TextBox::TextBox(QWidget* parent)
    : QLineEdit(parent), focus_(new FocusEvents(this))
{
    // Every text box starts with this validator, which also catches pasted text that keyPressEvent
    // never sees.
    setValidator(make_latin1_validator(this));
    // textChanged also fires for setText from code, so Change is raised for changes made by code
    // as well.
    connect(this, &QLineEdit::textChanged, this, &TextBox::Change);
    connect(focus_, &FocusEvents::GotFocus, this, &TextBox::GotFocus);
    // finish_input runs first so that LostFocus handlers read the tidied text.
    connect(focus_, &FocusEvents::LostFocus, this, [this] {
        finish_input();
        emit LostFocus();
    });
}

void TextBox::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Typed text outside Latin-1 is accepted, and therefore consumed: nothing is inserted and the
    // event is not passed on.
    if (!typed.isEmpty() && !text::is_latin1(typed)) {
        event->accept();
        return;
    }
    int ascii = key_ascii(*event);
    // A key for which key_ascii gives 0 skips KeyPress and goes to the line edit unchanged.
    if (ascii == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The handler gets ascii by reference; keeping the asked value shows whether the handler
    // replaced it.
    const int asked = ascii;
    emit KeyPress(ascii);
    // A handler that set the code to 0 drops the key, which is accepted so that nothing is typed.
    if (ascii == 0) {
        event->accept();
        return;
    }
    // A replacement from 32 to 255 is typed by sending the line edit a new event that carries just
    // that character and the original modifiers, and its accepted state is copied back. A
    // replacement outside that range falls through, and the original key is typed.
    if (ascii != asked && ascii >= 32 && ascii <= 0xFF) {
        QKeyEvent replaced(event->type(), 0, event->modifiers(), QString(QChar(ascii)));
        QLineEdit::keyPressEvent(&replaced);
        event->setAccepted(replaced.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextBox::keyReleaseEvent(QKeyEvent* event)
{
    QLineEdit::keyReleaseEvent(event);
    // Auto-repeat releases are skipped so that KeyUp fires once per release; a key code of 0
    // raises nothing.
    if (!event->isAutoRepeat()) {
        if (const int code = key_code(*event))
            emit KeyUp(code);
    }
}

void make_display_only(QLineEdit& field)
{
    field.setReadOnly(true);
    field.setFocusPolicy(Qt::NoFocus);
    QPalette palette = field.palette();
    // Base is painted with the Window color in all three colour groups, so the field looks like
    // background whether the window is active, inactive or disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
    field.setPalette(palette);
}

bool is_display_only(const QLineEdit& field)
{
    const QPalette& p = field.palette();
    // Only the palette's current colour group is compared here.
    return field.isReadOnly() && field.focusPolicy() == Qt::NoFocus
           && p.color(QPalette::Base) == p.color(QPalette::Window);
}

int digits_width(const QLineEdit& field, int n)
{
    // QLineEdit's own size hint is 17 "x" wide plus its margins and frame.
    const QFontMetrics m = field.fontMetrics();
    // The frame and margins are what remains of the hint once the 17 x's are taken out; the result
    // adds the width of n zeros, so n = 5 measures "00000".
    const int margins = field.sizeHint().width() - 17 * m.horizontalAdvance(u'x');
    return margins + m.horizontalAdvance(QString(n, u'0'));
}

QHBoxLayout* button_row(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right)
{
    auto* row = new QHBoxLayout;
    for (QWidget* button : left)
        row->addWidget(button);
    // The stretch between the two lists pushes the right-hand buttons to the right edge.
    row->addStretch(1);
    for (QWidget* button : right)
        row->addWidget(button);
    return row;
}

OptionButton::OptionButton(const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent)
{
    // Qt's auto-exclusivity is off so that code can clear the set button and leave the group with
    // none; on_toggled does the exclusion instead.
    setAutoExclusive(false);
    connect(this, &QAbstractButton::toggled, this, &OptionButton::on_toggled);
}

void OptionButton::nextCheckState()
{
    // Clicking a button that is already set does nothing, so the user cannot clear it.
    if (!isChecked())
        setChecked(true);
}

void OptionButton::on_toggled(bool on)
{
    if (!on)
        return;
    // The group is the OptionButton direct children of the same parent, and a button without a
    // parent has no group. Clearing the others raises toggled(false) on them, which returns early,
    // so only this button emits Click.
    if (QWidget* group = parentWidget()) {
        for (OptionButton* other : group->findChildren<OptionButton*>(Qt::FindDirectChildrenOnly)) {
            if (other != this)
                other->setChecked(false);
        }
    }
    emit Click();
}

void make_default_button(QPushButton& button)
{
    button.setDefault(true);
    QPushButton* target = &button;
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Return and Enter each get a window-wide shortcut parented to the button, so the
        // shortcuts are deleted with it.
        auto* shortcut = new QShortcut(QKeySequence(key), &button, nullptr, nullptr, Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, target, [target] {
            auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            // A focused push button in some other window does not count, and Enter then presses
            // the target.
            QPushButton* press = focused && focused->window() == target->window() ? focused : target;
            // A hidden or disabled button is not clicked, and the key then does nothing.
            if (press->isEnabled() && press->isVisible())
                press->click();
        });
    }
}

void make_cancel_button(QPushButton& button)
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &button, nullptr, nullptr, Qt::WindowShortcut);
    QPushButton* target = &button;
    QObject::connect(shortcut, &QShortcut::activated, target, [target] {
        if (target->isEnabled() && target->isVisible())
            target->click();
    });
}

}  // namespace orbisk::controls
