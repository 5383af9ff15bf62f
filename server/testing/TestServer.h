#pragma once
// The test-server fixture: orbisk-server in the test process on an ephemeral port, over a fresh
// copy of a small data set that is built once per test program. It gives an administrator
// connection for setting and reading globals, the connect string for the client component, and
// stops and restarts the server in the middle of a test. No Qt: server tests use it too.

#include "server/Server.h"
#include "server/login/Clock.h"
#include "wire/Client.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orbisk::testing {

class TestServer {
public:
    struct Options {
        // The routines and classes sessions may use; the server's own registries when null.
        // They must outlive the fixture.
        const mumps::RoutineRegistry* routines = nullptr;
        const objects::ClassRegistry* classes = nullptr;
        // The server's clock (token lifetimes, the lookup delay); the real one when null. Must
        // outlive the fixture.
        login::Clock* clock = nullptr;
        // The wait after a password lookup or a login that finds nothing.
        std::chrono::milliseconds lookup_delay{0};
        // How long the print command may run (ORBISK_PRINT_COMMAND names a stand-in).
        std::chrono::milliseconds print_time_limit{20000};
        // Connections of one address that have not logged in; 0: the server's default.
        std::size_t max_unbound_per_address = 0;
        // The limit on password guesses, shared with the test; a new one when null.
        std::shared_ptr<login::Throttle> throttle;
    };

    // Copies the fixture data set into a new temporary folder and starts the server on it.
    TestServer() : TestServer(Options{}) {}
    explicit TestServer(Options options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "cn_iptcp:127.0.0.1[port]:ORBISK"; changes only when a restart had to take another port.
    std::string connect_string() const;
    const std::filesystem::path& data_dir() const { return data_dir_; }
    std::string admin_key() const { return admin_key_; }

    // An administrator session, opened at first use and again after a restart.
    wire::Client& admin();
    // Runs one M line in the administrator session and answers P0.
    std::string xecute(const std::string& line) { return admin().xecute(line); }

    // Ends every session and stops listening; the data stays.
    void stop();
    // Starts again over the same data, on the same port when it is free (else on another one:
    // ask port() or connect_string()).
    void start();
    void restart() {
        stop();
        start();
    }
    bool running() const { return server_ != nullptr; }

    // Lines the server logged (malformed input, refusals, failed jobs).
    std::vector<std::string> log() const;

private:
    Options options_;
    std::filesystem::path data_dir_;
    std::string admin_key_;
    std::uint16_t port_ = 0;
    std::unique_ptr<server::Server> server_;
    std::unique_ptr<wire::Client> admin_;
    mutable std::mutex log_mutex_;
    std::vector<std::string> log_;
};

}  // namespace orbisk::testing
