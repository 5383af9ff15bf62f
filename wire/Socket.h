#pragma once
// Blocking TCP sockets for the server and the Qt-free clients (orbisk-m, tests, benchmarks).
// Every socket has TCP_NODELAY: each call is one small request and one small reply.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orbisk::wire {

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd);
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Throws std::system_error when the host cannot be resolved or reached within the time.
    static Socket connect(const std::string& host, std::uint16_t port,
                          std::chrono::milliseconds timeout);

    int fd() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    void close();
    // Wakes a thread blocked in receive() on this socket; it then sees the end of the stream.
    void shutdown();

    // Throws std::system_error when the peer is gone, or (std::errc::timed_out) when it has
    // taken nothing for the send time-out.
    void send_all(std::string_view bytes);
    // How long a send may wait for the peer to take bytes; none by default.
    void set_send_timeout(std::chrono::milliseconds timeout);
    // Waits for bytes (at most timeout, none = for ever) and reads what is there, up to n.
    // Returns 0 at the end of the stream; throws std::system_error on a failure or time-out
    // (std::errc::timed_out).
    std::size_t receive(char* buf, std::size_t n,
                        std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // The same with a time-out set once on the socket: one system call per read, for the
    // request-reply loop of a client.
    void set_receive_timeout(std::chrono::milliseconds timeout);
    std::size_t receive_with_set_timeout(char* buf, std::size_t n);

    // "127.0.0.1:5412", for log lines.
    std::string peer_name() const;

private:
    int fd_ = -1;
};

void set_no_delay(int fd);

}  // namespace orbisk::wire
