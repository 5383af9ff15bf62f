// What a hostile peer or a careless start-up must not do to the server: overflow its stack, hold
// its threads and memory, find its database readable, or serve one data folder twice.

#include "TestServer.h"

#include "server/mumps/Ast.h"
#include "number/Errors.h"
#include "server/objects/ObjectSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbisk::server::testing {
namespace {

namespace fs = std::filesystem;
using wire::CallError;

int syntax_error() { return mumps::error_info(mumps::ErrorCode::Syntax).number; }

std::int32_t error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const CallError& e) {
        return e.number();
    }
    return 0;
}

// The real orbisk-server on a data folder of its own, on any free port.
class RealServer {
public:
    explicit RealServer(const fs::path& dir, const std::vector<std::string>& extra = {}) : dir_(dir) {
        std::vector<std::string> argv = {ORBISK_SERVER_PROGRAM, "--data", dir.string(), "--port", "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        process_ = std::make_unique<Process>(argv);
        auto banner = process_->read_stdout_line();
        if (!banner) throw std::runtime_error("the server did not start: " + process_->err);
        port_ = static_cast<std::uint16_t>(std::stoi(banner->substr(banner->rfind(' ') + 1)));
    }
    ~RealServer() { stop(); }

    std::uint16_t port() const { return port_; }
    int pid() const { return process_->pid(); }
    std::unique_ptr<wire::Client> program() const {
        return std::make_unique<wire::Client>("127.0.0.1", port_, "ORBISK", "");
    }
    std::unique_ptr<wire::Client> administrator() const {
        return std::make_unique<wire::Client>("127.0.0.1", port_, "ORBISK",
                                              read_key_file(DataFolder{dir_}.admin_key_file()));
    }
    // The exit code; 0 after SIGTERM when the server stopped as it should.
    int stop() {
        if (!process_) return exit_code_;
        process_->terminate();
        exit_code_ = process_->wait();
        err_ = process_->err;
        process_.reset();
        return exit_code_;
    }
    const std::string& err() const { return err_; }

private:
    fs::path dir_;
    std::unique_ptr<Process> process_;
    std::uint16_t port_ = 0;
    int exit_code_ = -1;
    std::string err_;
};

RunResult init_folder(const fs::path& dir) {
    return run_program({ORBISK_SERVER_PROGRAM, "--init", dir.string()});
}

std::string chain(const std::string& op, int n) {
    std::string s = "1";
    s.reserve(std::size_t(n) * (op.size() + 1) + 1);
    for (int i = 0; i < n; ++i) s += op + "1";
    return s;
}

// One line of 200,000 operators once ended the server process before any login.
TEST(Hardening, ALongOperatorChainIsASyntaxErrorAndEveryoneGoesOn) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "data";
    ASSERT_EQ(init_folder(dir).exit_code, 0);
    RealServer server(dir);
    const std::string long_chain = chain("+", 200000);
    std::string deep_local = "X(1";
    for (int i = 0; i < 200000; ++i) deep_local += ",1";
    deep_local += ")";
    const std::string lines[] = {"S FIRMA=" + long_chain, "S P0=" + chain("_", 100000), "I " + long_chain,
                                 "S " + deep_local + "=1"};

    auto program = server.program();
    auto administrator = server.administrator();
    for (const std::string& line : lines) {
        EXPECT_EQ(error_of([&] { program->xecute(line); }), syntax_error());
        EXPECT_EQ(error_of([&] { administrator->xecute(line); }), syntax_error());
    }
    EXPECT_NO_THROW(program->xecute(R"(S FIRMA=1,FIL=0,PERSONAL="")"));
    // The highest tree allowed is evaluated, scanned and freed as any other.
    const int highest = mumps::max_expression_height - 1;
    EXPECT_EQ(administrator->xecute("S P0=" + chain("+", highest)), std::to_string(highest + 1));
    EXPECT_EQ(administrator->xecute("S ^X=" + chain("_", highest) + ",P0=$L(^X)"), std::to_string(highest + 1));
    EXPECT_EQ(server.administrator()->xecute("S P0=1"), "1");
    EXPECT_NO_THROW(server.program()->xecute(R"(S FIRMA=1,FIL=0,PERSONAL="")"));
    EXPECT_EQ(server.stop(), 0) << server.err();
}

// A field of /proc/<pid>/status in KiB ("VmHWM": the most memory the process has held).
std::size_t status_kib(int pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stoul(line.substr(field.size() + 1));
    return 0;
}

// What a peer can make the server hold: before the login, 16 peers sending 1 MiB lines of
// 340,000 commands (each line once took 140 MB to parse); after it, a session keeping the result
// sets of a search of 100,000 documents open. Measured as the server's peak resident memory.
TEST(Hardening, WhatAPeerCanMakeTheServerHoldIsBounded) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "data";
    ASSERT_EQ(init_folder(dir).exit_code, 0);
    RealServer server(dir);
    server.administrator()->xecute("S P0=1");
    const std::size_t start_kib = status_kib(server.pid(), "VmHWM");

    std::string quits;
    for (int i = 0; i < 340000; ++i) quits += "Q  ";
    std::string sets = "S A=1";
    while (sets.size() < 1000000) sets += " S A=1";
    std::vector<std::thread> peers;
    std::atomic<int> refused{0};
    for (int i = 0; i < 16; ++i)
        peers.emplace_back([&, i] {
            auto program = server.program();
            for (int n = 0; n < 4; ++n)
                if (error_of([&] { program->xecute(n % 2 ? sets : quits); }) == syntax_error()) ++refused;
            (void)i;
        });
    for (std::thread& t : peers) t.join();
    EXPECT_EQ(refused, 16 * 4);
    const std::size_t before_login_kib = status_kib(server.pid(), "VmHWM") - start_kib;
    EXPECT_LT(before_login_kib, 16u * 6 * 1024) << "16 peers before a login";
    std::cerr << "16 peers, 64 lines of 1 MiB: peak grew by " << before_login_kib / 1024 << " MiB\n";

    // 100,000 documents: one search of them all fits in a session's budget, a few do not.
    auto admin = server.administrator();
    for (int first = 1; first <= 100000; first += 500) {
        std::string line = "S ";
        for (int i = first; i < first + 500; ++i) {
            const std::string id = std::to_string(i);
            line += "^MALVK(" + id + ")=\"1`0`L" + id + "`67000`EXP`67000`70001`70001`99999`P`G`A`0`1`0`-12.25\",";
            line += "^MALVI(\"BNR\",1,0," + id + ")=" + id + ",";
        }
        line.pop_back();
        admin->xecute(line);
    }
    const std::size_t loaded_kib = status_kib(server.pid(), "VmHWM");
    auto clerk = server.administrator();
    clerk->xecute("S FIL=0");
    std::int32_t refusal = 0;
    int kept = 0;
    for (; kept < 40 && refusal == 0; ++kept) {
        const auto rs = std::get<wire::HandleReply>(clerk->call(wire::ResultSetOpen{"MALVORIN.Kopf", "Suche"})).handle;
        refusal = error_of([&] {
            const auto rows = std::get<wire::Rows>(clerk->call(wire::ResultSetExecute{rs, {wire::Value::number("1")}, 1}));
            EXPECT_EQ(rows.rows.size(), 1u);
        });
    }
    EXPECT_EQ(refusal, wire::error::limit);
    EXPECT_GE(kept, 2) << "a search of 100,000 documents works";
    const std::size_t after_login_kib = status_kib(server.pid(), "VmHWM") - loaded_kib;
    // The budget, and while a search runs its rows being made.
    EXPECT_LT(after_login_kib, (objects::max_session_row_bytes >> 10) * 3) << "one session's result sets";
    std::cerr << kept - 1 << " searches of 100,000 documents kept: peak grew by " << after_login_kib / 1024 << " MiB\n";
    EXPECT_EQ(clerk->xecute("S P0=5"), "5");  // the session goes on
    EXPECT_EQ(server.stop(), 0) << server.err();
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(Hardening, EveryFileOfTheDataFolderIsPrivateFromTheStart) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "data";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const mode_t old_umask = ::umask(022);
    RunResult init = init_folder(dir);
    ASSERT_EQ(init.exit_code, 0) << init.err;
    {
        RealServer server(dir);
        auto c = server.administrator();
        c->xecute("S ^X(1)=1");  // the -wal file exists while a session holds the database
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            ++files;
            EXPECT_EQ(mode_of(entry.path()) & 077, 0u) << entry.path() << " mode " << std::oct << mode_of(entry.path());
        }
        EXPECT_GE(files, 4u) << "ORBISK.db, -wal and both keys";
    }
    ::umask(old_umask);

    // A database others may read (made so by hand, or by an older server) is not served.
    fs::permissions(DataFolder{dir}.namespace_file(), fs::perms::others_read, fs::perm_options::add);
    RunResult refused = run_program({ORBISK_SERVER_PROGRAM, "--data", dir.string(), "--port", "0"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("may be read by others than its owner"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("chmod 600"), std::string::npos) << refused.err;
}

// What another local user could change in the folder, or a link they planted, would decide where
// printouts and faxes go: the server refuses to start and names the command that mends it.
TEST(Hardening, AFolderOthersCouldRedirectIsRefusedAtStart) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "data";
    ASSERT_EQ(init_folder(dir).exit_code, 0);
    const fs::path elsewhere = tmp.path() / "elsewhere";
    fs::create_directory(elsewhere);
    struct Case {
        const char* what;
        std::function<void()> make, undo;
    };
    const auto perms = [](const fs::path& p, fs::perms m) { return [=] { fs::permissions(p, m); }; };
    const Case cases[] = {
        {"a folder others may write", perms(dir, fs::perms::all), perms(dir, fs::perms::owner_all)},
        {"spool/ others may write", [&] { fs::create_directory(dir / "spool"); fs::permissions(dir / "spool", fs::perms::all); },
         [&] { fs::remove(dir / "spool"); }},
        {"a printer's folder others may write",
         [&] { fs::create_directories(dir / "spool" / "HP1"); fs::permissions(dir / "spool" / "HP1", fs::perms::all); },
         [&] { fs::remove_all(dir / "spool"); }},
        {"fax/ a link out of the folder", [&] { fs::create_directory_symlink(elsewhere, dir / "fax"); },
         [&] { fs::remove(dir / "fax"); }},
        {"spool/ a link out of the folder", [&] { fs::create_directory_symlink(elsewhere, dir / "spool"); },
         [&] { fs::remove(dir / "spool"); }},
        {"printers.conf others may write",
         [&] { std::ofstream(dir / "printers.conf") << "HP1 = evil\n"; fs::permissions(dir / "printers.conf", fs::perms::all); },
         [&] { fs::remove(dir / "printers.conf"); }},
        // A link to what does not exist yet: the other user makes it once the server runs.
        {"printers.conf a link to a file not made yet",
         [&] { fs::create_symlink(elsewhere / "printers.conf", dir / "printers.conf"); },
         [&] { fs::remove(dir / "printers.conf"); }},
        {"fax/ a link through a link in the folder to a folder not made yet",
         [&] { fs::create_symlink(elsewhere / "fax", dir / "later"); fs::create_symlink("later", dir / "fax"); },
         [&] { fs::remove(dir / "fax"); fs::remove(dir / "later"); }},
    };
    // The command each refusal names.
    const std::string mends[] = {"chmod 700 " + dir.string(), "chmod 700 " + (dir / "spool").string(),
                                 "chmod 700 " + (dir / "spool" / "HP1").string(), "rm " + (dir / "fax").string(),
                                 "rm " + (dir / "spool").string(), "chmod 600 " + (dir / "printers.conf").string(),
                                 "rm " + (dir / "printers.conf").string(), "rm " + (dir / "fax").string()};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        c.make();
        RunResult r = run_program({ORBISK_SERVER_PROGRAM, "--data", dir.string(), "--port", "0"});
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(mends[i]), std::string::npos) << c.what << ": " << r.err;
        c.undo();
    }
    // A spool folder the server made, and a printer map of the owner's, are served.
    fs::create_directories(dir / "spool" / "HP1");
    std::ofstream(dir / "printers.conf") << "HP1 = office\n";
    fs::permissions(dir / "printers.conf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    RealServer server(dir);
    EXPECT_EQ(server.administrator()->xecute("S P0=1"), "1");
}

TEST(Hardening, OneDataFolderHasOneServer) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "data";
    ASSERT_EQ(init_folder(dir).exit_code, 0);
    RealServer first(dir);
    RunResult second = run_program({ORBISK_SERVER_PROGRAM, "--data", dir.string(), "--port", "0"});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.err, "orbisk-server: another orbisk-server is already serving " + dir.string() +
                              "; only one server may use a data folder\n");
    EXPECT_EQ(first.administrator()->xecute("S P0=1"), "1");
    EXPECT_EQ(first.stop(), 0);
    RealServer again(dir);  // the lock ends with the server
    EXPECT_EQ(again.administrator()->xecute("S P0=1"), "1");
}

// A folder the server's user cannot write or read is refused at start with one sentence. Run as
// root, the server runs as nobody, for whom the folder's modes count.
TEST(Hardening, AFolderTheServerCannotUseIsRefusedAtStart) {
    const bool root = ::geteuid() == 0;
    if (root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv to run the server as nobody";
    // nobody must reach the folder: as root it lies under /tmp, not under the test's own TMPDIR.
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string own_tmpdir = tmpdir ? tmpdir : "";
    if (root) ::setenv("TMPDIR", "/tmp", 1);
    TempDir tmp;
    if (root && tmpdir) ::setenv("TMPDIR", own_tmpdir.c_str(), 1);
    if (root && !tmpdir) ::unsetenv("TMPDIR");
    const fs::path dir = tmp.path() / "data";
    ASSERT_EQ(init_folder(dir).exit_code, 0);
    std::vector<std::string> as_user;
    if (root) {
        as_user = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    }
    auto serve = [&] {
        std::vector<std::string> argv = as_user;
        for (const char* a : {ORBISK_SERVER_PROGRAM, "--data", dir.c_str(), "--port", "0"}) argv.push_back(a);
        return run_program(argv);
    };
    struct Case {
        fs::perms mode;
        const char* says;
    };
    const Case cases[] = {
        {fs::perms::owner_read | fs::perms::owner_exec, "cannot write to the data folder"},
        {fs::perms::none, "cannot read the data folder"},
    };
    for (const Case& c : cases) {
        fs::permissions(dir, c.mode);
        RunResult r = serve();
        EXPECT_EQ(r.exit_code, 1) << c.says;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("filesystem error"), std::string::npos) << r.err;
    }
    fs::permissions(dir, fs::perms::owner_all);
}

// ---- connections that would hold a thread, memory or descriptors for ever

std::string header(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

class Limits : public ::testing::Test {
protected:
    TestServer server{nullptr, nullptr, [](ServerOptions& o) {
                          o.hello_time_limit = std::chrono::milliseconds(200);
                          o.frame_time_limit = std::chrono::milliseconds(200);
                          o.max_sessions = 4;
                      }};
};

TEST_F(Limits, ASilentOrHalfSentConnectionIsClosedAfterItsTime) {
    const std::string hello = wire::frame(wire::Hello{1, "ORBISK", ""});
    const std::string line = wire::frame(wire::Xecute{"S P0=1"});
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"nothing at all", "", "no Hello within"},
        {"half a Hello", hello.substr(0, 7), "no Hello within"},
        {"half a line after the Hello", hello + line.substr(0, line.size() - 1), "a frame not completed within"},
        {"a large frame before the Hello", header(512 * 1024) + "x", "exceeds the limit"},
    };
    for (const Case& c : cases) {
        RawExchange r = raw_exchange(server.port(), c.bytes, false);
        EXPECT_TRUE(r.closed_by_server) << c.what;
        EXPECT_NE(r.received.find(c.says), std::string::npos) << c.what << ": " << r.received;
    }
    // A session that said Hello may wait between calls as long as it likes.
    auto idle = std::make_unique<wire::Client>("127.0.0.1", server.port(), "ORBISK", "");
    auto admin = server.client();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NO_THROW(idle->xecute(R"(S FIRMA=1,FIL=0,PERSONAL="")"));
    EXPECT_EQ(admin->xecute("S P0=2"), "2");
}

TEST_F(Limits, AConnectionBeyondTheSessionLimitIsRefusedWithAnError) {
    std::vector<std::unique_ptr<wire::Client>> open;
    for (int i = 0; i < 4; ++i) open.push_back(server.client());
    try {
        server.client();
        FAIL() << "a fifth session was served";
    } catch (const CallError& e) {
        EXPECT_EQ(e.number(), wire::error::busy);
        EXPECT_NE(e.description().find("4 sessions"), std::string::npos) << e.description();
    }
    for (auto& c : open) EXPECT_EQ(c->xecute("S P0=3"), "3");
    open.pop_back();
    // The closed session's slot is free once its thread has ended.
    std::unique_ptr<wire::Client> next;
    for (int attempt = 0; attempt < 100 && !next; ++attempt) {
        try {
            next = server.client();
        } catch (const CallError& e) {
            ASSERT_EQ(e.number(), wire::error::busy);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_TRUE(next);
    EXPECT_EQ(next->xecute("S P0=4"), "4");
}

// 40,000 documents with long numbers: a list of about 12 MB.
void write_long_list(wire::Client& admin) {
    const std::string number(250, 'N');
    for (int first = 1; first <= 40000; first += 200) {
        std::string line = "S ";
        for (int i = first; i < first + 200; ++i) {
            const std::string id = std::to_string(i);
            line += "^MALVK(" + id + ")=\"1`0`" + number + id + "`67000`EXP`67000`70001`70001`99999`P`G`A`0`1`0`-12.25\",";
            line += "^MALVI(\"BNR\",1,0," + id + ")=" + id + ",";
        }
        line.pop_back();
        admin.xecute(line);
    }
}

// An administrator's connection with a small receive window, so that the server's buffers fill
// long before a long list ends; it reads only when told.
class SlowReader {
public:
    SlowReader(std::uint16_t port, const std::string& key) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int window = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
        peer_ = wire::Socket(fd);
        if (!std::holds_alternative<wire::Welcome>(call(wire::Hello{1, "ORBISK", key})))
            throw std::runtime_error("no Welcome");
    }
    wire::Message call(const wire::Message& request) {
        peer_.send_all(wire::frame(request));
        char buf[4096];
        for (;;) {
            if (auto payload = decoder_.next()) return wire::decode(*payload);
            const std::size_t n = peer_.receive(buf, sizeof buf, std::chrono::seconds(10));
            if (n == 0) throw std::runtime_error("closed");
            decoder_.feed(std::string_view(buf, n));
        }
    }
    // Asks for the search's rows in one stream and reads none of them.
    void stream_search() {
        call(wire::Xecute{"S FIL=0"});
        const auto handle = std::get<wire::HandleReply>(call(wire::ResultSetOpen{"MALVORIN.Kopf", "Suche"})).handle;
        peer_.send_all(wire::frame(wire::ResultSetStream{handle, {wire::Value::number("1")}, 0}));
    }
    // Takes up to n bytes; false once the server has closed the connection.
    bool take(std::size_t n) {
        char buf[4096];
        try {
            return peer_.receive(buf, std::min(n, sizeof buf), std::chrono::seconds(1)) > 0;
        } catch (const std::system_error& e) {
            return e.code() == std::errc::timed_out;
        }
    }

private:
    wire::Socket peer_;
    wire::FrameDecoder decoder_;
};

bool logged(const TestServer& server, const std::string& text) {
    for (const std::string& line : server.log())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// A peer that asks for a long list read whole and then stops reading would hold its session's
// thread, and the store's snapshot of the running query, for ever: the session ends once a part
// has not been taken for a frame's time.
TEST_F(Limits, AListReadWholeThatNobodyTakesEndsItsSession) {
    auto admin = server.client();
    write_long_list(*admin);
    SlowReader peer(server.port(), server.admin_key());
    peer.stream_search();
    for (int i = 0; i < 300 && !logged(server, "a reply not taken within 200 ms"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(logged(server, "a reply not taken within 200 ms"));
    EXPECT_EQ(admin->xecute("S ^X(1)=7,P0=^X(1)"), "7");  // the others go on writing
}

// A peer that takes a long list a few KB at a time, never stopping long enough for the frame's
// time, held the stream and its snapshot (and so the log's growth) for minutes: the whole reply
// has a time limit that grows only with the reply's size at the least rate.
TEST(ReplyTime, AStreamTakenTooSlowlyEndsItsSessionWhateverItsProgress) {
    TestServer server{nullptr, nullptr, [](ServerOptions& o) {
                          o.frame_time_limit = std::chrono::milliseconds(1000);
                          o.reply_time_limit = std::chrono::milliseconds(1000);
                          o.min_reply_rate = 1 << 20;
                      }};
    auto admin = server.client();
    write_long_list(*admin);
    SlowReader peer(server.port(), server.admin_key());
    peer.stream_search();
    // 4 KB every 50 ms: progress well within the frame's time, about 80 KB/s in all.
    const auto start = std::chrono::steady_clock::now();
    while (peer.take(4096) && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the session went on";
    EXPECT_TRUE(logged(server, "a reply not taken whole within")) << ::testing::PrintToString(server.log());
    EXPECT_EQ(admin->xecute("S ^X(1)=8,P0=^X(1)"), "8");
}

// One address may hold a few connections that have not logged in, each for a while; the
// sessions of other addresses and logged-in sessions are not affected.
TEST(BeforeTheLogin, OneAddressHoldsAFewConnectionsForAWhile) {
    TestServer server{nullptr, nullptr, [](ServerOptions& o) {
                          o.login_time_limit = std::chrono::milliseconds(1500);
                          o.max_unbound_per_address = 4;
                      }};
    auto logged_in = server.client();
    std::vector<std::unique_ptr<wire::Client>> waiting;
    for (int i = 0; i < 4; ++i)
        waiting.push_back(std::make_unique<wire::Client>("127.0.0.1", server.port(), "ORBISK", ""));
    try {
        wire::Client fifth("127.0.0.1", server.port(), "ORBISK", "");
        FAIL() << "a fifth connection without a login was served";
    } catch (const CallError& e) {
        EXPECT_EQ(e.number(), wire::error::busy);
        EXPECT_NE(e.description().find("have not logged in"), std::string::npos) << e.description();
    }
    EXPECT_EQ(logged_in->xecute("S P0=1"), "1");
    // Past the time to log in the waiting ones are closed, and the address may connect again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    for (auto& c : waiting) EXPECT_NE(error_of([&] { c->xecute(R"(S FIRMA=1,FIL=0,PERSONAL="")"); }), 0);
    std::unique_ptr<wire::Client> again;
    for (int attempt = 0; attempt < 100 && !again; ++attempt) {
        try {
            again = std::make_unique<wire::Client>("127.0.0.1", server.port(), "ORBISK", "");
        } catch (const CallError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_TRUE(again);
    EXPECT_NO_THROW(again->xecute(R"(S FIRMA=1,FIL=0,PERSONAL="")"));
    EXPECT_EQ(logged_in->xecute("S P0=2"), "2");  // a logged-in session has no such time
}

// Every closed session that never logged in wrote a line: one peer's probe wrote hundreds.
TEST(BeforeTheLogin, ClosedSessionsOfOneAddressWriteAFewLogLines) {
    TestServer server;
    for (int i = 0; i < 50; ++i) {
        RawExchange r = raw_exchange(server.port(), header(0), false);  // a frame of length 0
        EXPECT_TRUE(r.closed_by_server);
    }
    std::size_t lines = 0;
    for (const std::string& line : server.log())
        if (line.find("127.0.0.1") != std::string::npos) ++lines;
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 2u) << ::testing::PrintToString(server.log());
    // A logged-in session's faults are each logged.
    auto admin = server.client();
    EXPECT_NE(error_of([&] { admin->call(wire::Close{9999}); }), 0);
}

TEST(SessionHandles, ASessionHoldsABoundedNumberOfHandles) {
    TestServer server;
    auto c = server.client();
    std::int32_t refused = 0;
    std::size_t made = 0;
    for (; made <= objects::max_session_handles && refused == 0; ++made)
        refused = error_of([&] { c->call(wire::ClassObject{"QX.Windows"}); });
    EXPECT_EQ(refused, wire::error::limit);
    EXPECT_EQ(made, objects::max_session_handles + 1);
    EXPECT_EQ(c->xecute("S P0=5"), "5");  // the session goes on
    c->call(wire::Close{1});
    EXPECT_NO_THROW(c->call(wire::ClassObject{"QX.Windows"})) << "a closed handle makes room";
}

}  // namespace
}  // namespace orbisk::server::testing
