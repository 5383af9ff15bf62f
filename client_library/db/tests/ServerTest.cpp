// The client component against the real server, started in the test process.

#include "db/Factory.h"

#include "server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orbisk::db {
namespace {

using namespace std::chrono_literals;
using orbisk::testing::TestServer;

// A program session, as the programs have it.
Options program() {
    Options o;
    // Bounds how long a failing Connect or call can hold a test: two seconds to connect, ten
    // seconds for each call.
    o.connect_timeout = 2000ms;
    o.call_timeout = 10000ms;
    return o;
}

// An administrator session, for lines that are not the programs'.
Options admin(const TestServer& server) {
    Options o = program();
    // The key comes from the running TestServer, so an administrator Options belongs to the server
    // instance it was taken from.
    o.admin_key = server.admin_key();
    return o;
}

QString connect_string(const TestServer& server) { return QString::fromStdString(server.connect_string()); }

// A port nobody listens on: bound once, then released.
std::uint16_t unused_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 in the zero-initialised address lets the kernel pick a free loopback port, and
    // getsockname reads back which one it chose.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // Once the descriptor is closed nothing listens on this port; the connect-string test uses it
    // as the unreachable case.
    return ntohs(addr.sin_port);
}

// Every test line goes through the class method Xecute of QX.Windows with the line as its only
// argument; the tests read as the answer what the line left in P0.
Value xecute(Factory& f, const char* line) { return f.ClassObject("QX.Windows").call("Xecute", {line}); }

TEST(Server, ConnectXecuteDisconnect) {
    TestServer server;
    Factory f(program());
    EXPECT_FALSE(f.IsConnected());
    ASSERT_TRUE(f.Connect(connect_string(server))) << f.last_error().toStdString();
    EXPECT_TRUE(f.IsConnected());
    EXPECT_EQ(xecute(f, "S P0=$P(^FA(0),\"`\",2) W P0").to_string(), "2025");
    f.Disconnect();
    EXPECT_FALSE(f.IsConnected());
    // After Disconnect a call throws Error rather than reconnecting on its own.
    EXPECT_THROW(xecute(f, "S P0=1"), Error);
}

TEST(Server, MalformedOrUnreachableConnectStringsAnswerFalse) {
    TestServer server;
    Factory f(program());
    std::string p = std::to_string(server.port());
    // Each string gets one thing wrong: no namespace, a colon instead of brackets, no cn_iptcp
    // prefix, a port nobody listens on, an unknown namespace.
    for (std::string bad : {"cn_iptcp:127.0.0.1[" + p + "]", "cn_iptcp:127.0.0.1:" + p + ":ORBISK",
                            "127.0.0.1[" + p + "]:ORBISK", "cn_iptcp:127.0.0.1[" + std::to_string(unused_port()) + "]:ORBISK",
                            "cn_iptcp:127.0.0.1[" + p + "]:NOSUCH"}) {
        EXPECT_FALSE(f.Connect(QString::fromStdString(bad))) << bad;
        EXPECT_FALSE(f.IsConnected()) << bad;
    }
    // A failed Connect leaves the Factory usable, so the well-formed string still connects
    // afterwards.
    EXPECT_TRUE(f.Connect(connect_string(server)));
}

TEST(Server, TextBytesAndServerErrorsPassUnchanged) {
    TestServer server;
    Factory f(admin(server));
    ASSERT_TRUE(f.Connect(connect_string(server)));
    // The value is built on the server side with $C, so the read checks that bytes above 127 reach
    // to_bytes unchanged.
    server.xecute("S ^ZT(1)=\"K|nig\"_$C(245,255,228)_\"`]\"");
    EXPECT_EQ(xecute(f, "S P0=^ZT(1)").to_bytes(), "K|nig\xf5\xff\xe4`]");
    try {
        // ^ZT(2) was never set, so the server reports an error, which the client raises as Error
        // carrying the server's number and text.
        xecute(f, "S P0=^ZT(2)");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_GT(e.number(), 0);
        EXPECT_TRUE(e.description().contains("UNDEFINED")) << e.description().toStdString();
    }
    // A server error does not drop the connection.
    EXPECT_TRUE(f.IsConnected());
}

TEST(Server, SessionStateLastsUntilTheConnectionCloses) {
    TestServer server;
    Factory f(admin(server));
    ASSERT_TRUE(f.Connect(connect_string(server)));
    // X is a local variable of the server session, not a global, so it lives only as long as that
    // session.
    xecute(f, "S X=5");
    EXPECT_EQ(xecute(f, "S P0=X").to_string(), "5");
    f.Disconnect();  // no goodbye: the socket just closes
    ASSERT_TRUE(f.Connect(connect_string(server)));
    // $G answers empty for an undefined X, which shows the reconnect began a fresh session.
    EXPECT_EQ(xecute(f, "S P0=$G(X)").to_string(), "");
}

TEST(Server, RestartedServerIsSeenByIsConnected) {
    TestServer server;
    Factory f(admin(server));
    ASSERT_TRUE(f.Connect(connect_string(server)));
    xecute(f, "S ^ZT(1)=42");
    // The unchanged count afterwards shows that IsConnected notices the restart without a round
    // trip to the server.
    std::uint64_t before = f.round_trips();
    server.restart();
    EXPECT_FALSE(f.IsConnected());
    EXPECT_EQ(f.round_trips(), before);
    ASSERT_TRUE(f.Connect(connect_string(server)));
    // The global survives the restart, read both through the reconnected client and on the server
    // side.
    EXPECT_EQ(xecute(f, "S P0=^ZT(1)").to_string(), "42");
    EXPECT_EQ(server.xecute("S P0=^ZT(1)"), "42");
}

TEST(Server, StoppedServerIsUnreachable) {
    TestServer server;
    server.stop();
    Factory f(program());
    // With nothing listening, Connect answers false instead of throwing.
    EXPECT_FALSE(f.Connect(connect_string(server)));
    server.start();
    EXPECT_TRUE(f.Connect(connect_string(server)));
}

}  // namespace
}  // namespace orbisk::db
