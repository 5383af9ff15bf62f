// One Xecute round trip through an administrator session, against a bare TCP echo round trip
// of the same bytes on loopback (goal: at most 3x); and 50 sessions at once, each 1,000 mixed
// SET/GET calls (no error; the throughput).
#include "BenchServer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace orbisk;

// A server over a fresh data folder, kept for the whole run.
using bench::BenchServer;

BenchServer& bench_server() {
    // Fifty sessions of one address connect at once, each before its Hello is answered.
    static BenchServer s(false, 64);
    return s;
}

// Echoes whatever arrives, one connection at a time, with TCP_NODELAY like the server.
class EchoServer {
public:
    EchoServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            std::abort();
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            wire::set_no_delay(fd);
            char buf[4096];
            for (;;) {
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0 || ::send(fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
            }
            ::close(fd);
        });
    }
    ~EchoServer() {
        thread_.join();
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

const std::string line = "S P0=^X(1)";

// One request out, the same bytes back.
void echo_round_trip(wire::Socket& s, const std::string& request, std::string& reply) {
    s.send_all(request);
    std::size_t got = 0;
    while (got < reply.size()) {
        std::size_t n = s.receive(reply.data() + got, reply.size() - got);
        if (n == 0) std::abort();
        got += n;
    }
}

void BM_EchoRoundTrip(benchmark::State& state) {
    EchoServer echo;
    wire::Socket s = wire::Socket::connect("127.0.0.1", echo.port(), std::chrono::seconds(5));
    std::string request = wire::frame(wire::Xecute{line});
    std::string reply(request.size(), '\0');
    for (auto _ : state) echo_round_trip(s, request, reply);
}
BENCHMARK(BM_EchoRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_XecuteRoundTrip(benchmark::State& state) {
    auto client = bench_server().client();
    client->xecute("S ^X(1)=\"ORBISK`2025\"");
    for (auto _ : state) benchmark::DoNotOptimize(client->xecute(line));
}
BENCHMARK(BM_XecuteRoundTrip)->Unit(benchmark::kMicrosecond);

// Both round trips taken in turn, so that a busy machine weighs on both alike; "ratio" is the
// figure with the goal of at most 3.
void BM_XecuteOverEcho(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    EchoServer echo;
    wire::Socket s = wire::Socket::connect("127.0.0.1", echo.port(), std::chrono::seconds(5));
    std::string request = wire::frame(wire::Xecute{line});
    std::string reply(request.size(), '\0');
    auto client = bench_server().client();
    client->xecute("S ^X(1)=\"ORBISK`2025\"");
    clock::duration echo_time{}, xecute_time{};
    for (auto _ : state) {
        auto t0 = clock::now();
        echo_round_trip(s, request, reply);
        auto t1 = clock::now();
        benchmark::DoNotOptimize(client->xecute(line));
        auto t2 = clock::now();
        echo_time += t1 - t0;
        xecute_time += t2 - t1;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["echo_us"] = std::chrono::duration<double, std::micro>(echo_time).count() / n;
    state.counters["xecute_us"] = std::chrono::duration<double, std::micro>(xecute_time).count() / n;
    state.counters["ratio"] = static_cast<double>(xecute_time.count()) /
                              static_cast<double>(echo_time.count());
}
BENCHMARK(BM_XecuteOverEcho)->Unit(benchmark::kMicrosecond);

void BM_FiftySessionsMixedCalls(benchmark::State& state) {
    constexpr int sessions = 50, calls = 1000;
    std::atomic<int> errors{0};
    std::int64_t total = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int s = 0; s < sessions; ++s) {
            threads.emplace_back([s, &errors] {
                try {
                    auto client = bench_server().client();
                    std::string mine = "^BENCH(" + std::to_string(s) + ",";
                    for (int i = 0; i < calls; ++i) {
                        std::string node = mine + std::to_string(i / 2 % 100) + ")";
                        if (i % 2 == 0) {
                            client->xecute("S " + node + "=" + std::to_string(i) + ",P0=1");
                        } else if (client->xecute("S P0=" + node) != std::to_string(i - 1)) {
                            ++errors;
                        }
                    }
                } catch (const std::exception& e) {
                    if (errors++ == 0) std::fprintf(stderr, "session %d: %s\n", s, e.what());
                }
            });
        }
        for (auto& t : threads) t.join();
        total += sessions * calls;
    }
    if (errors > 0) state.SkipWithError("calls failed or read wrong values");
    state.counters["calls"] = static_cast<double>(total);
    state.counters["calls_per_s"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FiftySessionsMixedCalls)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
