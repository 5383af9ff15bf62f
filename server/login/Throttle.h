#pragma once
// The limit on password guesses across connections: failed lookups (UserViaPasswort) and failed
// logins (Anmelden) from one peer address, and from all addresses together. Each attempt takes
// its turn before the password is tested; an address gets a few attempts at once, then one per
// interval (the lookup delay), however many connections it opens. A correct login gives its turn
// back, and the turns of one address never delay another's. All addresses together have a limit
// too, which only addresses with a failed attempt in the last recent_failure_time wait for: a
// correct password from anywhere else never waits behind the guesses of others.

#include "Clock.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orbisk::login {

class Throttle {
public:
    using time_point = Clock::time_point;
    using Log = std::function<void(const std::string&)>;

    // Attempts an address may make at once before it has to wait its turn.
    static constexpr int burst = 5;
    // Attempts all addresses together may make per interval (and at once).
    static constexpr int overall_per_interval = 20;
    // An attempt whose turn is further away than this is refused at once.
    static constexpr std::chrono::seconds longest_wait{30};
    // How long a failed attempt puts its address under the overall limit.
    static constexpr std::chrono::minutes recent_failure_time{15};

    // The turn of the address's next attempt (now, or later when it has used its share), taken;
    // nullopt when it would have to wait longer than longest_wait. Logs once when an address
    // starts to wait, until its attempts have drained.
    std::optional<time_point> address_turn(std::string_view address, time_point now,
                                           std::chrono::milliseconds interval, const Log& log);
    // The same for all addresses together, taken when the address's turn has come.
    std::optional<time_point> overall_turn(time_point now, std::chrono::milliseconds interval, const Log& log);
    // The attempt found its user: the address's turn is given back (and the overall turn, when
    // it took one).
    void succeeded(std::string_view address, std::chrono::milliseconds interval, bool took_overall);
    // The attempt found nothing: the address is under the overall limit for a while.
    void failed(std::string_view address, time_point now);
    bool failed_recently(std::string_view address, time_point now);

private:
    struct Bucket {
        time_point next{};     // when the share would be used up at one attempt per interval
        bool limited = false;  // logged since it began to wait
    };
    std::optional<time_point> take(Bucket& b, time_point now, std::chrono::nanoseconds interval, int at_once,
                                   const Log& log, const std::string& who);
    void forget_drained(time_point now);

    std::mutex mutex_;
    std::map<std::string, Bucket, std::less<>> addresses_;
    Bucket overall_;
    std::map<std::string, time_point, std::less<>> failures_;  // the last failure of each address
};

}  // namespace orbisk::login
