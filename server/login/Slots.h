#pragma once
// The by_name of the logins, kept in the server's memory: a page of a list reads its place and
// moves it on without a write to the store. Shared by every session of the server, keyed by the
// login's token (its stored hash), so that a reconnect that presents the token finds them.
// Bounded: a few by_name per login, a fixed number of logins (the least recently used goes first),
// and a login's by_name go when its binding ends or they were not used for a token's lifetime.

#include "Clock.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orbisk::login {

using SlotValues = std::vector<std::string>;

class LoginSlots {
public:
    static constexpr std::size_t slots_per_login = 4;
    static constexpr std::size_t max_logins = 4096;

    explicit LoginSlots(std::chrono::system_clock::duration lifetime) : lifetime_(lifetime) {}

    // Empty when the slot was never set, was removed, or its login's by_name are gone.
    SlotValues get(const std::string& login, std::string_view name, Clock::time_point now);
    // An empty vector removes the slot. Throws std::logic_error for a slot beyond
    // slots_per_login (the names are the server's own, never a client's).
    void set(const std::string& login, std::string_view name, const SlotValues& values, Clock::time_point now);
    // The binding ended: its by_name go.
    void drop(const std::string& login);
    std::size_t logins();

private:
    struct Login {
        std::map<std::string, SlotValues, std::less<>> by_name;
        Clock::time_point last_use;
    };
    bool stale(const Login& l, Clock::time_point now) const { return now - l.last_use > lifetime_; }
    // Room for one more login: the stale ones go, then the least recently used.
    void make_room(Clock::time_point now);

    const std::chrono::system_clock::duration lifetime_;
    std::mutex mutex_;
    std::unordered_map<std::string, Login> logins_;
};

}  // namespace orbisk::login
