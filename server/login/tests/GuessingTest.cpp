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
    explicit OtherAddress(std::uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socket_ = wire::Socket(fd);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
        sockaddr_in server = local;
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        server.sin_port = htons(port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)
            throw std::runtime_error("cannot connect from 127.0.0.2");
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
    GuessingTest() : ClockedServerTest(std::chrono::milliseconds(1000)) {}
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
