#include "controls/ctMeter.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace orbisk::controls {

ctMeter::ctMeter(QWidget* parent) : QWidget(parent), bar_(new QProgressBar(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    bar_->setRange(0, 100);
    bar_->setTextVisible(true);
    bar_->setFormat(QStringLiteral("%p %"));
    show_value();
}

void ctMeter::set_minimum(int minimum)
{
    minimum_ = minimum;
    show_value();
}

void ctMeter::set_maximum(int maximum)
{
    maximum_ = maximum;
    show_value();
}

void ctMeter::set_value(int value)
{
    value_ = value;
    show_value();
}

int ctMeter::shown_permille() const
{
    if (maximum_ <= minimum_)
        return maximum_ == minimum_ && value_ >= maximum_ ? 1000 : 0;
    const double share = (double(value_) - minimum_) / (double(maximum_) - minimum_);
    return qBound(0, qRound(share * 1000), 1000);
}

// The bar shows whole percents, and is touched only when that changes: a meter moved once per
// record of a long printed list repaints about a hundred times, not once per record.
void ctMeter::show_value()
{
    const int percent = shown_permille() / 10;
    if (bar_->value() != percent)
        bar_->setValue(percent);
}

}  // namespace orbisk::controls
