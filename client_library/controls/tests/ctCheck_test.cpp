/*
 * Checks that ctCheck raises Click whenever its value changes, whether the user clicks, presses
 * Space or code calls set_value, and never when code sets the value it already has.
 */
#include "controls/ctCheck.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbisk::controls;

TEST(ctCheck, ClickOnEveryChangeOfTheValueByUserOrCode)
{
    ctCheck check("nur erfaßte");
    check.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&check));
    QSignalSpy clicks(&check, &ctCheck::Click);

    // Each step acts, then gives the value expected and the running total of Click signals so far,
    // not the count for that step alone.
    struct Step {
        const char* what;
        std::function<void()> act;
        int value;
        int clicks;
    };
    // Setting 1 after the user's tick keeps the total at 1, since an unchanged value raises
    // nothing.
    const Step steps[] = {
        {"user ticks", [&] { QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, check.height() / 2)); }, 1, 1},
        {"code sets the same", [&] { check.set_value(1); }, 1, 1},
        {"code clears", [&] { check.set_value(0); }, 0, 2},
        {"code sets", [&] { check.set_value(1); }, 1, 3},
        {"user clears with Space", [&] { check.setFocus(); QTest::keyClick(&check, Qt::Key_Space); }, 0, 4},
    };
    // The steps share one check box and one spy, so each starts from the state the step before
    // left.
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(check.value(), step.value) << step.what;
        EXPECT_EQ(clicks.count(), step.clicks) << step.what;
    }
}
