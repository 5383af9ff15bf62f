#pragma once
// Text field (ctMEdit): a text box (Text, Change, KeyPress, KeyUp, GotFocus,
// LostFocus) that also reports DblClick.

#include "controls/PlainControls.h"

namespace orbisk::controls {

class ctMEdit : public TextBox {
    Q_OBJECT
public:
    explicit ctMEdit(QWidget* parent = nullptr);

signals:
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace orbisk::controls
