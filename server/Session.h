#pragma once
// One client connection: its hello, its store connection, its M session and the requests it
// sends, until the connection closes. Everything the session holds dies with it, however the
// connection ends.

#include "Jobs.h"

#include "server/mumps/Routines.h"
#include "server/wire/Protocol.h"
#include "server/wire/Socket.h"

#include <filesystem>
#include <memory>
#include <string>

namespace orbisk::store { class Connection; }
namespace orbisk::mumps { class Session; }

namespace orbisk::server {

// What every session shares with the server.
struct SessionServices {
    std::filesystem::path namespace_file;
    std::string admin_key;
    const mumps::RoutineRegistry& routines;
    Jobs& jobs;
    LogSink log;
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
    wire::Message xecute(const wire::Xecute& request);
    void reply(const wire::Message& message);
    bool refuse(std::int32_t number, const std::string& description);

    wire::Socket& socket_;
    SessionServices& services_;
    std::string peer_;
    std::unique_ptr<store::Connection> store_;
    std::unique_ptr<mumps::Session> m_;
};

}  // namespace orbisk::server
