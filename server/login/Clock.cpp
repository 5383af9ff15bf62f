/*
 * Supplies the real clock: system_clock() returns one process-wide SystemClock that reads system
 * time and truly sleeps the thread.
 */
#include "Clock.h"

#include <thread>

namespace orbisk::login {
namespace {

class SystemClock : public Clock {
public:
    time_point now() override { return std::chrono::system_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace orbisk::login
