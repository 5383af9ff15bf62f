#include "Session.h"

#include "DataFolder.h"

#include "server/login/Binding.h"
#include "server/login/Gate.h"
#include "number/Errors.h"
#include "server/mumps/Interpreter.h"
#include "server/mumps/Session.h"
#include "server/objects/ObjectSession.h"
#include "server/objects/ProgramLines.h"
#include "server/objects/Values.h"
#include "server/store/Store.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>

namespace orbisk::server {

Session::Session(wire::Socket& socket, SessionServices& services, std::function<void()> logged_in)
    : socket_(socket), services_(services), peer_(socket.peer_name()), logged_in_callback_(std::move(logged_in)) {}

Session::~Session() = default;

namespace {

// A Hello is a few dozen bytes: before it, a peer may not make the server hold a large frame.
constexpr std::size_t max_hello_payload = 4096;

std::string seconds_text(std::chrono::milliseconds t) {
    return t.count() % 1000 == 0 ? std::to_string(t.count() / 1000) + " s" : std::to_string(t.count()) + " ms";
}

}  // namespace

void Session::run() {
    using clock = std::chrono::steady_clock;
    wire::FrameDecoder decoder(max_hello_payload);
    char buf[65536];
    const clock::time_point hello_due = clock::now() + services_.hello_time_limit;
    const clock::time_point login_due = clock::now() + services_.login_time_limit;
    std::optional<clock::time_point> frame_due;  // set while a frame is incomplete
    try {
        for (;;) {
            while (auto payload = decoder.next()) {
                if (!handle(wire::decode(*payload))) return;
                decoder.set_max_payload(m_ ? wire::max_request_payload : max_hello_payload);
                frame_due.reset();
            }
            if (decoder.buffered() == 0) frame_due.reset();
            else if (!frame_due) frame_due = clock::now() + services_.frame_time_limit;
            // Waiting between frames after the login has no limit: the programs keep their connection.
            enum class Due { Frame, Hello, Login } why = Due::Frame;
            std::optional<clock::time_point> due = frame_due;
            if (!m_ && (!due || hello_due < *due)) due = hello_due, why = Due::Hello;
            if (m_ && !logged_in_ && (!due || login_due < *due)) due = login_due, why = Due::Login;
            std::optional<std::chrono::milliseconds> wait;
            if (due) wait = std::max(std::chrono::ceil<std::chrono::milliseconds>(*due - clock::now()),
                                     std::chrono::milliseconds(0));
            std::size_t n;
            try {
                n = socket_.receive(buf, sizeof buf, wait);
            } catch (const std::system_error& e) {
                if (e.code() != std::errc::timed_out) throw;
                throw wire::ProtocolError(why == Due::Frame   ? "a frame not completed within " + seconds_text(services_.frame_time_limit)
                                          : why == Due::Hello ? "no Hello within " + seconds_text(services_.hello_time_limit)
                                                              : "no login within " + seconds_text(services_.login_time_limit));
            }
            if (n == 0) {
                decoder.finish();
                return;
            }
            decoder.feed(std::string_view(buf, n));
        }
    } catch (const wire::ProtocolError& e) {
        log("session " + peer_ + " closed: " + e.what());
        try {
            begin_reply();
            reply(wire::Error{wire::error::protocol, e.what()});
        } catch (const std::system_error&) {
        }
    } catch (const std::system_error& e) {
        if (!reply_fault_.empty() && e.code() == std::errc::timed_out) {
            log("session " + peer_ + " closed: " + reply_fault_);
            // What the kernel still holds of the reply is dropped (a reset at the close), not
            // trickled out to the slow peer.
            const linger drop{1, 0};
            ::setsockopt(socket_.fd(), SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
        }
        // Otherwise the peer reset the connection: an ordinary end of a session.
    }
}

void Session::log(const std::string& line) {
    if (logged_in_ || !services_.quiet_log)
        services_.log(line);
    else
        services_.quiet_log->line(address_of(peer_), line);
}

void Session::note_login() {
    if (logged_in_ || !m_) return;
    if (!administrator_ && !(services_.login && login::is_bound(*m_))) return;
    logged_in_ = true;
    if (logged_in_callback_) logged_in_callback_();
}

bool Session::handle(const wire::Message& request) {
    begin_reply();
    wire::MessageType type = wire::type_of(request);
    if (!wire::is_request(type))
        return refuse(wire::error::unexpected,
                      std::string("a reply sent as a request: ") + wire::name_of(type));
    if (auto* h = std::get_if<wire::Hello>(&request)) {
        if (m_) return refuse(wire::error::unexpected, "a second Hello");
        return hello(*h);
    }
    if (!m_) return refuse(wire::error::unexpected, "Hello expected first");
    std::optional<wire::Message> answer = objects_->handle(request);
    if (!reply_fault_.empty()) throw std::system_error(std::make_error_code(std::errc::timed_out), "a part not taken");
    note_login();
    if (!answer)
        answer = wire::Error{wire::error::not_available,
                             std::string(wire::name_of(type)) + " is not available"};
    if (auto* e = std::get_if<wire::Error>(&*answer); e && e->number == wire::error::server)
        log("session " + peer_ + ": " + e->description);
    reply(*answer);
    return true;
}

bool Session::refuse(std::int32_t number, const std::string& description) {
    reply(wire::Error{number, description});
    return false;
}

bool Session::hello(const wire::Hello& hello) {
    if (hello.version != wire::protocol_version)
        return refuse(wire::error::version,
                      "protocol version " + std::to_string(hello.version) +
                          " is not supported (this server speaks " +
                          std::to_string(wire::protocol_version) + ")");
    if (!objects::same_name(hello.name_space, namespace_name))
        return refuse(wire::error::no_namespace, "no namespace \"" + hello.name_space + "\"");
    // Without a key the session is a program session: it runs only the programs' lines.
    const bool administrator = !hello.admin_key.empty();
    if (administrator && !keys_equal(hello.admin_key, services_.admin_key)) {
        log("session " + peer_ + " refused: wrong administrator key");
        return refuse(wire::error::refused, "wrong administrator key");
    }
    try {
        store_ = store::Connection::open(services_.namespace_file, store::Connection::Users::this_process);
    } catch (const store::StoreError& e) {
        log("session " + peer_ + ": cannot open the namespace: " + e.what());
        return refuse(wire::error::server, std::string("cannot open the namespace: ") + e.what());
    }
    mumps::JobLauncher jobs = services_.jobs.launcher();
    if (!administrator) jobs = objects::program_job_launcher(std::move(jobs));
    m_ = std::make_unique<mumps::Session>(*store_, services_.routines, std::move(jobs));
    objects_ = std::make_unique<objects::ObjectSession>(services_.classes, *m_, !administrator);
    objects_->set_sender([this](const wire::Message& part) { reply(part); });
    if (services_.login) {
        login::attach(*m_, *services_.login, !administrator, peer_);
        // Until its user has logged in, a program session may do little more than log in.
        if (!administrator) objects_->set_gate(login::request_gate(*m_));
    }
    administrator_ = administrator;
    note_login();
    reply(wire::Welcome{wire::protocol_version,
                        administrator ? wire::SessionKind::Administrator : wire::SessionKind::Program,
                        std::string(mumps::version_text())});
    return true;
}

void Session::begin_reply() { reply_bytes_ = 0; }

// A peer that stops taking a reply, or takes it a few bytes at a time, would hold this thread,
// and, while a result set is streamed, the store's snapshot that keeps the log from being
// checkpointed: a reply has a time limit for the whole, which grows with its size at the
// least rate a client reads.
void Session::reply(const wire::Message& message) {
    using clock = std::chrono::steady_clock;
    wire::frame_into(reply_buffer_, message);
    // The time runs from the reply's first frame: the work before it (a query, a printout) is the
    // server's own.
    if (reply_bytes_ == 0) reply_started_ = clock::now();
    reply_bytes_ += reply_buffer_.size();
    const auto allowed = std::min<clock::duration>(
        services_.reply_time_limit + std::chrono::milliseconds(reply_bytes_ * 1000 / services_.min_reply_rate),
        services_.longest_reply);
    const clock::time_point whole_due = reply_started_ + allowed;
    clock::time_point last_progress = clock::now();
    std::string_view left = reply_buffer_;
    while (!left.empty()) {
        const ssize_t n = ::send(socket_.fd(), left.data(), left.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            left.remove_prefix(static_cast<std::size_t>(n));
            last_progress = clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw std::system_error(errno, std::generic_category(), "send");
        const clock::time_point now = clock::now();
        const clock::time_point stalled = last_progress + services_.frame_time_limit;
        if (now >= whole_due || now >= stalled) {
            reply_fault_ = now >= stalled ? "a reply not taken within " + seconds_text(services_.frame_time_limit)
                                          : "a reply not taken whole within " +
                                                seconds_text(std::chrono::ceil<std::chrono::milliseconds>(allowed)) +
                                                " (" + std::to_string(reply_bytes_) + " bytes)";
            throw std::system_error(std::make_error_code(std::errc::timed_out), "send");
        }
        pollfd p{socket_.fd(), POLLOUT, 0};
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min(whole_due, stalled) - now);
        ::poll(&p, 1, int(std::max<std::chrono::milliseconds::rep>(wait.count(), 1)));
    }
    // The room of a list's batches is kept for the next; a rare larger reply gives its room back.
    if (reply_buffer_.capacity() > max_kept_reply) std::string().swap(reply_buffer_);
}

}  // namespace orbisk::server
