#include "controls/ctMeter.h"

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
