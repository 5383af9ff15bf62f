#pragma once
// A blocking, Qt-free client of the wire format: one session, one call at a time.
// Used by orbisk-m, the server's tests and the benchmarks.

#include "Protocol.h"
#include "Socket.h"

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orbisk::wire {

// A failed call: the server's Error, or a client-side failure (error::timeout,
// error::connection_lost, error::protocol).
class CallError : public std::runtime_error {
public:
    CallError(std::int32_t number, std::string description);
    std::int32_t number() const { return number_; }
    const std::string& description() const { return description_; }

private:
    std::int32_t number_;
    std::string description_;
};

class Client {
public:
    struct Options {
        std::chrono::milliseconds connect_timeout{5000};
        std::chrono::milliseconds call_timeout{60000};
    };

    // Connects and says Hello; throws CallError (the refusal, or error::connection_lost when
    // the server cannot be reached).
    Client(const std::string& host, std::uint16_t port, const std::string& name_space,
           const std::string& admin_key, Options options);
    Client(const std::string& host, std::uint16_t port, const std::string& name_space,
           const std::string& admin_key)
        : Client(host, port, name_space, admin_key, Options{}) {}

    const Welcome& welcome() const { return welcome_; }

    // Sends one request and returns its reply; an Error reply is thrown as CallError. After a
    // time-out or a broken connection the client is closed and every later call fails.
    Message call(const Message& request);
    // P0 after the line.
    std::string xecute(const std::string& line);

    bool is_open() const { return socket_.is_open(); }
    void close() { socket_.close(); }

private:
    Message receive_reply();
    [[noreturn]] void lost(std::int32_t number, const std::string& what);

    Options options_;
    Socket socket_;
    FrameDecoder decoder_;
    Welcome welcome_;
};

}  // namespace orbisk::wire
