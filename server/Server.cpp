/*
 * Serves TCP sessions. start checks and locks the data folder, prepares the store, print queues,
 * jobs and session services, opens the listener and starts a thread that runs accept_loop. That
 * loop polls the listener, a wake pipe and the lingering refused sockets. Each accepted connection
 * gets a slot with a session thread, or is refused with an error frame when the session limit or
 * the per-address limit on sessions not yet logged in is reached. unbound_ holds that per-address
 * count under mutex_. stop writes to the pipe to end the loop, then ends the sessions and jobs and
 * releases the lock.
 */
#include "Server.h"

#include "DataFolder.h"
#include "Threads.h"

#include "server/classes/Registry.h"
#include "server/classes/Spool.h"
#include "server/classes/SpoolQueue.h"
#include "server/routines/Registry.h"
#include "server/store/Store.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <malloc.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace orbisk::server {

namespace {

[[noreturn]] void fail(const std::string& what, int err = errno) {
    throw std::system_error(err, std::generic_category(), what);
}

// Tries each address that getaddrinfo yields and returns the first socket that both binds and
// listens; when none does, the last errno is reported. AI_NUMERICSERV because the port is passed
// as digits.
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
        if (::bind(s.fd(), a->ai_addr, a->ai_addrlen) == 0 && ::listen(s.fd(), SOMAXCONN) == 0) {
            ::freeaddrinfo(found);
            return s;
        }
        last_error = errno;
    }
    ::freeaddrinfo(found);
    fail("cannot listen on " + address + " port " + service, last_error);
}

// Reads back the port actually bound, which differs from the one asked for when port 0 let the
// kernel choose.
std::uint16_t bound_port(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) fail("getsockname");
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

// Each session holds its socket and SQLite's descriptors for the database and its log; a reserve
// stays for the listener, the jobs and the refusals.
constexpr std::size_t descriptors_per_session = 3;
constexpr std::size_t reserved_descriptors = 64;

// Example: a limit of 1024 gives (1024 − 64) / 3 = 320 sessions; a limit of 67 or less gives 1; no
// limit, or a failed query, gives SIZE_MAX, so the configured maximum stands.
std::size_t descriptor_room() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const std::size_t n = limit.rlim_cur;
    return n > reserved_descriptors + descriptors_per_session ? (n - reserved_descriptors) / descriptors_per_session
                                                               : 1;
}

// A long list (100,000 documents) allocates and frees megabytes in one call. Handed back to the
// kernel at once, every page of them faulted in again on the next call, which cost more than the
// query itself; the allocator keeps that much free memory instead.
void keep_freed_memory() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::mallopt(M_MMAP_THRESHOLD, 16 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
}

// A refused socket stays open for at most 2 seconds, and at most 16 stay at once; beyond that a
// refused socket is not kept at all.
constexpr auto refused_linger = std::chrono::seconds(2);
constexpr std::size_t max_refused_lingering = 16;
// After a failed accept the pause starts at 50 ms and doubles up to 1 s.
constexpr auto first_accept_backoff = std::chrono::milliseconds(50);
constexpr auto last_accept_backoff = std::chrono::milliseconds(1000);

}  // namespace

Server::Server(ServerOptions options) : options_(std::move(options)) {
    // With no log sink given, lines go to standard error. With no registries given, the server
    // fills its own, so routines_ and classes_ are set either way.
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
    keep_freed_memory();
    DataFolder folder{options_.data_dir};
    std::string admin_key = load_admin_key(folder);
    // The lock stays local until the listener is open: a throw before that point leaves
    // folder_lock_ empty, and the lock is released as it leaves scope.
    DataFolderLock lock(folder);
    {
        // A short-lived connection: interrupted bookings are marked, unfinished spool output is
        // removed and the print queues are installed before any session can connect.
        const auto store = store::Connection::open(folder.namespace_file(), store::Connection::Users::this_process);
        routines::mark_interrupted_bookings(*store);
        const std::filesystem::path spool_dir = classes::spool::data_folder(folder.namespace_file());
        classes::spool::remove_unfinished(spool_dir, *store, options_.log);
        classes::spool::install_queues(spool_dir, {options_.print_time_limit, options_.log},
                                       classes::spool::server_printers(*store));
    }
    jobs_ = std::make_unique<Jobs>(folder.namespace_file(), *routines_, options_.log);
    login_ = options_.login;
    if (!login_.log) login_.log = options_.log;
    login_.server_key = read_key_file(folder.server_key_file());
    quiet_log_ = std::make_unique<AddressLog>(options_.log);
    services_.emplace(SessionServices{folder.namespace_file(), std::move(admin_key), *routines_, *classes_, *jobs_,
                                      options_.log, &login_, quiet_log_.get(), options_.hello_time_limit,
                                      options_.frame_time_limit, options_.login_time_limit,
                                      options_.reply_time_limit, options_.min_reply_rate});
    // A max_sessions of 0 means default_max_sessions, and descriptor_room caps the result.
    const std::size_t wanted = options_.max_sessions ? options_.max_sessions : default_max_sessions;
    max_sessions_ = std::min(wanted, descriptor_room());
    if (max_sessions_ < wanted)
        options_.log("serving at most " + std::to_string(max_sessions_) + " sessions instead of " +
                     std::to_string(wanted) + ": the descriptor limit (ulimit -n) allows no more");
    // port_ is nonzero once a previous start has bound a port, so a restart listens on that same
    // port.
    listener_ = listen_on(options_.address, port_ != 0 ? port_ : options_.port);
    folder_lock_ = std::move(lock);
    port_ = bound_port(listener_.fd());
    // stop writes one byte to wake_[1]; that wakes the poll in accept_loop and ends it.
    if (::pipe2(wake_, O_CLOEXEC) != 0) fail("pipe");
    running_ = true;
    acceptor_ = std::thread([this] { accept_loop(); });
    return port_;
}

void Server::accept_loop() {
    using clock = std::chrono::steady_clock;
    // Starts at the clock's epoch, so accepting is on from the first pass.
    clock::time_point resume_accepting{};
    std::vector<pollfd> fds;
    for (;;) {
        const clock::time_point now = clock::now();
        const bool accepting = now >= resume_accepting;
        // fds[0] is the listener, fds[1] the wake pipe, and the rest follow refused_ in order;
        // tend_refused relies on that order. While paused, the listener is polled with no events,
        // so it cannot wake the loop.
        fds.assign({{listener_.fd(), short(accepting ? POLLIN : 0), 0}, {wake_[0], POLLIN, 0}});
        for (const Refused& r : refused_) fds.push_back({r.socket.fd(), POLLIN, 0});
        // The time-out only bounds how long finished sessions keep their slot, refused connections
        // linger, and accepting pauses after a failure.
        auto wait = std::chrono::milliseconds(refused_.empty() ? 1000 : 250);
        if (!accepting)
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(resume_accepting - now));
        int r = ::poll(fds.data(), fds.size(), int(wait.count()));
        if (r < 0 && errno != EINTR) {
            options_.log(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        // Any event on the pipe, an error too, ends the loop.
        if (fds[1].revents) return;
        {
            std::lock_guard lock(mutex_);
            join_finished(sessions_);
        }
        tend_refused(fds.data() + 2, fds.size() - 2);
        // r is 0 on a time-out and negative on EINTR; in both cases, or when the listener has no
        // input, nothing is accepted.
        if (r <= 0 || !(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            resume_accepting = clock::now() + accept_failed(errno);
            continue;
        }
        // Success resets the pause, so the next failure is logged again and pauses 50 ms.
        accept_backoff_ = std::chrono::milliseconds(0);
        wire::set_no_delay(fd);
        wire::Socket socket(fd);
        std::string address = address_of(socket.peer_name());
        std::size_t open, unbound;
        {
            std::lock_guard lock(mutex_);
            open = sessions_.size();
            auto it = unbound_.find(address);
            unbound = it == unbound_.end() ? 0 : it->second;
        }
        if (open >= max_sessions_) {
            // Only a refusal made while no refused socket lingers is logged, which keeps a flood
            // to few lines.
            if (refused_.empty())
                options_.log("connection from " + socket.peer_name() + " refused: " + std::to_string(max_sessions_) +
                             " sessions open, the limit");
            refuse(std::move(socket), wire::error::busy,
                   "the server already serves " + std::to_string(max_sessions_) +
                       " sessions, the most it may; try again later");
        } else if (unbound >= options_.max_unbound_per_address) {
            // This limit counts connections that have not logged in yet; quiet_log_ writes at most
            // one such line per address per interval.
            quiet_log_->line(address, "connection from " + socket.peer_name() + " refused: " + std::to_string(unbound) +
                                          " connections from this address have not logged in");
            refuse(std::move(socket), wire::error::busy,
                   "this address holds " + std::to_string(unbound) +
                       " connections that have not logged in, the most it may; log in or close some first");
        } else {
            start_session(std::move(socket), std::move(address));
        }
    }
}

// Out of descriptors or memory, the listener stays readable: accepting again at once would spin.
std::chrono::milliseconds Server::accept_failed(int err) {
    // These errors concern only one connection and return no pause. Otherwise pauses go 50, 100,
    // 200, 400, 800, 1000, 1000 ms, and only the first failure of a run is logged.
    if (err == EINTR || err == ECONNABORTED || err == EAGAIN || err == EPROTO) return std::chrono::milliseconds(0);
    if (accept_backoff_.count() == 0)
        options_.log(std::string("cannot accept connections: ") + std::strerror(err) +
                     "; pausing before the next attempt");
    accept_backoff_ = accept_backoff_.count() == 0 ? first_accept_backoff
                                                   : std::min(accept_backoff_ * 2, last_accept_backoff);
    return accept_backoff_;
}

void Server::refuse(wire::Socket socket, std::int32_t number, const std::string& description) {
    // The send does not block and its result is ignored: a full buffer loses the frame rather than
    // stall the accept thread. SHUT_WR then ends the stream after the frame, while the socket can
    // still be read.
    const std::string frame = wire::frame(wire::Error{number, description});
    (void)!::send(socket.fd(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(socket.fd(), SHUT_WR);
    if (refused_.size() < max_refused_lingering)
        refused_.push_back({std::move(socket), std::chrono::steady_clock::now() + refused_linger});
}

// Reads and drops what refused peers still send; closes each at its end of stream or its time.
void Server::tend_refused(const pollfd* fds, std::size_t count) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<Refused> kept;
    // Entries past count had no slot in the poll and are kept as they are.
    for (std::size_t i = 0; i < count && i < refused_.size(); ++i) {
        bool ended = now >= refused_[i].until;
        if (fds[i].revents) {
            char scratch[4096];
            ssize_t n = ::recv(refused_[i].socket.fd(), scratch, sizeof scratch, MSG_DONTWAIT);
            // Input is read and dropped; end of stream, or an error other than EAGAIN or EINTR,
            // ends the socket.
            ended = ended || n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
        }
        if (!ended) kept.push_back(std::move(refused_[i]));
    }
    for (std::size_t i = count; i < refused_.size(); ++i) kept.push_back(std::move(refused_[i]));
    refused_ = std::move(kept);
}

void Server::start_session(wire::Socket socket, std::string address) {
    std::lock_guard lock(mutex_);
    // The thread holds a reference to this slot, so an element of sessions_ must keep its address
    // while its thread runs.
    Slot& slot = sessions_.emplace_back();
    slot.socket = std::move(socket);
    slot.address = std::move(address);
    // Every new session counts against its address as not logged in until count_login runs for its
    // slot.
    ++unbound_[slot.address];
    try {
        slot.thread = std::thread([this, &slot] {
            try {
                // count_login runs on login and again when the session ends; slot.unbound lowers
                // the count only once.
                Session session(slot.socket, *services_, [this, &slot] { count_login(slot); });
                session.run();
            } catch (const std::exception& e) {
                options_.log("session " + slot.socket.peer_name() + " ended: " + e.what());
            }
            count_login(slot);  // no longer holds a place of its address
            // The peer sees the end now; the descriptor is closed when the slot is reaped.
            slot.socket.shutdown();
            slot.done = true;
        });
    } catch (const std::system_error& e) {
        options_.log(std::string("cannot start a session: ") + e.what());
        // The thread was not started: the count is taken back and the slot removed.
        if (--unbound_[slot.address] == 0) unbound_.erase(slot.address);
        sessions_.pop_back();
    }
}

void Server::count_login(Slot& slot) {
    std::lock_guard lock(mutex_);
    if (!slot.unbound) return;
    slot.unbound = false;
    auto it = unbound_.find(slot.address);
    if (it != unbound_.end() && --it->second == 0) unbound_.erase(it);
}

void Server::stop() {
    // running_ is false after a stop or before any start, so the destructor's call then does
    // nothing.
    if (!running_) return;
    running_ = false;
    char c = 0;
    (void)!::write(wake_[1], &c, 1);
    // The acceptor is joined first, so no slot is added while the sessions are shut down and
    // joined.
    acceptor_.join();
    listener_.close();
    refused_.clear();
    {
        std::lock_guard lock(mutex_);
        // Shutting down each socket ends its session's reads so that the thread can finish; the
        // joins happen without the mutex, which the threads take in count_login.
        for (Slot& s : sessions_) s.socket.shutdown();
    }
    for (Slot& s : sessions_) s.thread.join();
    sessions_.clear();
    // Jobs are joined after the sessions, which may start jobs until they end.
    jobs_->join_all();
    classes::spool::remove_queues(classes::spool::data_folder(DataFolder{options_.data_dir}.namespace_file()));
    ::close(wake_[0]);
    ::close(wake_[1]);
    wake_[0] = wake_[1] = -1;
    // Assigning an empty lock closes its descriptor, which releases the flock, so another server
    // may serve the folder.
    folder_lock_ = DataFolderLock{};
}

}  // namespace orbisk::server
