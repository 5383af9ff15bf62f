/*
 * Sends every time read, wait and timer change to the installed clock. RealClock maps timers onto
 * each Timer's QTimer and waits in a local event loop. FakeClock keeps a list of due times on a
 * millisecond counter and fires them itself inside advance_ms. Timer holds the interval and
 * enabled state, tells clock() whenever either changes, and keeps its own handler from running
 * re-entrantly. The static Clock::fire and Clock::qt_timer let clock subclasses reach Timer's
 * private members through the friendship declared on Clock.
 */
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace orbisk::platform {

namespace {
// Null means the static RealClock in clock() is used.
Clock* installed = nullptr;
}

Clock& clock()
{
    static RealClock real;
    return installed ? *installed : real;
}

void set_clock(Clock* c) { installed = c; }

void Clock::fire(Timer& t) { t.fire_now(); }

QTimer& Clock::qt_timer(Timer& t) { return t.qt_timer_; }

// ---- RealClock

QDateTime RealClock::now() const { return QDateTime::currentDateTime(); }

void RealClock::wait_hundredths(int hundredths)
{
    // A zero or negative wait does not block; it only runs pending events.
    if (hundredths <= 0) {
        do_events();
        return;
    }
    QEventLoop loop;
    // Hundredths become milliseconds, so 50 waits 500 ms, with events running in the local loop.
    QTimer::singleShot(hundredths * 10, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void RealClock::do_events() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void RealClock::start_timer(Timer& t) { qt_timer(t).start(t.interval()); }

void RealClock::stop_timer(Timer& t) { qt_timer(t).stop(); }

// ---- FakeClock

FakeClock::FakeClock(QDateTime start) : base_(std::move(start)) {}

// Counts from the last set_now: set at elapsed 1000, now at elapsed 3500 reads base_ plus 2500 ms.
QDateTime FakeClock::now() const { return base_.addMSecs(elapsed_ - base_elapsed_); }

void FakeClock::wait_hundredths(int hundredths) { advance_ms(std::max(hundredths, 0) * std::int64_t{10}); }

void FakeClock::do_events() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void FakeClock::advance_ms(std::int64_t ms)
{
    // The target is fixed before any handler runs; negative ms counts as 0.
    const std::int64_t target = elapsed_ + std::max<std::int64_t>(ms, 0);
    do_events();
    for (;;) {
        // Searched again each round, because a handler may start or stop timers and change
        // entries_; a tie goes to the earlier start.
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == entries_.end() || next->due > target)
            break;
        Timer* t = next->timer;
        // A handler that waits moves the clock on by itself; time never goes back.
        elapsed_ = std::max(elapsed_, next->due);
        // A repeating timer is rescheduled from its due time, so interval 100 due at 100 fires
        // again at 200, and again within the same advance if 200 is no later than the target.
        if (t->single_shot())
            entries_.erase(next);
        else
            next->due = elapsed_ + t->interval();
        fire(*t);
        do_events();
    }
    // Ends exactly at the target, or later if a handler waited past it.
    elapsed_ = std::max(elapsed_, target);
}

void FakeClock::set_now(const QDateTime& t)
{
    base_ = t;
    // Timer due times stay on elapsed_, so moving the date or time does not fire or delay them.
    base_elapsed_ = elapsed_;
}

void FakeClock::set_time_of_day(const QTime& t) { set_now(QDateTime(now().date(), t)); }

void FakeClock::set_date(const QDate& d) { set_now(QDateTime(d, now().time())); }

void FakeClock::reset(const QDateTime& start)
{
    // elapsed_ is not reset; later due times count from its current value.
    entries_.clear();
    set_now(start);
}

std::int64_t FakeClock::next_due_in_ms() const
{
    if (entries_.empty())
        return -1;
    auto next = std::min_element(entries_.begin(), entries_.end(),
                                 [](const Entry& a, const Entry& b) { return a.due < b.due; });
    return next->due - elapsed_;
}

void FakeClock::start_timer(Timer& t)
{
    // Removing any old entry first keeps one entry per timer and restarts its countdown.
    stop_timer(t);
    entries_.push_back({&t, elapsed_ + t.interval(), next_order_++});
}

void FakeClock::stop_timer(Timer& t)
{
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.timer == &t; }),
                   entries_.end());
}

// ---- Timer

Timer::Timer(QObject* parent, int interval_ms, bool single_shot)
    : QObject(parent), interval_(std::max(interval_ms, 0)), single_shot_(single_shot)
{
    qt_timer_.setTimerType(Qt::PreciseTimer);
    // On the real clock the QTimer's timeout goes through fire_now like the fake clock's fire.
    connect(&qt_timer_, &QTimer::timeout, this, &Timer::fire_now);
}

Timer::~Timer()
{
    // Removes the entry so that FakeClock keeps no pointer to a destroyed timer.
    if (enabled_)
        clock().stop_timer(*this);
}

void Timer::set_interval(int ms)
{
    interval_ = std::max(ms, 0);
    if (!enabled_)
        return;
    if (interval_ > 0)
        clock().start_timer(*this);
    else
        clock().stop_timer(*this);
}

void Timer::set_enabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    // Enabled with interval 0 it stays stopped.
    if (on && interval_ > 0)
        clock().start_timer(*this);
    else
        clock().stop_timer(*this);
}

void Timer::fire_now()
{
    // The QTimer itself repeats, so a one-shot stops it here and drops its enabled flag before the
    // handler, which may enable it again.
    if (single_shot_) {
        enabled_ = false;
        qt_timer_.stop();
    }
    // A firing while the handler runs (for example from do_events inside it) is dropped.
    if (in_handler_)
        return;
    in_handler_ = true;
    // Clears the flag on the way out, even if a handler throws.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{in_handler_};
    emit fired();
}

}  // namespace orbisk::platform
