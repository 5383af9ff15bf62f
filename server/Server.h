#pragma once
// orbisk-server in-process: listens on TCP, one thread per session. Used by the orbisk-server
// program and by tests, which start it on port 0 over a temporary data folder.

#include "DataFolder.h"
#include "Jobs.h"
#include "Session.h"

#include "server/login/Binding.h"
#include "server/mumps/Routines.h"
#include "server/objects/Class.h"
#include "wire/Socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct pollfd;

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
    // Sessions served at once; a connection beyond them gets an Error frame (busy) and is closed.
    // 0: default_max_sessions. start() lowers it to what the process's descriptor limit allows.
    std::size_t max_sessions = 0;
    // A connection must say Hello within this time, and a frame once begun must be complete within
    // frame_time_limit; otherwise the session is closed. A logged-in session waiting between frames
    // is never closed by the server.
    std::chrono::milliseconds hello_time_limit{10000};
    std::chrono::milliseconds frame_time_limit{30000};
    // How long the print command may take to hand a printout to its queue before it is stopped.
    std::chrono::milliseconds print_time_limit{20000};
    // A session that has not logged in within login_time_limit of connecting is closed; one
    // address may hold max_unbound_per_address connections that have not logged in.
    std::chrono::milliseconds login_time_limit{300000};
    std::size_t max_unbound_per_address = 16;
    // The whole time a reply may take (SessionServices).
    std::chrono::milliseconds reply_time_limit{30000};
    std::size_t min_reply_rate = 256 * 1024;
};

inline constexpr std::size_t default_max_sessions = 1000;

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
    // The session limit in force after start().
    std::size_t max_sessions() const { return max_sessions_; }

private:
    struct Slot {
        wire::Socket socket;
        std::thread thread;
        std::atomic<bool> done{false};
        std::string address;
        bool unbound = true;  // counted in unbound_ until its login (under mutex_)
    };
    // A refused connection: its Error frame is sent, and it is closed once the peer has read it
    // (or after a short time), so that the peer is not reset before it reads the frame.
    struct Refused {
        wire::Socket socket;
        std::chrono::steady_clock::time_point until;
    };
    void accept_loop();
    void start_session(wire::Socket socket, std::string address);
    // Sends the Error frame and lets the connection linger until the peer has read it.
    void refuse(wire::Socket socket, std::int32_t number, const std::string& description);
    void count_login(Slot& slot);
    void tend_refused(const pollfd* fds, std::size_t count);
    // After a failed accept: how long to wait before the next, growing while it keeps failing.
    std::chrono::milliseconds accept_failed(int err);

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
    std::map<std::string, std::size_t, std::less<>> unbound_;  // connections not logged in, per address
    std::unique_ptr<AddressLog> quiet_log_;
    std::vector<Refused> refused_;  // the acceptor's alone
    std::size_t max_sessions_ = 0;
    std::chrono::milliseconds accept_backoff_{0};
    DataFolderLock folder_lock_;
    bool running_ = false;
};

}  // namespace orbisk::server
