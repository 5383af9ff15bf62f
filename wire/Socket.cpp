/*
 * Wraps a POSIX TCP socket descriptor for the wire protocol: connecting with a time limit, sending
 * whole buffers, and receiving with or without a time limit. Socket owns its descriptor and closes
 * it when destroyed; a move hands the descriptor over and leaves -1 behind, so that the moved-from
 * object closes nothing. A connect tries each address the resolver gives, non-blocking so that the
 * wait can be bounded, then makes the socket blocking again with TCP_NODELAY set. Time-outs
 * surface as std::system_error with ETIMEDOUT, other failures with the errno of the call that
 * failed.
 */
#include "Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <system_error>
#include <unistd.h>

namespace orbisk::wire {

namespace {

[[noreturn]] void fail(const std::string& what, int err = errno) {
    throw std::system_error(err, std::generic_category(), what);
}

// Waits until fd is ready for events; false on time-out.
bool wait_for(int fd, short events, std::optional<std::chrono::milliseconds> timeout) {
    pollfd p{fd, events, 0};
    // -1 makes poll wait without limit when no timeout is given.
    int ms = timeout ? static_cast<int>(timeout->count()) : -1;
    for (;;) {
        int r = ::poll(&p, 1, ms);
        if (r > 0) return true;
        if (r == 0) return false;
        // After a signal the wait starts again with the whole of ms.
        if (errno != EINTR) fail("poll");
    }
}

void set_timeout(int fd, int option, std::chrono::milliseconds timeout, const char* name) {
    timeval tv{};
    // Splits milliseconds for timeval: 2500 ms gives tv_sec 2 and tv_usec 500000.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    if (::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) fail(name);
}

}  // namespace

void set_no_delay(int fd) {
    // Its result is not checked; TCP_NODELAY sends each small frame at once instead of holding it
    // back to join later bytes.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Socket::Socket(int fd) : fd_(fd) {}

Socket::~Socket() { close(); }

Socket::Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void Socket::close() {
    // Setting -1 makes a later close() or the destructor do nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Socket::shutdown() {
    // Ends both directions but keeps the descriptor, which close() still has to release.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

Socket Socket::connect(const std::string& host, std::uint16_t port,
                       std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0)
        throw std::system_error(std::make_error_code(std::errc::host_unreachable),
                                host + ": " + ::gai_strerror(r));
    // Reported when no address connects; each failed attempt replaces it with its own cause.
    int last_error = ECONNREFUSED;
    for (addrinfo* a = found; a; a = a->ai_next) {
        Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          a->ai_protocol));
        if (!s.is_open()) {
            last_error = errno;
            continue;
        }
        int r = ::connect(s.fd_, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect answers EINPROGRESS; writability then means it finished, and
        // SO_ERROR holds its outcome, 0 on success.
        if (r != 0 && errno == EINPROGRESS) {
            if (!wait_for(s.fd_, POLLOUT, timeout)) {
                last_error = ETIMEDOUT;
                continue;
            }
            socklen_t len = sizeof last_error;
            ::getsockopt(s.fd_, SOL_SOCKET, SO_ERROR, &last_error, &len);
            r = last_error == 0 ? 0 : -1;
        } else if (r != 0) {
            last_error = errno;
        }
        if (r == 0) {
            ::fcntl(s.fd_, F_SETFL, ::fcntl(s.fd_, F_GETFL) & ~O_NONBLOCK);
            set_no_delay(s.fd_);
            ::freeaddrinfo(found);
            return s;
        }
    }
    ::freeaddrinfo(found);
    fail(host + ":" + service, last_error);
}

void Socket::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            // With a send timeout set, EAGAIN means the time ran out, so it is reported as
            // ETIMEDOUT.
            if (errno == EAGAIN || errno == EWOULDBLOCK) fail("send", ETIMEDOUT);
            fail("send");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t Socket::receive(char* buf, std::size_t n,
                            std::optional<std::chrono::milliseconds> timeout) {
    if (timeout && !wait_for(fd_, POLLIN, timeout)) fail("receive", ETIMEDOUT);
    for (;;) {
        ssize_t r = ::recv(fd_, buf, n, 0);
        // 0 means the peer has closed the connection.
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno != EINTR) fail("receive");
    }
}

void Socket::set_receive_timeout(std::chrono::milliseconds timeout) {
    set_timeout(fd_, SO_RCVTIMEO, timeout, "SO_RCVTIMEO");
}

void Socket::set_send_timeout(std::chrono::milliseconds timeout) {
    set_timeout(fd_, SO_SNDTIMEO, timeout, "SO_SNDTIMEO");
}

std::size_t Socket::receive_with_set_timeout(char* buf, std::size_t n) {
    for (;;) {
        ssize_t r = ::recv(fd_, buf, n, 0);
        if (r >= 0) return static_cast<std::size_t>(r);
        // With SO_RCVTIMEO set, recv fails with EAGAIN when the time runs out.
        if (errno == EAGAIN || errno == EWOULDBLOCK) fail("receive", ETIMEDOUT);
        if (errno != EINTR) fail("receive");
    }
}

std::string Socket::peer_name() const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // "?" stands for an unknown peer; an address family other than IPv4 or IPv6 gives "?:0".
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "?";
    char host[INET6_ADDRSTRLEN] = "?";
    unsigned port = 0;
    if (addr.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        port = ntohs(a->sin6_port);
    }
    return std::string(host) + ":" + std::to_string(port);
}

}  // namespace orbisk::wire
