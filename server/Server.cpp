#include "Server.h"

#include "DataFolder.h"
#include "Threads.h"

#include "server/classes/Registry.h"
#include "server/routines/Registry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace orbisk::server {

namespace {

[[noreturn]] void fail(const std::string& what, int err = errno) {
    throw std::system_error(err, std::generic_category(), what);
}

wire::Socket listen_on(const std::string& address, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (int r = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found); r != 0)
        throw std::system_error(std::make_error_code(std::errc::address_not_available),
                                address + ": " + ::gai_strerror(r));
    int last_error = EADDRNOTAVAIL;
    for (addrinfo* a = found; a; a = a->ai_next) {
        wire::Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (!s.is_open()) {
            last_error = errno;
            continue;
        }
        int one = 1;
        ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(s.fd(), a->ai_addr, a->ai_addrlen) == 0 && ::listen(s.fd(), 128) == 0) {
            ::freeaddrinfo(found);
            return s;
        }
        last_error = errno;
    }
    ::freeaddrinfo(found);
    fail("cannot listen on " + address + " port " + service, last_error);
}

std::uint16_t bound_port(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) fail("getsockname");
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

}  // namespace

Server::Server(ServerOptions options) : options_(std::move(options)) {
    if (!options_.log)
        options_.log = [](const std::string& line) { std::cerr << "orbisk-server: " << line << std::endl; };
    if (options_.routines) {
        routines_ = options_.routines;
    } else {
        routines::register_routines(own_routines_);
        routines_ = &own_routines_;
    }
    if (options_.classes) {
        classes_ = options_.classes;
    } else {
        classes::register_classes(own_classes_);
        classes_ = &own_classes_;
    }
}

Server::~Server() { stop(); }

std::uint16_t Server::start() {
    DataFolder folder{options_.data_dir};
    std::string admin_key = load_admin_key(folder);
    jobs_ = std::make_unique<Jobs>(folder.namespace_file(), *routines_, options_.log);
    login_ = options_.login;
    if (!login_.log) login_.log = options_.log;
    login_.server_key = read_key_file(folder.server_key_file());
    services_.emplace(SessionServices{folder.namespace_file(), std::move(admin_key), *routines_,
                                      *classes_, *jobs_, options_.log, &login_});
    listener_ = listen_on(options_.address, port_ != 0 ? port_ : options_.port);
    port_ = bound_port(listener_.fd());
    if (::pipe2(wake_, O_CLOEXEC) != 0) fail("pipe");
    running_ = true;
    acceptor_ = std::thread([this] { accept_loop(); });
    return port_;
}

void Server::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // The time-out only bounds how long finished sessions keep their slot.
        int r = ::poll(fds, 2, 1000);
        if (r < 0 && errno != EINTR) {
            options_.log(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents) return;
        {
            std::lock_guard lock(mutex_);
            join_finished(sessions_);
        }
        if (r <= 0 || !(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;  // the peer gave up already, or a transient shortage of descriptors
        wire::set_no_delay(fd);
        start_session(wire::Socket(fd));
    }
}

void Server::start_session(wire::Socket socket) {
    std::lock_guard lock(mutex_);
    Slot& slot = sessions_.emplace_back();
    slot.socket = std::move(socket);
    try {
        slot.thread = std::thread([this, &slot] {
            try {
                Session session(slot.socket, *services_);
                session.run();
            } catch (const std::exception& e) {
                options_.log("session " + slot.socket.peer_name() + " ended: " + e.what());
            }
            // The peer sees the end now; the descriptor is closed when the slot is reaped.
            slot.socket.shutdown();
            slot.done = true;
        });
    } catch (const std::system_error& e) {
        options_.log(std::string("cannot start a session: ") + e.what());
        sessions_.pop_back();
    }
}

void Server::stop() {
    if (!running_) return;
    running_ = false;
    char c = 0;
    (void)!::write(wake_[1], &c, 1);
    acceptor_.join();
    listener_.close();
    {
        std::lock_guard lock(mutex_);
        for (Slot& s : sessions_) s.socket.shutdown();
    }
    for (Slot& s : sessions_) s.thread.join();
    sessions_.clear();
    jobs_->join_all();
    ::close(wake_[0]);
    ::close(wake_[1]);
    wake_[0] = wake_[1] = -1;
}

}  // namespace orbisk::server
