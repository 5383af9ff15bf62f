/*
 * Limits guesses with generic-cell-rate buckets guarded by one mutex: one Bucket per address and
 * one for all addresses, each holding a next time that attempts push forward. address_turn and
 * overall_turn take a turn, and succeeded gives it back by pulling next back. failed and
 * failed_recently keep a bounded map of last failures, which decides who must also wait on the
 * overall bucket.
 */
#include "Throttle.h"

#include <algorithm>

namespace orbisk::login {

// Generic cell rate: an attempt may run once next - (at_once - 1) intervals has passed, and moves
// next on by one interval.
std::optional<Throttle::time_point> Throttle::take(Bucket& b, time_point now, std::chrono::nanoseconds interval,
                                                   int at_once, const Log& log, const std::string& who) {
    // Once the bucket has drained, the log flag resets, so a new spell of waiting is logged again.
    if (b.next <= now) b.limited = false;
    const time_point from = std::max(b.next, now);
    // With at_once 5 and an interval of 1 s: if next is 3 s ahead, turn = max(now, now+3s-4s) =
    // now, so there is no wait; if next is 6 s ahead, the turn is now+2s.
    const time_point turn = std::max(now, from - (at_once - 1) * interval);
    // A refused attempt returns before next moves on, so it uses no share.
    if (turn - now > longest_wait) return std::nullopt;
    b.next = from + interval;
    if (turn > now && !b.limited) {
        b.limited = true;
        if (log) log("login attempts " + who + " limited: too many failed password lookups or logins");
    }
    return turn;
}

void Throttle::forget_drained(time_point now) {
    for (auto it = addresses_.begin(); it != addresses_.end();)
        it = it->second.next <= now ? addresses_.erase(it) : std::next(it);
}

std::optional<Throttle::time_point> Throttle::address_turn(std::string_view address, time_point now,
                                                           std::chrono::milliseconds interval, const Log& log) {
    std::lock_guard lock(mutex_);
    if (addresses_.size() > 4096) forget_drained(now);
    auto it = addresses_.find(address);
    if (it == addresses_.end()) it = addresses_.emplace(std::string(address), Bucket{}).first;
    return take(it->second, now, interval, burst, log, "from " + std::string(address));
}

std::optional<Throttle::time_point> Throttle::overall_turn(time_point now, std::chrono::milliseconds interval,
                                                           const Log& log) {
    std::lock_guard lock(mutex_);
    // All addresses together may make overall_per_interval attempts at once, spaced interval/20
    // apart afterwards; a 1 s interval gives 50 ms.
    return take(overall_, now, std::chrono::nanoseconds(interval) / overall_per_interval, overall_per_interval, log,
                "from all addresses");
}

void Throttle::succeeded(std::string_view address, std::chrono::milliseconds interval, bool took_overall) {
    std::lock_guard lock(mutex_);
    // Pulling next back by one interval undoes the step take made; an address that has no bucket
    // is skipped.
    if (auto it = addresses_.find(address); it != addresses_.end()) it->second.next -= interval;
    if (took_overall) overall_.next -= std::chrono::nanoseconds(interval) / overall_per_interval;
}

namespace {

// Addresses with a recent failure remembered at once; beyond, the oldest failure is forgotten.
constexpr std::size_t max_failed_addresses = 65536;

}  // namespace

void Throttle::failed(std::string_view address, time_point now) {
    std::lock_guard lock(mutex_);
    if (auto it = failures_.find(address); it != failures_.end()) {
        it->second = now;
        return;
    }
    if (failures_.size() >= max_failed_addresses) {
        // When the map is full, failures older than recent_failure_time are forgotten first, and
        // if it is still full, the oldest failure goes.
        std::erase_if(failures_, [&](const auto& f) { return now - f.second >= recent_failure_time; });
        if (failures_.size() >= max_failed_addresses)
            failures_.erase(std::min_element(failures_.begin(), failures_.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; }));
    }
    failures_.emplace(std::string(address), now);
}

bool Throttle::failed_recently(std::string_view address, time_point now) {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(address);
    return it != failures_.end() && now - it->second < recent_failure_time;
}

}  // namespace orbisk::login
