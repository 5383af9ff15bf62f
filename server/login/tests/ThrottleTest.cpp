// The limit on password guesses across connections, on explicit times.

#include "server/login/Throttle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbisk::login {
namespace {

using namespace std::chrono_literals;
using time_point = Throttle::time_point;

struct Fixture {
    Throttle throttle;
    time_point t0 = time_point(std::chrono::hours(24 * 20000));
    std::vector<std::string> log;
    Throttle::Log sink = [this](const std::string& line) { log.push_back(line); };

    std::chrono::milliseconds wait(const std::string& address, time_point now) {
        const auto turn = throttle.address_turn(address, now, 1000ms, sink);
        if (!turn) return -1ms;
        return std::chrono::duration_cast<std::chrono::milliseconds>(*turn - now);
    }
};

TEST(ThrottleTest, ManyAttemptsAtOnceFromOneAddressTakeOneTurnASecond) {
    Fixture f;
    // 40 connections of one address ask at the same moment: five go at once, then one a second,
    // and those that would wait longer than the longest wait are refused.
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 40; ++i) waits.push_back(f.wait("10.0.0.5", f.t0));
    for (int i = 0; i < Throttle::burst; ++i) EXPECT_EQ(waits[i], 0ms) << i;
    for (int i = Throttle::burst; i < Throttle::burst + 30; ++i) EXPECT_EQ(waits[i], std::chrono::seconds(i - 4)) << i;
    for (int i = Throttle::burst + 30; i < 40; ++i) EXPECT_EQ(waits[i], -1ms) << i;
    // One line for the address, however many attempts wait.
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_NE(f.log[0].find("10.0.0.5"), std::string::npos);

    // Another address is not held up.
    EXPECT_EQ(f.wait("10.0.0.6", f.t0), 0ms);
    // Once the queue has drained, the address starts afresh, and is logged again when it floods.
    const time_point later = f.t0 + 60s;
    for (int i = 0; i < Throttle::burst; ++i) EXPECT_EQ(f.wait("10.0.0.5", later), 0ms);
    EXPECT_EQ(f.wait("10.0.0.5", later), 1000ms);
    EXPECT_EQ(f.log.size(), 2u);
}

TEST(ThrottleTest, ACorrectLoginGivesItsTurnBack) {
    Fixture f;
    // A user who logs in again and again (two tests a login) never waits.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(f.wait("10.0.0.7", f.t0 + i * 1ms), 0ms) << i;
        f.throttle.succeeded("10.0.0.7", 1000ms, true);
    }
    EXPECT_TRUE(f.log.empty());
}

TEST(ThrottleTest, AllAddressesTogetherHaveTheirOwnLimit) {
    Fixture f;
    int at_once = 0;
    for (int i = 0; i < 100; ++i) {
        const auto turn = f.throttle.overall_turn(f.t0, 1000ms, f.sink);
        ASSERT_TRUE(turn);
        if (*turn == f.t0) ++at_once;
        if (i == 99) {
            EXPECT_EQ(*turn - f.t0, std::chrono::milliseconds(1000 * (100 - Throttle::overall_per_interval) /
                                                              Throttle::overall_per_interval));
        }
    }
    EXPECT_EQ(at_once, Throttle::overall_per_interval);
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_NE(f.log[0].find("all addresses"), std::string::npos);
}

}  // namespace
}  // namespace orbisk::login
