// What a hostile peer or a careless start-up must not do to the server: overflow its stack, hold
// its threads and memory, find its database readable, or serve one data folder twice.

#include "TestServer.h"

#include "server/mumps/Ast.h"
#include "number/Errors.h"
#include "server/objects/ObjectSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// A peer that asks for a long list read whole and then stops reading would hold its session's
// thread, and the store's snapshot of the running query, for ever: the session ends once a part
// has not been taken for a frame's time.
TEST_F(Limits, AListReadWholeThatNobodyTakesEndsItsSession) {
    auto admin = server.client();
    // 40,000 documents with long numbers: a list of about 12 MB.
    const std::string number(250, 'N');
    for (int first = 1; first <= 40000; first += 200) {
        std::string line = "S ";
        for (int i = first; i < first + 200; ++i) {
            const std::string id = std::to_string(i);
            line += "^MALVK(" + id + ")=\"1`0`" + number + id + "`67000`EXP`67000`70001`70001`99999`P`G`A`0`1`0`-12.25\",";
            line += "^MALVI(\"BNR\",1,0," + id + ")=" + id + ",";
        }
        line.pop_back();
        admin->xecute(line);
    }

    // A small receive window, so that the server's buffers fill long before the list ends.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int window = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    wire::Socket peer(fd);
    wire::FrameDecoder decoder;
    const auto call = [&](const wire::Message& request) {
        peer.send_all(wire::frame(request));
        char buf[4096];
        for (;;) {
            if (auto payload = decoder.next()) return wire::decode(*payload);
            const std::size_t n = peer.receive(buf, sizeof buf, std::chrono::seconds(10));
            if (n == 0) throw std::runtime_error("closed");
            decoder.feed(std::string_view(buf, n));
        }
    };
    ASSERT_TRUE(std::holds_alternative<wire::Welcome>(call(wire::Hello{1, "ORBISK", server.admin_key()})));
    call(wire::Xecute{"S FIL=0"});
    const auto handle = std::get<wire::HandleReply>(call(wire::ResultSetOpen{"MALVORIN.Kopf", "Suche"})).handle;
    peer.send_all(wire::frame(wire::ResultSetStream{handle, {wire::Value::number("1")}, 0}));

    const auto closed = [&] {
        for (const std::string& line : server.log())
            if (line.find("a reply not taken within 200 ms") != std::string::npos) return true;
        return false;
    };
    for (int i = 0; i < 300 && !closed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(closed());
    EXPECT_EQ(admin->xecute("S ^X(1)=7,P0=^X(1)"), "7");  // the others go on writing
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
