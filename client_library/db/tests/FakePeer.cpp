/*
 * Runs a scripted server on a loopback port in its own thread, serving one connection at a time.
 * The constructor binds to a port the system chooses and starts serve. serve waits on the listener
 * and on a wake pipe, and hands each accepted socket to serve_connection. serve_connection decodes
 * frames, answers Hello itself, and records every other request before passing it to the test's
 * handler. The mutex guards the recorded requests, the connection count and the descriptor drop
 * uses from the test thread; a byte written to the wake pipe ends both loops, which the destructor
 * does before joining.
 */
#include "FakePeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace orbisk::db::testing {

FakePeer::FakePeer(Handler handler, bool greet) : handler_(std::move(handler)), greet_(greet) {
    listener_ = wire::Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 in the zeroed address lets the system pick the port; getsockname then reads back the
    // one it picked.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_.fd(), 8) != 0 ||
        ::getsockname(listener_.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe(wake_) != 0)
        throw std::runtime_error("fake peer cannot listen");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FakePeer::~FakePeer() {
    char c = 0;
    (void)!::write(wake_[1], &c, 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

QString FakePeer::connect_string() const {
    return QStringLiteral("cn_iptcp:127.0.0.1[%1]:ORBISK").arg(port_);
}

std::vector<wire::Message> FakePeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int FakePeer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

void FakePeer::drop() {
    std::lock_guard lock(mutex_);
    // shutdown ends the stream in both directions and leaves the descriptor with serve's socket
    // object, so the client sees the connection go.
    if (current_fd_ >= 0) ::shutdown(current_fd_, SHUT_RDWR);
}

void FakePeer::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // A wake byte ends the thread even when a connection is waiting to be accepted.
        if (fds[1].revents) return;
        wire::Socket socket(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!socket.is_open()) continue;
        wire::set_no_delay(socket.fd());
        {
            std::lock_guard lock(mutex_);
            ++connections_;
            current_fd_ = socket.fd();
        }
        serve_connection(socket);
        std::lock_guard lock(mutex_);
        current_fd_ = -1;
    }
}

void FakePeer::serve_connection(wire::Socket& socket) {
    wire::FrameDecoder decoder(wire::max_request_payload);
    char buf[65536];
    try {
        for (;;) {
            while (auto payload = decoder.next()) {
                wire::Message request = wire::decode(*payload);
                if (std::holds_alternative<wire::Hello>(request)) {
                    // Not recorded and not passed to the handler; with greet_ false no Welcome is
                    // sent, and the client's connect waits until it times out.
                    if (greet_) socket.send_all(wire::frame(wire::Welcome{1, wire::SessionKind::Program, "fake"}));
                    continue;
                }
                {
                    std::lock_guard lock(mutex_);
                    // Recorded before the handler runs, so a request answered with Close is still
                    // counted.
                    requests_.push_back(request);
                }
                Answer answer = handler_(request);
                if (answer.action == Answer::Action::Close) return;
                // Silence sends nothing, so the client's call waits until its own time-out.
                if (answer.action == Answer::Action::Reply) socket.send_all(wire::frame(answer.reply));
            }
            pollfd fds[2] = {{socket.fd(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            std::size_t n = socket.receive(buf, sizeof buf);
            // A zero-byte read means the client closed its end.
            if (n == 0) return;
            decoder.feed(std::string_view(buf, n));
        }
    } catch (const std::exception&) {
        // The client went away or sent garbage: wait for the next connection.
    }
}

}  // namespace orbisk::db::testing
