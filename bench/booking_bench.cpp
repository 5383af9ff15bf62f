// The booking job LK^QXUSLVA over 10,000 unbooked records of one branch (started by a Selvan
// user's session with the program's line, timed until its result node says "OK"), against
// writing the same 10,000 records with their booked mark in one transaction of the store, in the
// same run (booking_ms, floor_ms, ratio) and alone. Counters: records booked per run.

#include "server/store/Store.h"
#include "server/testing/TestServer.h"
#include "wire/Client.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace orbisk;

constexpr int records = 10000;

std::string record(int i, bool booked) {
    return "100001`" + std::to_string(i % 12 + 1) + "`" + std::to_string(1260301 + i % 30) + (booked ? "`1`" : "`0`") +
           "Teil " + std::to_string(i) + "```Grund`10`1`1.5`1.2`ST`4711`" + (booked ? "9" : "") + "`0`4711`67000";
}

// Every record of company 1 unbooked again, in one transaction.
void write_records(store::Connection& store, bool booked) {
    store::Transaction t(store, true);
    for (int i = 1; i <= records; ++i) store.set("SELV", {"1", "1", std::to_string(i)}, record(i, booked));
    t.commit();
}

struct Fixture {
    testing::TestServer server;
    std::unique_ptr<store::Connection> store = store::Connection::open(server.data_dir() / "ORBISK.db");

    Fixture() { server.xecute("K ^SELV(1,1)"); }

    std::unique_ptr<wire::Client> selvan_user() {
        auto c = std::make_unique<wire::Client>("127.0.0.1", server.port(), "ORBISK", "");
        c->xecute(R"(S FIRMA=1,FIL=0,PERSONAL="4711")");
        c->xecute("D ^%XTT");
        c->call(wire::ClassCall{"QX.ParPersEdv", "Anmelden",
                                {{wire::Value::text("1||4711"), true}, {wire::Value::text("Selvan-4711"), true}}});
        return c;
    }
};

// The booking and, in the same run, its floor: ratio = booking / floor.
void BM_BookingJob10000(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Fixture f;
    auto user = f.selvan_user();
    std::string result;
    double booking_s = 0, floor_s = 0;
    for (auto _ : state) {
        // Each after the same untimed write of the unbooked records, so that both find the store alike.
        state.PauseTiming();
        write_records(*f.store, false);
        const Clock::time_point f0 = Clock::now();
        write_records(*f.store, true);
        floor_s += std::chrono::duration<double>(Clock::now() - f0).count();
        write_records(*f.store, false);
        state.ResumeTiming();
        const Clock::time_point t0 = Clock::now();
        user->xecute(R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"4711|Bench","LASER1"))");
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            result = f.server.xecute(R"(S P0=$G(^SELV(1,"R")))");
        } while (result.rfind("OK", 0) != 0 && result.rfind("ERR", 0) != 0);
        const Clock::time_point t1 = Clock::now();
        if (result.rfind("OK`", 0) != 0 || result == "OK`") state.SkipWithError(result.c_str());
        booking_s += std::chrono::duration<double>(t1 - t0).count();
    }
    state.counters["records"] = records;
    state.counters["booking_ms"] = benchmark::Counter(booking_s * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["floor_ms"] = benchmark::Counter(floor_s * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_s > 0 ? booking_s / floor_s : 0;
}
BENCHMARK(BM_BookingJob10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WriteTheSameRecordsInOneTransaction(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) write_records(*f.store, true);
    state.counters["records"] = records;
}
BENCHMARK(BM_WriteTheSameRecordsInOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
