#pragma once
// GotFocus and LostFocus as the windows expect them.
//
// The control counts as focused while the keyboard focus is on it or on one of
// its children (the grid's cell editors). Focus that goes to another window (a
// message box, a pop-up menu, another program) and comes back is no change: a
// LostFocus handler that shows a message box is not run again by that box, and
// the control that had the focus does not see its GotFocus again.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace orbisk::controls {

class FocusEvents : public QObject {
    Q_OBJECT
public:
    explicit FocusEvents(QWidget* control);

    bool has_focus() const { return inside_; }

signals:
    void GotFocus();
    void LostFocus();

private:
    void on_focus_changed();
    bool contains(const QWidget* w) const;

    QPointer<QWidget> control_;
    bool inside_ = false;
    bool in_lost_focus_ = false;
};

}  // namespace orbisk::controls
