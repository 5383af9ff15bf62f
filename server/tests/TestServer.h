#pragma once
// Test helpers: a server in the test process on an ephemeral port over a fresh data folder,
// administrator clients for it, and a child process with pipes for the program tests.

#include "server/DataFolder.h"
#include "server/Server.h"
#include "wire/Client.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orbisk::server::testing {

// A folder under TMPDIR, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class LogLines {
public:
    LogSink sink();
    std::vector<std::string> lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class TestServer {
public:
    // Makes a data folder with the demo data and starts a server on it (port 0).
    // Null registries: the server's own routines and classes.
    // adjust: changes to the options before the start (limits, time limits).
    explicit TestServer(const mumps::RoutineRegistry* routines = nullptr,
                        const objects::ClassRegistry* classes = nullptr,
                        const std::function<void(ServerOptions&)>& adjust = {});
    ~TestServer();

    std::uint16_t port() const { return server_->port(); }
    const std::filesystem::path& data_dir() const { return data_.path(); }
    std::string admin_key() const;
    std::unique_ptr<wire::Client> client() const;
    std::vector<std::string> log() const { return log_.lines(); }
    void stop() { server_->stop(); }
    void restart() {
        server_->stop();
        server_->start();
    }

private:
    TempDir data_;
    LogLines log_;
    std::unique_ptr<Server> server_;
};

// Sends raw bytes on a fresh connection and reads until the server closes it.
struct RawExchange {
    std::string received;
    bool closed_by_server = false;
};
RawExchange raw_exchange(std::uint16_t port, const std::string& bytes, bool close_writing);

// A child process; its standard input, output and error are pipes.
class Process {
public:
    explicit Process(const std::vector<std::string>& argv);
    ~Process();

    void write_stdin(const std::string& text);
    void close_stdin();
    // One line of standard output (without the line end); nullopt at the end or after 60 s,
    // a guard against a hang, not a measurement.
    std::optional<std::string> read_stdout_line();
    // Waits for the end; returns the exit code and collects what is left of both outputs.
    int wait();
    void terminate();
    int pid() const { return pid_; }

    std::string out, err;

private:
    int pid_ = -1;
    int in_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::string out_buffer_;
};

// Runs a program to its end with the given standard input.
struct RunResult {
    int exit_code;
    std::string out, err;
};
RunResult run_program(const std::vector<std::string>& argv, const std::string& input = {});

}  // namespace orbisk::server::testing
