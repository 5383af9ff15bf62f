#pragma once
// Log lines about peers that have not logged in (closed sessions, refused connections): at most
// one per address per interval, so that a peer probing the server cannot fill the log. The next
// line after a quiet interval says how many were left out.

#include "Jobs.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace orbisk::server {

// "10.0.0.5" of "10.0.0.5:40312".
std::string address_of(std::string_view peer);

class AddressLog {
public:
    using clock = std::chrono::steady_clock;
    explicit AddressLog(LogSink log, std::chrono::milliseconds interval = std::chrono::seconds(60))
        : log_(std::move(log)), interval_(interval) {}

    void line(std::string_view address, const std::string& text);

private:
    struct Entry {
        clock::time_point quiet_until;
        std::size_t left_out = 0;
    };
    LogSink log_;
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace orbisk::server
