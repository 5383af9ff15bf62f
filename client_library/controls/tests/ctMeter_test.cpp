#include "controls/ctMeter.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QTest>

#include <climits>

#include <gtest/gtest.h>

using namespace orbisk::controls;

TEST(ctMeter, ShowsTheValuesShareOfTheRange)
{
    struct Case {
        int minimum, maximum, value;
        int permille;
    };
    const Case cases[] = {
        {1, 10, 1, 0},      {1, 10, 10, 1000}, {1, 11, 6, 500},  {0, 100, 150, 1000}, {0, 100, -5, 0},
        {1, 0, 0, 0},       {1, 0, 1, 0},      {1, 1, 1, 1000},  {1, 1, 0, 0},
        {INT_MIN, INT_MAX, 0, 500},
    };
    for (const Case& c : cases) {
        ctMeter meter;
        meter.set_minimum(c.minimum);
        meter.set_maximum(c.maximum);
        meter.set_value(c.value);
        EXPECT_EQ(meter.shown_permille(), c.permille) << c.minimum << ".." << c.maximum << " at " << c.value;
        EXPECT_EQ(meter.minimum(), c.minimum);
        EXPECT_EQ(meter.maximum(), c.maximum);
        EXPECT_EQ(meter.value(), c.value);
    }
}

TEST(ctMeter, TheRangeOneToZeroOfAnEmptyListDrawsWithoutFault)
{
    // With no records to print the meter gets the range 1..0 and the value 0.
    ctMeter meter;
    meter.set_value(0);
    meter.set_minimum(1);
    meter.set_maximum(0);
    meter.resize(200, 20);
    EXPECT_FALSE(meter.grab().isNull());
    EXPECT_EQ(meter.shown_permille(), 0);
}

// Counts the paints of the meter's bar.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(ctMeter, RepaintsOnlyWhenWhatItShowsChanges)
{
    // A printed list of 1,000 records moves the meter once per record, with the window events
    // served after each: the bar shows whole percents, so it paints about a hundred times.
    ctMeter meter;
    meter.resize(1200, 24);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    QProgressBar* bar = meter.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    meter.set_minimum(1);
    meter.set_maximum(1000);
    QCoreApplication::processEvents();
    PaintCounter counter;
    bar->installEventFilter(&counter);
    for (int i = 1; i <= 1000; ++i) {
        meter.set_value(i);
        QCoreApplication::processEvents();
    }
    EXPECT_LE(counter.paints, 101);
    EXPECT_GE(counter.paints, 50) << "it still moves";
    EXPECT_EQ(bar->text(), QStringLiteral("100 %"));
    EXPECT_EQ(meter.value(), 1000);
}
