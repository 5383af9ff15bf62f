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
#include <chrono>
#include <optional>
#include <system_error>

namespace orbisk::server {

Session::Session(wire::Socket& socket, SessionServices& services)
    : socket_(socket), services_(services), peer_(socket.peer_name()) {}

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
    std::optional<clock::time_point> frame_due;  // set while a frame is incomplete
    try {
        // A peer that stops taking a reply would hold this thread, and, in the middle of a result
        // set sent in parts, the store's snapshot, for ever.
        socket_.set_send_timeout(services_.frame_time_limit);
        for (;;) {
            while (auto payload = decoder.next()) {
                if (!handle(wire::decode(*payload))) return;
                decoder.set_max_payload(m_ ? wire::max_request_payload : max_hello_payload);
                frame_due.reset();
            }
            if (decoder.buffered() == 0) frame_due.reset();
            else if (!frame_due) frame_due = clock::now() + services_.frame_time_limit;
            // Waiting between frames after Hello has no limit: the programs keep their connection.
            std::optional<clock::time_point> due = frame_due;
            if (!m_ && (!due || hello_due < *due)) due = hello_due;
            std::optional<std::chrono::milliseconds> wait;
            if (due) wait = std::max(std::chrono::ceil<std::chrono::milliseconds>(*due - clock::now()),
                                     std::chrono::milliseconds(0));
            std::size_t n;
            try {
                n = socket_.receive(buf, sizeof buf, wait);
            } catch (const std::system_error& e) {
                if (e.code() != std::errc::timed_out) throw;
                throw wire::ProtocolError(frame_due && (m_ || *frame_due <= hello_due)
                                              ? "a frame not completed within " + seconds_text(services_.frame_time_limit)
                                              : "no Hello within " + seconds_text(services_.hello_time_limit));
            }
            if (n == 0) {
                decoder.finish();
                return;
            }
            decoder.feed(std::string_view(buf, n));
        }
    } catch (const wire::ProtocolError& e) {
        services_.log("session " + peer_ + " closed: " + e.what());
        try {
            reply(wire::Error{wire::error::protocol, e.what()});
        } catch (const std::system_error&) {
        }
    } catch (const std::system_error& e) {
        if (reply_failed_ && e.code() == std::errc::timed_out)
            services_.log("session " + peer_ + " closed: a reply not taken within " + seconds_text(services_.frame_time_limit));
        // Otherwise the peer reset the connection: an ordinary end of a session.
    }
}

bool Session::handle(const wire::Message& request) {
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
    if (reply_failed_) throw std::system_error(std::make_error_code(std::errc::timed_out), "a part not taken");
    if (!answer)
        answer = wire::Error{wire::error::not_available,
                             std::string(wire::name_of(type)) + " is not available"};
    if (auto* e = std::get_if<wire::Error>(&*answer); e && e->number == wire::error::server)
        services_.log("session " + peer_ + ": " + e->description);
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
        services_.log("session " + peer_ + " refused: wrong administrator key");
        return refuse(wire::error::refused, "wrong administrator key");
    }
    try {
        store_ = store::Connection::open(services_.namespace_file, store::Connection::Users::this_process);
    } catch (const store::StoreError& e) {
        services_.log("session " + peer_ + ": cannot open the namespace: " + e.what());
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
    reply(wire::Welcome{wire::protocol_version,
                        administrator ? wire::SessionKind::Administrator : wire::SessionKind::Program,
                        std::string(mumps::version_text())});
    return true;
}

void Session::reply(const wire::Message& message) {
    wire::frame_into(reply_buffer_, message);
    try {
        socket_.send_all(reply_buffer_);
    } catch (const std::system_error& e) {
        reply_failed_ = e.code() == std::errc::timed_out;
        throw;
    }
    // The room of a list's batches is kept for the next; a rare larger reply gives its room back.
    if (reply_buffer_.capacity() > max_kept_reply) std::string().swap(reply_buffer_);
}

}  // namespace orbisk::server
