/*
 * Sends raw bytes that break the framing protocol to a test server. Each bad connection must be
 * closed with exactly one log line naming the peer's address, while a session that is already open
 * keeps its locals. The second test decodes what the peer received and checks that the fault comes
 * back as an Error frame after the Welcome.
 */
#include "TestServer.h"

#include <gtest/gtest.h>

namespace orbisk::server::testing {
namespace {

// A frame's length prefix: four bytes, most significant first, so 20 gives 00 00 00 14.
std::string header(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

// Bad input closes its own session with one log line; the server and other sessions go on.
TEST(MalformedInput, ClosesThatSessionOnly) {
    TestServer server;
    std::string hello = wire::frame(wire::Hello{1, "ORBISK", server.admin_key()});
    std::string line = wire::frame(wire::Xecute{"S P0=1"});
    // close_writing is set only for the two truncated cases, whose bytes end partway through a
    // frame.
    struct Case { const char* what; std::string bytes; bool close_writing; };
    const Case cases[] = {
        {"garbage", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", false},
        {"garbage after hello", hello + "\x01\x02\x03\x04\x05\x06\x07\x08", false},
        {"oversized frame", hello + header(64u * 1024 * 1024) + "xx", false},
        {"empty frame", hello + header(0), false},
        {"unknown message type", hello + header(1) + "\x7f", false},
        {"field past the end", hello + header(3) + std::string("\x02\x00\x00", 3), false},
        {"truncated frame", hello + line.substr(0, line.size() - 2), true},
        {"truncated header", hello + header(20).substr(0, 2), true},
    };
    auto bystander = server.client();
    bystander->xecute("S MINE=42");
    for (const Case& c : cases) {
        // The log size is taken before each case so that exactly one new line can be checked.
        std::size_t logged = server.log().size();
        RawExchange r = raw_exchange(server.port(), c.bytes, c.close_writing);
        EXPECT_TRUE(r.closed_by_server) << c.what;
        std::vector<std::string> log = server.log();
        ASSERT_EQ(log.size(), logged + 1) << c.what;
        EXPECT_NE(log.back().find("127.0.0.1:"), std::string::npos) << log.back();
        // The bystander's local MINE must still be 42 after every case, so no fault reaches its
        // session.
        EXPECT_EQ(bystander->xecute("S P0=MINE"), "42") << c.what;
    }
    EXPECT_EQ(server.client()->xecute("S P0=1"), "1");
}

TEST(MalformedInput, TheFaultIsToldToThePeerBeforeTheClose) {
    TestServer server;
    // A 5-byte frame whose first byte is 0x99, which the server answers with "unknown message
    // type".
    std::string bytes = wire::frame(wire::Hello{1, "ORBISK", server.admin_key()}) +
                        header(5) + std::string("\x99\x00\x00\x00\x00", 5);
    RawExchange r = raw_exchange(server.port(), bytes, false);
    wire::FrameDecoder d;
    d.feed(r.received);
    // Frames decode in the order sent, so the Welcome for the Hello must come before the fault's
    // Error.
    auto welcome = d.next();
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(std::holds_alternative<wire::Welcome>(wire::decode(*welcome)));
    auto fault = d.next();
    ASSERT_TRUE(fault);
    auto error = std::get<wire::Error>(wire::decode(*fault));
    EXPECT_EQ(error.number, wire::error::protocol);
    EXPECT_NE(error.description.find("unknown message type"), std::string::npos);
}

}  // namespace
}  // namespace orbisk::server::testing
