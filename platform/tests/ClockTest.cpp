/*
 * Tests of the fake clock's timers, its waits and its date setting, plus one timer run on the real
 * clock. The fixture logs every firing as name@ms since its own start, so a test can compare a
 * whole sequence of firings in one check.
 */
#include "platform/Clock.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbisk::platform {
namespace {

using namespace testing;

// Records each firing as "name@ms since the test's start".
class ClockTest : public ::testing::Test {
protected:
    void watch(Timer& t, const std::string& name)
    {
        QObject::connect(&t, &Timer::fired, [this, name] { fired.push_back(name + "@" + std::to_string(ms())); });
    }
    qint64 ms() const { return start.msecsTo(now()); }

    // Read when the fixture is built, after the test's start has reset the fake clock, so ms()
    // counts from zero.
    const QDateTime start = now();
    std::vector<std::string> fired;
};

TEST_F(ClockTest, TimersFireInDueOrderReadingTheirDueTime)
{
    Timer repeating(nullptr, 30);
    Timer once(nullptr, 50, true);
    Timer early(nullptr, 20, true);
    watch(repeating, "r");
    watch(once, "o");
    watch(early, "e");
    repeating.set_enabled(true);
    once.set_enabled(true);
    early.set_enabled(true);

    advance_ms(100);
    // The repeating timer fires every 30 ms (30, 60, 90) and the one-shots fire at 20 and 50, all
    // merged in due order.
    EXPECT_EQ(fired, (std::vector<std::string>{"e@20", "r@30", "o@50", "r@60", "r@90"}));
    EXPECT_EQ(ms(), 100);
    EXPECT_FALSE(once.enabled()) << "a one-shot timer disables itself";
    EXPECT_TRUE(repeating.enabled());
}

TEST_F(ClockTest, WaitMovesTheClockAndRunsTheTimersDueOnTheWay)
{
    Timer t(nullptr, 1, true);
    watch(t, "t");
    t.set_enabled(true);
    // A thousand hundredths is 10000 ms, and the 1 ms one-shot fires once on the way.
    wait_hundredths(1000);
    EXPECT_EQ(ms(), 10000);
    EXPECT_EQ(fired, (std::vector<std::string>{"t@1"}));
}

TEST_F(ClockTest, EnablingAnEnabledTimerDoesNotDoubleOrRestartIt)
{
    Timer t(nullptr, 10, true);
    watch(t, "t");
    t.set_enabled(true);
    advance_ms(5);
    // Enabling it again at 5 ms keeps the running countdown, so it fires once, at 10 and not at
    // 15.
    t.set_enabled(true);
    advance_ms(20);
    EXPECT_EQ(fired, (std::vector<std::string>{"t@10"}));
}

TEST_F(ClockTest, ChangingTheIntervalRestartsTheCountdown)
{
    Timer t(nullptr, 10);
    watch(t, "t");
    t.set_enabled(true);
    advance_ms(5);
    // Setting the interval at 5 ms starts a new 10 ms countdown, so it fires at 15; disabling it
    // at 15 stops every later tick.
    t.set_interval(10);
    advance_ms(10);
    t.set_enabled(false);
    advance_ms(100);
    EXPECT_EQ(fired, (std::vector<std::string>{"t@15"}));
}

TEST_F(ClockTest, OneShotHandlerMayEnableItAgainAndIntervalZeroNeverFires)
{
    Timer t(nullptr, 10, true);
    Timer never(nullptr, 0);
    int runs = 0;
    // This handler is connected before watch and re-enables the timer after runs 1 and 2 but not
    // 3, which gives three firings 10 ms apart.
    QObject::connect(&t, &Timer::fired, [&] {
        if (++runs < 3)
            t.set_enabled(true);
    });
    watch(t, "t");
    watch(never, "never");
    never.set_enabled(true);
    t.set_enabled(true);
    advance_ms(100);
    EXPECT_EQ(fired, (std::vector<std::string>{"t@10", "t@20", "t@30"}));
}

TEST_F(ClockTest, WaitInsideATimerHandlerRunsOtherTimersButNotItself)
{
    Timer slow(nullptr, 10);
    Timer other(nullptr, 15, true);
    watch(other, "other");
    watch(slow, "slow");
    QObject::connect(&slow, &Timer::fired, [&] {
        // This handler is connected after watch, so on the first firing fired already holds
        // "slow@10". Its wait of 3 hundredths moves the clock from 10 to 40.
        if (fired.size() == 1)
            wait_hundredths(3);
    });
    slow.set_enabled(true);
    other.set_enabled(true);
    advance_ms(55);
    EXPECT_EQ(fired, (std::vector<std::string>{"slow@10", "other@15", "slow@50"}))
        << "the handler's wait ran to 40; the timer's own ticks during it were skipped";
    EXPECT_EQ(ms(), 55);
}

TEST_F(ClockTest, DateAndTimeOfDayCanBeSetWithoutMovingTimers)
{
    Timer t(nullptr, 1000, true);
    watch(t, "t");
    t.set_enabled(true);
    fake_clock().set_date(QDate(2026, 12, 31));
    // Only the date and time change; the timer still needs a full 1000 ms of advance.
    fake_clock().set_time_of_day(QTime(23, 59, 59, 500));
    EXPECT_EQ(now(), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 500)));
    advance_ms(999);
    EXPECT_TRUE(fired.empty());
    advance_ms(1);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(today(), QDate(2027, 1, 1)) << "the day turns over";
}

TEST_F(ClockTest, RealClockTimerFiresDuringARealWait)
{
    RealClock real;
    // The timer lives in the inner block, so it is gone before the fake clock is put back.
    set_clock(&real);
    {
        Timer t(nullptr, 1, true);
        bool ran = false;
        QObject::connect(&t, &Timer::fired, [&] { ran = true; });
        t.set_enabled(true);
        real.wait_hundredths(2);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(t.enabled());
    }
    set_clock(&fake_clock());
}

}  // namespace
}  // namespace orbisk::platform
