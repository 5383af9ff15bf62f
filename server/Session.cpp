#include "Session.h"

#include "DataFolder.h"

#include "server/mumps/Errors.h"
#include "server/mumps/Interpreter.h"
#include "server/mumps/Session.h"
#include "server/store/Store.h"

#include <cctype>
#include <system_error>

namespace orbisk::server {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

Session::Session(wire::Socket& socket, SessionServices& services)
    : socket_(socket), services_(services), peer_(socket.peer_name()) {}

Session::~Session() = default;

void Session::run() {
    wire::FrameDecoder decoder(wire::max_request_payload);
    char buf[65536];
    try {
        for (;;) {
            while (auto payload = decoder.next())
                if (!handle(wire::decode(*payload))) return;
            std::size_t n = socket_.receive(buf, sizeof buf);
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
    } catch (const std::system_error&) {
        // The peer reset the connection: an ordinary end of a session.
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
    if (auto* x = std::get_if<wire::Xecute>(&request)) {
        reply(xecute(*x));
        return true;
    }
    reply(wire::Error{wire::error::not_available,
                      std::string(wire::name_of(type)) + " is not available"});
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
    if (!equal_ignoring_case(hello.name_space, namespace_name))
        return refuse(wire::error::no_namespace, "no namespace \"" + hello.name_space + "\"");
    // Only administrator sessions are served: a program session needs the line shapes first.
    if (hello.admin_key.empty() || !keys_equal(hello.admin_key, services_.admin_key)) {
        services_.log("session " + peer_ + " refused: wrong or missing administrator key");
        return refuse(wire::error::refused, "wrong or missing administrator key");
    }
    try {
        store_ = store::Connection::open(services_.namespace_file);
    } catch (const store::StoreError& e) {
        services_.log("session " + peer_ + ": cannot open the namespace: " + e.what());
        return refuse(wire::error::server, std::string("cannot open the namespace: ") + e.what());
    }
    m_ = std::make_unique<mumps::Session>(*store_, services_.routines, services_.jobs.launcher());
    reply(wire::Welcome{wire::protocol_version, wire::SessionKind::Administrator,
                        std::string(mumps::version_text())});
    return true;
}

// One line in one write transaction: committed when it succeeds, rolled back on an error.
// Locals are not transactional: what the line set before the error stays set.
wire::Message Session::xecute(const wire::Xecute& request) {
    m_->locals().kill("P0");
    try {
        store::Transaction transaction(*store_, true);
        mumps::execute(request.line, *m_);
        transaction.commit();
    } catch (const mumps::MError& e) {
        return wire::Error{e.number(), e.description()};
    } catch (const store::StoreError& e) {
        services_.log("session " + peer_ + ": storage failure: " + e.what());
        return wire::Error{wire::error::server, std::string("storage failure: ") + e.what()};
    } catch (const std::exception& e) {
        services_.log("session " + peer_ + ": internal error: " + e.what());
        return wire::Error{wire::error::server, std::string("internal error: ") + e.what()};
    }
    return wire::ValueReply{wire::Value::text(m_->locals().get("P0").value_or(""))};
}

void Session::reply(const wire::Message& message) {
    socket_.send_all(wire::frame(message));
}

}  // namespace orbisk::server
