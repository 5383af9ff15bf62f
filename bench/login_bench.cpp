// Password guessing against a server with its real lookup delay (1 s) and password hashes:
// - header saves per second (an administrator session's KopfSpeich) and the time of a correct
//   login, alone and while 50 connections send wrong passwords (goal: the same, ratio near 1);
// - wrong guesses tested per second from 200 connections of one address (goal: near 1).
#include "BenchServer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace orbisk;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using bench::BenchServer;

wire::Message anmelden(const std::string& password) {
    return wire::ClassCall{"QX.ParPersEdv", "Anmelden", {{wire::Value::text("1||EXP")}, {wire::Value::text(password)}}};
}

wire::Message kopf_speich() {
    std::vector<wire::Argument> args;
    for (const char* a : {"1", "0", "", "NEU"}) args.push_back({wire::Value::text(a)});
    args.push_back({wire::Value::date(67000)});
    for (const char* a : {"1", "EXP", "", "0", "", "", "", "", "", ""}) args.push_back({wire::Value::text(a)});
    return wire::ClassCall{"MALVORIN.Kopf", "KopfSpeich", std::move(args)};
}

// Connections that send wrong passwords until stopped.
class Flood {
public:
    Flood(const BenchServer& s, int connections, const wire::Message& request) {
        for (int i = 0; i < connections; ++i)
            threads_.emplace_back([&s, request, this] {
                auto c = s.client(false);
                c->xecute("S FIRMA=1,FIL=0,PERSONAL=\"\"");
                while (!stop_) {
                    try {
                        c->call(request);
                        ++answered_;
                    } catch (const wire::CallError&) {
                        ++refused_;
                    }
                }
            });
    }
    ~Flood() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }
    int answered() const { return answered_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0}, refused_{0};
    std::vector<std::thread> threads_;
};

// Saves per second over a few seconds, and the time of one correct login.
std::pair<double, double> saves_and_login(const BenchServer& s) {
    auto admin = s.client(true);
    const wire::Message save = kopf_speich();
    int saves = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < 3s) {
        admin->call(save);
        ++saves;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto login_start = Clock::now();
    admin->call(anmelden("Retouren-Exp1"));
    const double login_ms = std::chrono::duration<double, std::milli>(Clock::now() - login_start).count();
    return {saves / seconds, login_ms};
}

void BM_SavesWhileWrongLogins(benchmark::State& state) {
    // Quiet: every refused guess would log a line. The guessing connections wait for no login:
    // the limit of such connections per address is set above them, to measure the guesses.
    BenchServer s(true, 256);
    for (auto _ : state) {
        const auto [alone, login_alone] = saves_and_login(s);
        std::pair<double, double> flooded;
        {
            Flood flood(s, 50, anmelden("falsch"));
            std::this_thread::sleep_for(500ms);
            flooded = saves_and_login(s);
        }
        state.counters["saves_per_s"] = alone;
        state.counters["saves_per_s_flooded"] = flooded.first;
        state.counters["ratio"] = flooded.first / alone;
        state.counters["login_ms"] = login_alone;
        state.counters["login_ms_flooded"] = flooded.second;
    }
}
BENCHMARK(BM_SavesWhileWrongLogins)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_GuessesFrom200Connections(benchmark::State& state) {
    // Quiet: every refused guess would log a line. The guessing connections wait for no login:
    // the limit of such connections per address is set above them, to measure the guesses.
    BenchServer s(true, 256);
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<int> tested{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 200; ++i)
            threads.emplace_back([&, i] {
                auto c = s.client(false);
                c->xecute("S FIRMA=1,FIL=0,PERSONAL=\"\"");
                const auto rs = std::get<wire::HandleReply>(c->call(wire::ResultSetOpen{"QX.ParPersEdv", "UserViaPasswort"})).handle;
                for (int g = 0; !stop; ++g) {
                    try {
                        c->call(wire::ResultSetExecute{rs,
                                                       {wire::Value::text("Guess-" + std::to_string(i) + "-" + std::to_string(g)),
                                                        wire::Value::text("1"), wire::Value::text("")},
                                                       0});
                        ++tested;
                    } catch (const wire::CallError&) {
                        std::this_thread::sleep_for(10ms);  // refused at once: the limit was reached
                    }
                }
            });
        const auto start = Clock::now();
        std::this_thread::sleep_for(20s);
        const int count = tested;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        stop = true;
        for (std::thread& t : threads) t.join();
        state.counters["guesses_per_s"] = count / seconds;
    }
}
BENCHMARK(BM_GuessesFrom200Connections)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
