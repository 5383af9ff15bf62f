#pragma once
// Time, waits and timers. Every time the windows read, every wait and every timer goes through
// the installed clock, so tests run on a fake clock and never wait in real time.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <vector>

namespace orbisk::platform {

class Timer;

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    // Waits that long while window events run.
    virtual void wait_hundredths(int hundredths) = 0;
    // Lets pending window events run.
    virtual void do_events() = 0;

protected:
    friend class Timer;
    // The timer was enabled or its interval changed: its countdown starts now.
    virtual void start_timer(Timer& t) = 0;
    virtual void stop_timer(Timer& t) = 0;
    static void fire(Timer& t);
    static QTimer& qt_timer(Timer& t);
};

// The system clock and Qt's timers and event loop.
class RealClock : public Clock {
public:
    QDateTime now() const override;
    void wait_hundredths(int hundredths) override;
    void do_events() override;

protected:
    void start_timer(Timer& t) override;
    void stop_timer(Timer& t) override;
};

// A clock that moves only when told. Waits move it by their length; timers fire in due order as
// it passes their due times, with the clock reading their due time while they run.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(8, 0)));

    QDateTime now() const override;
    void wait_hundredths(int hundredths) override;
    void do_events() override;

    // Moves the clock forward, firing the timers due on the way and running pending events after each.
    void advance_ms(std::int64_t ms);
    // Sets the date and time of day that now() reads; timers keep their countdowns.
    void set_now(const QDateTime& t);
    void set_time_of_day(const QTime& t);
    void set_date(const QDate& d);
    // Forgets every timer (a new test).
    void reset(const QDateTime& start);

    // Milliseconds until the next enabled timer is due, -1 when none is enabled.
    std::int64_t next_due_in_ms() const;

protected:
    void start_timer(Timer& t) override;
    void stop_timer(Timer& t) override;

private:
    struct Entry {
        Timer* timer;
        std::int64_t due;
        std::uint64_t order;  // keeps timers due at the same moment in the order they were started
    };
    std::int64_t elapsed_ = 0;  // ms since construction; timers count on this
    std::int64_t base_elapsed_ = 0;
    QDateTime base_;
    std::uint64_t next_order_ = 0;
    std::vector<Entry> entries_;
};

// The installed clock (a RealClock unless set_clock was called). Not owned.
Clock& clock();
void set_clock(Clock* c);

inline QDateTime now() { return clock().now(); }
inline QDate today() { return clock().today(); }
inline void wait_hundredths(int hundredths) { clock().wait_hundredths(hundredths); }
inline void do_events() { clock().do_events(); }

// A window's timer control: an interval in milliseconds and an enabled flag. Enabling starts the
// countdown; enabling a timer that is already enabled changes nothing (a pending run is not
// doubled); changing the interval of an enabled timer starts its countdown again; an interval
// of 0 never fires. A one-shot timer disables itself just before it fires, so its handler may
// enable it again. A timer whose handler is still running is not fired again.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr, int interval_ms = 0, bool single_shot = false);
    ~Timer() override;

    int interval() const { return interval_; }
    void set_interval(int ms);
    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    bool single_shot() const { return single_shot_; }
    void set_single_shot(bool on) { single_shot_ = on; }

signals:
    // The original's Timer event.
    void fired();

private:
    friend class Clock;
    void fire_now();

    int interval_ = 0;
    bool enabled_ = false;
    bool single_shot_ = false;
    bool in_handler_ = false;
    QTimer qt_timer_;
};

}  // namespace orbisk::platform
