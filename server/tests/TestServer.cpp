/*
 * Implements the test helpers. TempDir makes a unique folder and removes it. TestServer fills such
 * a folder with demo data and runs a Server on an ephemeral port that logs into a LogLines.
 * raw_exchange sends bytes on a bare socket and collects the answer. Process starts a program with
 * piped standard streams and reads output and error together with poll, so neither pipe fills up
 * and blocks the child.
 */
#include "TestServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed unchanged to spawned children.
extern char** environ;

namespace orbisk::server::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orbisk-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern holds the created folder's
    // name afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failures in ec, which is ignored, so the destructor does not
    // throw when removal fails.
    fs::remove_all(path_, ec);
}

LogSink LogLines::sink() {
    // The mutex lets the server call the sink from any thread while the test reads lines(), which
    // copies the vector under the same lock.
    return [this](const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    };
}

std::vector<std::string> LogLines::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

TestServer::TestServer(const mumps::RoutineRegistry* routines, const objects::ClassRegistry* classes,
                       const std::function<void(ServerOptions&)>& adjust) {
    fs::path dir = data_.path() / "data";
    // The demo users' passwords hashed with the minimum limits, and no wait after a failed
    // lookup: logins in tests stay fast.
    init_data_folder(dir, InitOptions{true, 10, true});
    ServerOptions options;
    options.login.lookup_delay = std::chrono::milliseconds(0);
    options.data_dir = dir;
    // Port 0 lets the system pick a free port, and port() reports the one chosen.
    options.port = 0;
    options.routines = routines;
    options.classes = classes;
    options.log = log_.sink();
    // adjust runs after every default is set, so it can override any of them.
    if (adjust) adjust(options);
    server_ = std::make_unique<Server>(options);
    server_->start();
}

TestServer::~TestServer() { server_->stop(); }

std::string TestServer::admin_key() const {
    // The key is read from the data folder's key file on each call.
    return read_key_file(DataFolder{data_.path() / "data"}.admin_key_file());
}

std::unique_ptr<wire::Client> TestServer::client() const {
    return std::make_unique<wire::Client>("127.0.0.1", port(), "ORBISK", admin_key());
}

RawExchange raw_exchange(std::uint16_t port, const std::string& bytes, bool close_writing) {
    wire::Socket s = wire::Socket::connect("127.0.0.1", port, std::chrono::seconds(5));
    s.send_all(bytes);
    // With close_writing the server sees the end of input right after the bytes.
    if (close_writing) ::shutdown(s.fd(), SHUT_WR);
    RawExchange result;
    char buf[4096];
    try {
        for (;;) {
            // Reads until the server closes (0 bytes) or 60 s pass without data.
            std::size_t n = s.receive(buf, sizeof buf, std::chrono::seconds(60));
            if (n == 0) {
                result.closed_by_server = true;
                break;
            }
            result.received.append(buf, n);
        }
    } catch (const std::system_error& e) {
        // A reset also ends the session; a time-out does not.
        result.closed_by_server = e.code() != std::errc::timed_out;
    }
    return result;
}

namespace {

// Reads once. On end of file or an error other than EINTR the descriptor is closed and set to -1,
// which the callers take as no more data, while EINTR leaves it open for the next poll.
void read_available(int& fd, std::string& into) {
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

Process::Process(const std::vector<std::string>& argv) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the pipe ends out of the child, except for the three copied onto descriptors
    // 0, 1 and 2.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // posix_spawn takes args[0] as a path and does no PATH search.
    int r = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Only the parent's ends remain open now. With the child's write ends closed, reads on out and
    // err reach end of file once the child exits.
    in_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
    // When the start succeeds, SIGPIPE is ignored next, so a write to the stdin of a child that
    // has exited fails with EPIPE and write_stdin returns, instead of the test process dying.
    if (r != 0) throw std::runtime_error("cannot start " + argv[0]);
    ::signal(SIGPIPE, SIG_IGN);
}

Process::~Process() {
    // A live child is sent SIGTERM and reaped, so it does not stay behind.
    if (pid_ > 0) {
        terminate();
        wait();
    }
    for (int fd : {in_, out_fd_, err_fd_})
        if (fd >= 0) ::close(fd);
}

void Process::write_stdin(const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // write may take less than asked, and the loop goes on from where it stopped. An error
        // other than EINTR drops the rest.
        ssize_t n = ::write(in_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void Process::close_stdin() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

std::optional<std::string> Process::read_stdout_line() {
    for (;;) {
        // Lines already buffered are served first. A line split across reads waits for the next
        // read.
        if (auto eol = out_buffer_.find('\n'); eol != std::string::npos) {
            std::string line = out_buffer_.substr(0, eol);
            out_buffer_.erase(0, eol + 1);
            return line;
        }
        if (out_fd_ < 0) return std::nullopt;
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        // Standard error is drained in the same poll, so a child writing a lot to stderr cannot
        // block while the test waits for stdout.
        if (::poll(fds, err_fd_ >= 0 ? 2 : 1, 60000) <= 0) return std::nullopt;
        if (fds[0].revents) read_available(out_fd_, out_buffer_);
        if (err_fd_ >= 0 && fds[1].revents) read_available(err_fd_, err);
    }
}

int Process::wait() {
    // Closing stdin first lets a child that reads until the end of its input finish.
    close_stdin();
    // Output that read_stdout_line buffered but did not return as a line starts the collected
    // output.
    out = std::move(out_buffer_);
    out_buffer_.clear();
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        if (::poll(fds, 2, 60000) <= 0) break;
        if (out_fd_ >= 0 && fds[0].revents) read_available(out_fd_, out);
        if (err_fd_ >= 0 && fds[1].revents) read_available(err_fd_, err);
    }
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    // A death by signal gives 128 plus the signal number, as shells report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Process::terminate() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& input) {
    Process p(argv);
    // The whole input is written before any output is collected.
    p.write_stdin(input);
    int code = p.wait();
    return {code, p.out, p.err};
}

}  // namespace orbisk::server::testing
