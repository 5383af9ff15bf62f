#pragma once
// The server's clock: token lifetimes and the wait after a failed lookup read it, so that
// tests set the time and never wait for real.

#include <chrono>
#include <mutex>

namespace orbisk::login {

class Clock {
public:
    using time_point = std::chrono::system_clock::time_point;
    virtual ~Clock() = default;
    virtual time_point now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    virtual void sleep_until(time_point t) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - now());
        if (left.count() > 0) sleep_for(left);
    }
};

// The real time.
Clock& system_clock();

// A clock that tests set; sleeping moves it on at once.
class FakeClock : public Clock {
public:
    explicit FakeClock(time_point start = time_point(std::chrono::hours(24 * 20000)))
        : now_(start) {}
    time_point now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // Sessions that sleep at the same time: the time moves on to the latest end asked for.
    void sleep_for(std::chrono::milliseconds duration) override { sleep_until(now() + duration); }
    void sleep_until(time_point t) override {
        std::lock_guard lock(mutex_);
        if (t > now_) now_ = t;
    }
    void advance(std::chrono::system_clock::duration d) {
        std::lock_guard lock(mutex_);
        now_ += d;
    }

private:
    std::mutex mutex_;
    time_point now_;
};

}  // namespace orbisk::login
