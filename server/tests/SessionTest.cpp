/*
 * Tests administrator sessions over the wire protocol against a TestServer with the server's own
 * routines and classes. They cover answers taken from P0, locals that live per connection,
 * rollback of a failed line, and writes seen by other sessions. Restarts, refusal of wrong keys
 * and namespaces, and the order of messages a session accepts are tested too. Raw byte exchanges
 * check that after a refusal or an out-of-order message the server closes the connection and runs
 * nothing that followed.
 */
#include "TestServer.h"

#include <gtest/gtest.h>

namespace orbisk::server::testing {
namespace {

using wire::CallError;

class SessionTest : public ::testing::Test {
protected:
    TestServer server;
};

TEST_F(SessionTest, AnswersP0AndKillsItBeforeEachLine) {
    auto c = server.client();
    EXPECT_EQ(c->welcome().kind, wire::SessionKind::Administrator);
    EXPECT_EQ(c->xecute("S P0=1"), "1");
    // A line that does not set P0 answers empty, so P0 from the previous line was killed before
    // this one ran.
    EXPECT_EQ(c->xecute("S Y=2"), "");
    EXPECT_EQ(c->xecute("S P0=$P(^FA(0),$C(96),2)"), "2025");
}

TEST_F(SessionTest, LocalsPersistBetweenCallsButNotAcrossConnections) {
    auto first = server.client();
    auto second = server.client();
    first->xecute("S X=5");
    second->xecute("S X=6");
    EXPECT_EQ(first->xecute("S P0=X"), "5");
    EXPECT_EQ(second->xecute("S P0=X"), "6");
    // Dropping the first client ends its session. A new connection starts without locals, so $G(X)
    // gives empty.
    first.reset();
    EXPECT_EQ(server.client()->xecute("S P0=$G(X)"), "");
}

TEST_F(SessionTest, AnErrorEndsTheCallAndUndoesItsWritesButNotTheSession) {
    auto c = server.client();
    c->xecute("S ^X(1)=\"a\"");
    try {
        // The line writes two nodes and then fails on an undefined variable, and both writes are
        // undone with it.
        c->xecute("S ^X(1)=\"b\",^X(2)=\"c\",P0=NOSUCH");
        FAIL() << "no error";
    } catch (const CallError& e) {
        EXPECT_GT(e.number(), 0);
        EXPECT_NE(e.description().find("UNDEFINED"), std::string::npos) << e.description();
    }
    // ^X(1) is back to "a" and ^X(2) does not exist, so "a" joined with $D 0 gives "a0".
    EXPECT_EQ(c->xecute("S P0=^X(1)_$D(^X(2))"), "a0");
    // Seen the same way by another session: nothing of the failed line was committed.
    EXPECT_EQ(server.client()->xecute("S P0=^X(1)"), "a");
}

TEST_F(SessionTest, WritesAreCommittedForOtherSessions) {
    auto writer = server.client();
    auto reader = server.client();
    // The value holds bytes above 0x7F, and the reader sees it at once and byte for byte.
    writer->xecute("S ^X(1)=\"M}LLER \xf5\xff\"");
    EXPECT_EQ(reader->xecute("S P0=^X(1)"), "M}LLER \xf5\xff");
}

TEST_F(SessionTest, ARestartEndsSessionsKeepsDataAndThePort) {
    auto before = server.client();
    before->xecute("S ^KEEP=1,X=1");
    std::uint16_t port = server.port();
    // restart stops and starts the same Server object, which keeps the port chosen on the first
    // start.
    server.restart();
    EXPECT_EQ(server.port(), port);
    // The old session ended with the stop, so its client sees a lost connection and closes itself.
    EXPECT_THROW(before->xecute("S P0=X"), CallError);
    EXPECT_FALSE(before->is_open());
    // ^KEEP survived (1) and the local X did not ($D 0), giving "10".
    EXPECT_EQ(server.client()->xecute("S P0=^KEEP_$D(X)"), "10");
}

// Without a key the session is a program session (ObjectsWireTest); a key must be the right one.
TEST_F(SessionTest, HelloIsRefusedWithoutTheRightKey) {
    std::string key = server.admin_key();
    std::string one_off = key;
    // Flips the last character between 0 and 1, so the key differs from the right one in exactly
    // one place.
    one_off.back() = one_off.back() == '0' ? '1' : '0';
    struct Case { const char* what; std::string name_space, key; std::int32_t want; };
    // A prefix and a key with an appended line end are both refused, so the key must match
    // exactly, with no trimming. An unknown namespace has its own error.
    const Case cases[] = {
        {"one digit off", "ORBISK", one_off, wire::error::refused},
        {"a prefix", "ORBISK", key.substr(0, 10), wire::error::refused},
        {"key with a line end", "ORBISK", key + "\n", wire::error::refused},
        {"unknown namespace", "USER", key, wire::error::no_namespace},
    };
    for (const Case& c : cases) {
        try {
            wire::Client client("127.0.0.1", server.port(), c.name_space, c.key);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const CallError& e) {
            EXPECT_EQ(e.number(), c.want) << c.what;
        }
    }
    // The namespace name is not case-sensitive.
    EXPECT_NO_THROW(wire::Client("127.0.0.1", server.port(), "orbisk", key));
}

TEST_F(SessionTest, ARefusedSessionRunsNothingEvenWhenLinesFollowAtOnce) {
    // Both frames go out in one send, so the Xecute reaches the server before it has answered the
    // Hello.
    std::string bytes = wire::frame(wire::Hello{1, "ORBISK", "wrong"}) +
                        wire::frame(wire::Xecute{"S ^RAN=1"});
    RawExchange r = raw_exchange(server.port(), bytes, false);
    EXPECT_TRUE(r.closed_by_server);
    wire::FrameDecoder d;
    d.feed(r.received);
    auto reply = wire::decode(*d.next());
    EXPECT_EQ(std::get<wire::Error>(reply).number, wire::error::refused);
    // Only the refusal came back before the server closed the connection.
    EXPECT_FALSE(d.next()) << "the line after the refused hello was answered";
    EXPECT_EQ(server.client()->xecute("S P0=$D(^RAN)"), "0");
}

TEST_F(SessionTest, ProtocolOrderIsEnforced) {
    struct Case { const char* what; std::string bytes; std::int32_t want; };
    // In the second-hello case the first Hello is answered with a Welcome before the second is
    // refused.
    const Case cases[] = {
        {"line before hello", wire::frame(wire::Xecute{"S ^RAN=1"}), wire::error::unexpected},
        {"reply sent as request", wire::frame(wire::Done{}), wire::error::unexpected},
        {"wrong version", wire::frame(wire::Hello{2, "ORBISK", server.admin_key()}),
         wire::error::version},
        {"second hello",
         wire::frame(wire::Hello{1, "ORBISK", server.admin_key()}) +
             wire::frame(wire::Hello{1, "ORBISK", server.admin_key()}),
         wire::error::unexpected},
    };
    for (const Case& c : cases) {
        RawExchange r = raw_exchange(server.port(), c.bytes, false);
        EXPECT_TRUE(r.closed_by_server) << c.what;
        wire::FrameDecoder d;
        d.feed(r.received);
        std::optional<wire::Message> last;
        while (auto p = d.next()) last = wire::decode(*p);
        ASSERT_TRUE(last) << c.what;
        EXPECT_EQ(std::get<wire::Error>(*last).number, c.want) << c.what;
    }
    EXPECT_EQ(server.client()->xecute("S P0=$D(^RAN)"), "0");
}

TEST_F(SessionTest, AFailedObjectOperationEndsTheCallNotTheSession) {
    auto c = server.client();
    c->xecute("S X=1");
    try {
        c->call(wire::OpenId{"QX.Nichts", "0"});
        FAIL() << "OpenId answered";
    } catch (const CallError& e) {
        EXPECT_EQ(e.number(), wire::error::unknown_class);
    }
    // X is still set, so the failed OpenId ended only its call and left the session with its
    // locals.
    EXPECT_EQ(c->xecute("S P0=X"), "1");
}

}  // namespace
}  // namespace orbisk::server::testing
