// Password guessing across connections, and logins that never wait for the write lock: over TCP
// against the test server, on the server's clock (no real waits).

#include "Program.h"

#include "server/DataFolder.h"
#include "server/login/Clock.h"
#include "server/login/Throttle.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace orbisk::login {
namespace {

using namespace std::chrono_literals;

// A program session from another local address (127.0.0.2): the server tells peers apart by
// their address.
class OtherAddress {
public:
    explicit OtherAddress(std::uint16_t port, const char* address = "127.0.0.2") {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socket_ = wire::Socket(fd);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &local.sin_addr);
        sockaddr_in server = local;
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        server.sin_port = htons(port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)
            throw std::runtime_error(std::string("cannot connect from ") + address);
        call(wire::Hello{wire::protocol_version, "ORBISK", ""});
    }
    wire::Message call(const wire::Message& request) {
        socket_.send_all(wire::frame(request));
        char buf[65536];
        for (;;) {
            if (auto payload = decoder_.next()) return wire::decode(*payload);
            const std::size_t n = socket_.receive(buf, sizeof buf, 10s);
            if (n == 0) throw std::runtime_error("connection closed");
            decoder_.feed(std::string_view(buf, n));
        }
    }

private:
    wire::Socket socket_;
    wire::FrameDecoder decoder_;
};

class GuessingTest : public ClockedServerTest {
protected:
    // Many connections of one address at once, more than it may hold before a login by default.
    GuessingTest() : ClockedServerTest(std::chrono::milliseconds(1000), 256) {}
};

TEST_F(GuessingTest, ManyConnectionsOfOneAddressGuessAboutOnceASecond) {
    constexpr int connections = 200, guesses_each = 3;
    const auto start = clock.now();
    std::atomic<int> tested{0}, refused{0}, other{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i)
        threads.emplace_back([&, i] {
            Program p(server);
            p.connect_lines("1", "");
            for (int g = 0; g < guesses_each; ++g) {
                try {
                    EXPECT_EQ(p.user_via_passwort("Rate-" + std::to_string(i) + "-" + std::to_string(g), "1"), "");
                    ++tested;
                } catch (const CallError& e) {
                    ++(e.number() == protect ? refused : other);
                }
            }
        });
    for (std::thread& t : threads) t.join();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start).count();
    EXPECT_EQ(other, 0);
    // A few at once, then one a second, however many connections ask.
    EXPECT_LE(tested, Throttle::burst + seconds + 1) << seconds << " s";
    EXPECT_GE(tested, Throttle::burst);

    // The address is in the log, once each time it begins to wait, not once per guess.
    int lines = 0;
    for (const std::string& line : server.log())
        if (line.find("127.0.0.1") != std::string::npos && line.find("limited") != std::string::npos) ++lines;
    EXPECT_GE(lines, 1);
    EXPECT_LT(lines, connections * guesses_each / 10);

    // Meanwhile a correct login from another address does not wait.
    {
        Program flood(server);
        flood.connect_lines("1", "");
        for (int i = 0; i < 40; ++i) flood.error_of(wire::ClassCall{"QX.ParPersEdv", "Anmelden", {{Value::text("1||EXP")}, {Value::text("x")}}});
    }
    const auto before = clock.now();
    OtherAddress other_address(server.port());
    other_address.call(wire::Xecute{setup_line("1", "0", "")});
    const auto reply = std::get<wire::CallReply>(other_address.call(
        wire::ClassCall{"QX.ParPersEdv", "Anmelden", {{Value::text("1||EXP")}, {Value::text(expert_password)}}}));
    EXPECT_EQ(reply.answer.bytes.size(), 32u);
    EXPECT_EQ(clock.now(), before);
}

// 200 addresses guessing put the overall limit 40 s ahead. A correct password from an address
// that made no guess does not wait for it; an address that failed lately still does.
TEST_F(GuessingTest, ACorrectLoginDoesNotWaitBehindTheGuessesOfOtherAddresses) {
    const auto now = clock.now();
    for (int a = 0; a < 200; ++a) {
        const std::string address = "10.0." + std::to_string(a / 100) + "." + std::to_string(a % 100);
        for (int i = 0; i < Throttle::burst - 1; ++i) {
            ASSERT_TRUE(throttle->address_turn(address, now, 1000ms, {}));
            if (throttle->failed_recently(address, now)) throttle->overall_turn(now, 1000ms, {});
            throttle->failed(address, now);
        }
    }
    const auto before = clock.now();
    OtherAddress clean(server.port(), "127.0.0.3");
    clean.call(wire::Xecute{setup_line("1", "0", "")});
    const auto reply = std::get<wire::CallReply>(clean.call(
        wire::ClassCall{"QX.ParPersEdv", "Anmelden", {{Value::text("1||EXP")}, {Value::text(expert_password)}}}));
    EXPECT_EQ(reply.answer.bytes.size(), 32u);
    EXPECT_EQ(clock.now(), before);

    OtherAddress guesser(server.port(), "127.0.0.4");
    guesser.call(wire::Xecute{setup_line("1", "0", "")});
    const auto wrong = std::get<wire::CallReply>(guesser.call(
        wire::ClassCall{"QX.ParPersEdv", "Anmelden", {{Value::text("1||EXP")}, {Value::text("falsch")}}}));
    EXPECT_EQ(wrong.answer.bytes, "");
    const auto waiting = clock.now();
    const auto late = std::get<wire::CallReply>(guesser.call(
        wire::ClassCall{"QX.ParPersEdv", "Anmelden", {{Value::text("1||EXP")}, {Value::text(expert_password)}}}));
    EXPECT_EQ(late.answer.bytes.size(), 32u);
    EXPECT_GE(clock.now() - waiting, 20s);
}

// Whether a user code exists is asked by opening its record: before a login that is an attempt
// too, limited as a password test is.
TEST_F(GuessingTest, UserCodesProbedBeforeTheLoginTakeTurns) {
    const auto start = clock.now();
    Program p(server);
    p.connect_lines("1", "");
    constexpr int probes = 12;
    for (int i = 0; i < probes; ++i)
        EXPECT_EQ(p.error_of(wire::OpenId{"QX.ParPersEdv", "1||X" + std::to_string(i)}), wire::error::no_object) << i;
    EXPECT_GE(clock.now() - start, std::chrono::seconds(probes - Throttle::burst));
    // The user's own record, and the login, are not held up by the failures of others.
    OtherAddress other(server.port());
    other.call(wire::Xecute{setup_line("1", "0", "")});
    const auto before = clock.now();
    EXPECT_TRUE(std::holds_alternative<wire::ObjectReply>(other.call(wire::OpenId{"QX.ParPersEdv", "1||EXP"})));
    EXPECT_EQ(clock.now(), before);
}

// The password check holds no write transaction: a wrong login is answered while another
// connection holds the write lock, and a correct one completes once it is free.
TEST_F(GuessingTest, ALoginDoesNotWaitForTheWriteLockToCheckThePassword) {
    auto writer = store::Connection::open(server::DataFolder{server.data_dir()}.namespace_file());
    writer->begin(true);
    writer->set("TEST", {"held"}, "1");
    {
        wire::Client c("127.0.0.1", server.port(), "ORBISK", "", wire::Client::Options{5000ms, 5000ms});
        c.xecute(setup_line("1", "0", ""));
        const auto reply = std::get<wire::CallReply>(
            c.call(wire::ClassCall{"QX.ParPersEdv", "Anmelden", {{Value::text("1||EXP")}, {Value::text("falsch")}}}));
        EXPECT_EQ(reply.answer.bytes, "");
    }
    writer->commit();
    Program p(server);
    EXPECT_FALSE(p.login("1", expert_password).empty());
}

}  // namespace
}  // namespace orbisk::login
