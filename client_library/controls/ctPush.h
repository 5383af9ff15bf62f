#pragma once
// Push button (ctPush). Click when the user presses it. In toggle mode it stays
// down or up after a click and reports which; code can put it down or up without
// a Click.

#include <QPushButton>

namespace orbisk::controls {

class ctPush : public QPushButton {
    Q_OBJECT
public:
    explicit ctPush(const QString& caption = {}, QWidget* parent = nullptr);

    void set_toggle(bool on) { setCheckable(on); }
    bool is_pressed() const { return isChecked(); }
    void set_pressed(bool down);

signals:
    void Click();
};

}  // namespace orbisk::controls
