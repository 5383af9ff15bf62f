/*
 * Turns clicks on two stacked arrow buttons, and the Up and Down keys while the widget has focus,
 * into SpinDirection followed by Spin; the widget itself holds no value.
 */
#include "controls/ctSpin.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbisk::controls {

namespace {

QToolButton* arrow(Qt::ArrowType type, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(type);
    // The arrows never take focus, so keyboard focus stays on the spin widget, whose keyPressEvent
    // handles the arrow keys.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return button;
}

}  // namespace

ctSpin::ctSpin(QWidget* parent)
    : QWidget(parent), back_(arrow(Qt::UpArrow, this)), forward_(arrow(Qt::DownArrow, this))
{
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(back_);
    layout->addWidget(forward_);
    connect(back_, &QToolButton::clicked, this, [this] { spin(back); });
    connect(forward_, &QToolButton::clicked, this, [this] { spin(forward); });
}

void ctSpin::spin(int direction)
{
    // Any direction other than back is reported as forward, so spin(5) raises SpinDirection(1).
    emit SpinDirection(direction == back ? back : forward);
    emit Spin();
}

void ctSpin::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        spin(back);
    else if (event->key() == Qt::Key_Down)
        spin(forward);
    else
        QWidget::keyPressEvent(event);
}

}  // namespace orbisk::controls
