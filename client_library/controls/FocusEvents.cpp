#include "controls/FocusEvents.h"

#include <QApplication>

namespace orbisk::controls {

FocusEvents::FocusEvents(QWidget* control)
    : QObject(control), control_(control)
{
    connect(qApp, &QApplication::focusChanged, this, &FocusEvents::on_focus_changed);
}

bool FocusEvents::contains(const QWidget* w) const
{
    return w && control_ && (w == control_ || control_->isAncestorOf(w));
}

void FocusEvents::on_focus_changed()
{
    if (!control_)
        return;
    // The arguments of focusChanged go stale when a handler moves the focus while
    // the signal is still being delivered, so read where the focus is now.
    const QWidget* now = QApplication::focusWidget();
    if (!now || now->window() != control_->window())
        return;  // another window has it for a while; this one keeps its focus
    if (contains(now)) {
        if (!inside_) {
            inside_ = true;
            emit GotFocus();
        }
        return;
    }
    if (!inside_)
        return;
    inside_ = false;
    if (in_lost_focus_)
        return;
    in_lost_focus_ = true;
    QPointer<FocusEvents> alive(this);
    emit LostFocus();
    if (alive)
        in_lost_focus_ = false;
}

}  // namespace orbisk::controls
