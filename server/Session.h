#pragma once
// One client connection: its hello, its store connection, its M session and the requests it
// sends, until the connection closes. Everything the session holds dies with it, however the
// connection ends.

#include "AddressLog.h"
#include "Jobs.h"

#include "server/mumps/Routines.h"
#include "server/objects/Class.h"
#include "wire/Protocol.h"
#include "wire/Socket.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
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
    // Lines about sessions that have not logged in, at most one per address and minute; log when
    // null.
    AddressLog* quiet_log = nullptr;
    // Time to say Hello, and to complete a frame once its first byte has come.
    std::chrono::milliseconds hello_time_limit{10000};
    std::chrono::milliseconds frame_time_limit{30000};
    // Time from connecting to a login (a bound program session, or an administrator's Hello).
    std::chrono::milliseconds login_time_limit{300000};
    // A reply, a streamed one with all its parts, must be taken whole within reply_time_limit and
    // one second more per min_reply_rate bytes, never more than longest_reply; and a part must not
    // wait frame_time_limit for the peer to take any of it.
    std::chrono::milliseconds reply_time_limit{30000};
    std::size_t min_reply_rate = 256 * 1024;
    std::chrono::milliseconds longest_reply{300000};
};

class Session {
public:
    // logged_in: called once, when the session's user has logged in.
    Session(wire::Socket& socket, SessionServices& services, std::function<void()> logged_in = {});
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
    // A request came: the frames sent until the next one are its reply, whose time limit runs
    // from the first of them.
    void begin_reply();
    void note_login();
    void log(const std::string& line);

    wire::Socket& socket_;
    SessionServices& services_;
    std::string peer_;
    std::function<void()> logged_in_callback_;
    bool logged_in_ = false;
    bool administrator_ = false;
    std::unique_ptr<store::Connection> store_;
    std::unique_ptr<mumps::Session> m_;
    std::unique_ptr<objects::ObjectSession> objects_;
    std::string reply_buffer_;
    std::chrono::steady_clock::time_point reply_started_;
    std::size_t reply_bytes_ = 0;
    std::string reply_fault_;  // a reply was not taken in time: the session ends
    static constexpr std::size_t max_kept_reply = 1024 * 1024;
};

}  // namespace orbisk::server
