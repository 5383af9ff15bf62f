#pragma once
// Progress meter (ctMeter): minimum, maximum and value. It keeps the numbers as
// set and shows the value's share of the range in whole percents, repainting only
// when that changes; an empty range (a maximum below the minimum, as 1..0 when
// there is nothing to count) shows an empty meter.

#include <QWidget>

class QProgressBar;

namespace orbisk::controls {

class ctMeter : public QWidget {
    Q_OBJECT
public:
    explicit ctMeter(QWidget* parent = nullptr);

    int minimum() const { return minimum_; }
    void set_minimum(int minimum);
    int maximum() const { return maximum_; }
    void set_maximum(int maximum);
    int value() const { return value_; }
    void set_value(int value);

    // The share shown, 0 to 1000.
    int shown_permille() const;

private:
    void show_value();

    QProgressBar* bar_;
    int minimum_ = 0;
    int maximum_ = 100;
    int value_ = 0;
};

}  // namespace orbisk::controls
