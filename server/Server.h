#pragma once
// orbisk-server in-process: listens on TCP, one thread per session. Used by the orbisk-server
// program and by tests, which start it on port 0 over a temporary data folder.

#include "Jobs.h"
#include "Session.h"

#include "server/login/Binding.h"
#include "server/mumps/Routines.h"
#include "server/objects/Class.h"
#include "wire/Socket.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orbisk::server {

struct ServerOptions {
    std::filesystem::path data_dir;
    std::string address = "127.0.0.1";
    std::uint16_t port = 1973;  // 0: any free port; start() tells which
    // The routines sessions may call; the server's own registry when null. Must outlive the server.
    const mumps::RoutineRegistry* routines = nullptr;
    // The classes sessions may use; the server's own registry when null. Must outlive the server.
    const objects::ClassRegistry* classes = nullptr;
    // One line per fault (malformed input, refused hello, failed job); standard error when empty.
    LogSink log;
    // The lookup delay, hash limits and clock of the login binding; start() reads the server key
    // from the data folder.
    login::LoginServices login;
};

class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Reads the data folder, binds and starts accepting; returns the bound port. Throws
    // DataFolderError or std::system_error when it cannot. A start after stop() binds the port
    // of the first start again, so that clients find the restarted server where it was.
    std::uint16_t start();
    // Stops accepting, ends every session (its connection is closed) and waits for the jobs.
    void stop();

    std::uint16_t port() const { return port_; }

private:
    struct Slot {
        wire::Socket socket;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void accept_loop();
    void start_session(wire::Socket socket);

    ServerOptions options_;
    mumps::RoutineRegistry own_routines_;
    const mumps::RoutineRegistry* routines_;
    objects::ClassRegistry own_classes_;
    const objects::ClassRegistry* classes_;
    login::LoginServices login_;
    std::optional<SessionServices> services_;
    std::unique_ptr<Jobs> jobs_;
    wire::Socket listener_;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::list<Slot> sessions_;
    bool running_ = false;
};

}  // namespace orbisk::server
