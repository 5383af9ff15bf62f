#pragma once
// Check box (ctCheck): value 0 or 1; Click on every change of the value, by the
// user or by code.

#include <QCheckBox>

namespace orbisk::controls {

class ctCheck : public QCheckBox {
    Q_OBJECT
public:
    explicit ctCheck(const QString& caption = {}, QWidget* parent = nullptr);

    int value() const { return isChecked() ? 1 : 0; }
    void set_value(int value) { setChecked(value != 0); }

signals:
    void Click();
};

}  // namespace orbisk::controls
