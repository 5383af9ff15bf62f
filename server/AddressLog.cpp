/*
 * Limits log lines per peer address: one map, guarded by one mutex, holds for each address when
 * its quiet interval ends and how many lines fell in it. A line is written only outside that
 * interval, with the count of lines left out, and writing it starts a new interval.
 */
#include "AddressLog.h"

namespace orbisk::server {

namespace {

// Addresses remembered at once; beyond them the quiet ones are forgotten first.
constexpr std::size_t max_addresses = 4096;

}  // namespace

std::string address_of(std::string_view peer) { return std::string(peer.substr(0, peer.rfind(':'))); }

void AddressLog::line(std::string_view address, const std::string& text) {
    const clock::time_point now = clock::now();
    std::string out;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(address);
        if (it != entries_.end() && now < it->second.quiet_until) {
            ++it->second.left_out;
            return;
        }
        if (it == entries_.end()) {
            if (entries_.size() >= max_addresses)
                std::erase_if(entries_, [&](const auto& e) { return e.second.quiet_until <= now; });
            // The size is checked again after the erase because every entry may still be quiet.
            if (entries_.size() >= max_addresses) return;  // a flood of addresses: quiet until some drain
            it = entries_.emplace(std::string(address), Entry{}).first;
        }
        out = text;
        if (it->second.left_out)
            out += " (and " + std::to_string(it->second.left_out) + " such lines from " + std::string(address) +
                   " left out before)";
        it->second = Entry{now + interval_, 0};
    }
    // The sink is called after the mutex is released, so a slow log does not hold up other
    // callers.
    log_(out);
}

}  // namespace orbisk::server
