#pragma once
// One client connection: its hello, its store connection, its M session and the requests it
// sends, until the connection closes. Everything the session holds dies with it, however the
// connection ends.

#include "Jobs.h"

#include "server/mumps/Routines.h"
#include "server/objects/Class.h"
#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace orbisk::store { class Connection; }
namespace orbisk::mumps { class Session; }
namespace orbisk::objects { class ObjectSession; }
namespace orbisk::login { struct LoginServices; }

namespace orbisk::server {

// What every session shares with the server.
struct SessionServices {
    std::filesystem::path namespace_file;
    std::string admin_key;
    const mumps::RoutineRegistry& routines;
    const objects::ClassRegistry& classes;
    Jobs& jobs;
    LogSink log;
    // Passwords, tokens and the clock of the login binding; must outlive the sessions.
    const login::LoginServices* login = nullptr;
    // Time to say Hello, and to complete a frame once its first byte has come.
    std::chrono::milliseconds hello_time_limit{10000};
    std::chrono::milliseconds frame_time_limit{30000};
};

class Session {
public:
    Session(wire::Socket& socket, SessionServices& services);
    ~Session();

    // Serves requests until the peer closes, sends something malformed, or the socket is shut
    // down by the server.
    void run();

private:
    // false: close the session after the reply.
    bool handle(const wire::Message& request);
    bool hello(const wire::Hello& hello);
    void reply(const wire::Message& message);
    bool refuse(std::int32_t number, const std::string& description);

    wire::Socket& socket_;
    SessionServices& services_;
    std::string peer_;
    std::unique_ptr<store::Connection> store_;
    std::unique_ptr<mumps::Session> m_;
    std::unique_ptr<objects::ObjectSession> objects_;
    std::string reply_buffer_;
    bool reply_failed_ = false;  // a reply was not taken in time: the session ends
    static constexpr std::size_t max_kept_reply = 1024 * 1024;
};

}  // namespace orbisk::server
