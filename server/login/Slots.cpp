/*
 * Stores each login's slot values under one mutex, and a login's entry expires once it has been
 * unused for longer than lifetime_. Reads and writes refresh last_use and drop a stale entry when
 * they touch it. set creates an entry only for non-empty values, and make_room evicts before an
 * insert once max_logins is reached.
 */
#include "Slots.h"

#include <algorithm>
#include <stdexcept>

namespace orbisk::login {

SlotValues LoginSlots::get(const std::string& login, std::string_view name, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = logins_.find(login);
    if (it == logins_.end()) return {};
    // A stale login is erased on read, so all of its slots go, not just the one asked for.
    if (stale(it->second, now)) {
        logins_.erase(it);
        return {};
    }
    it->second.last_use = now;
    auto slot = it->second.by_name.find(name);
    return slot == it->second.by_name.end() ? SlotValues{} : slot->second;
}

void LoginSlots::set(const std::string& login, std::string_view name, const SlotValues& values,
                     Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = logins_.find(login);
    if (it != logins_.end() && stale(it->second, now)) {
        logins_.erase(it);
        it = logins_.end();
    }
    // Removing the last slot removes the login itself, which frees room.
    if (values.empty()) {
        if (it == logins_.end()) return;
        it->second.by_name.erase(std::string(name));
        it->second.last_use = now;
        if (it->second.by_name.empty()) logins_.erase(it);
        return;
    }
    if (it == logins_.end()) {
        make_room(now);
        it = logins_.emplace(login, Login{}).first;
    }
    auto& named = it->second.by_name;
    // Replacing an existing name is allowed at the limit; only a fifth new name throws.
    if (named.find(name) == named.end() && named.size() >= slots_per_login)
        throw std::logic_error("too many slots for one login");
    named[std::string(name)] = values;
    it->second.last_use = now;
}

void LoginSlots::drop(const std::string& login) {
    std::lock_guard lock(mutex_);
    logins_.erase(login);
}

std::size_t LoginSlots::logins() {
    std::lock_guard lock(mutex_);
    return logins_.size();
}

void LoginSlots::make_room(Clock::time_point now) {
    if (logins_.size() < max_logins) return;
    std::erase_if(logins_, [&](const auto& entry) { return stale(entry.second, now); });
    if (logins_.size() < max_logins) return;
    auto oldest = std::min_element(logins_.begin(), logins_.end(), [](const auto& a, const auto& b) {
        return a.second.last_use < b.second.last_use;
    });
    logins_.erase(oldest);
}

}  // namespace orbisk::login
