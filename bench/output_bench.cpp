// Printing a supplier sub-document of 200 positions on a server printer (drucken of the existing
// sub-document, the PDF written into the spool) against loading the same document as the returns
// program does (KopfLoad, posanz, and its 200 positions through GetInfo and QX.XW Liste).
#include "server/testing/TestServer.h"
#include "wire/Client.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace orbisk;
using wire::Argument;
using wire::Value;

Argument ref(std::string s) { return {Value::text(std::move(s)), true}; }
Argument val(std::string s) { return {Value::text(std::move(s)), false}; }

// Built once through fixture() and shared by both benchmarks: id and belnr name the document its
// constructor creates.
struct Fixture {
    testing::TestServer server;
    std::unique_ptr<wire::Client> c;
    std::string id, belnr;

    // Every call goes to MALVORIN.Kopf; std::get throws if the reply is not a CallReply.
    std::string call(const char* method, std::vector<Argument> args) {
        return std::get<wire::CallReply>(c->call(wire::ClassCall{"MALVORIN.Kopf", method, std::move(args)}))
            .answer.bytes;
    }

    Fixture() {
        c = std::make_unique<wire::Client>("127.0.0.1", server.port(), "ORBISK", "");
        // FIRMA and FIL are set with PERSONAL empty before Anmelden, and PERSONAL becomes EXP only
        // after it.
        c->xecute(R"(S FIRMA=1,FIL=1,PERSONAL="")");
        c->call(wire::ClassCall{"QX.ParPersEdv", "Anmelden", {{Value::text("1||EXP")}, {Value::text("Retouren-Exp1")}}});
        c->xecute(R"(S FIRMA=1,FIL=1,PERSONAL="EXP")");
        const std::string answer =
            call("KopfSpeich", {ref("1"), ref("1"), ref(""), val("NEU"), {Value::date(67000), false}, val("1"),
                                val("EXP"), val("01.06.24"), val("70001"), val("70001"), val("99999"), val("P"),
                                val("G"), ref("A"), ref("")});
        // The answer is split at its bars: id is the text before the first, belnr the text between
        // the first and the last, e.g. "42|7001|x" gives id "42" and belnr "7001".
        id = answer.substr(0, answer.find('|'));
        belnr = answer.substr(answer.find('|') + 1, answer.rfind('|') - answer.find('|') - 1);
        // Positions 1 to 200 are written straight into ^MALVP under id, each a record node plus a
        // BEZ1 description node.
        for (int p = 1; p <= 200; ++p) {
            const std::string n = std::to_string(p);
            server.xecute("S ^MALVP(" + id + "," + n + ")=\"1`" + n +
                          "``100001```1`1`1`1`1`ST`ST`ST`ST`-2`-2`-2`-2`0`0`000001`5`A\"");
            server.xecute("S ^MALVP(" + id + "," + n + ",\"BEZ1\")=\"Bohrmaschine " + n + "\"");
        }
        // The first print, with existing false, runs at setup; construction aborts unless it
        // answers "1", so the timed reprints find a document that print has accepted.
        if (drucken(false) != "1") std::abort();
    }

    // existing is sent as a boolean reference argument and also turns the argument after it into
    // "1" instead of empty.
    std::string drucken(bool existing) {
        return call("drucken", {ref("1"), ref("1"), val(belnr), ref("LASER1"), ref("EXP"), ref("1"), ref("L"),
                                {Value::boolean(false), true}, {Value::boolean(existing), true},
                                ref(existing ? "1" : ""), {Value::date(67010), false}, ref("")});
    }

    // Returns the number of rows read over all batches, counting the first batch from
    // ResultSetExecute and every ResultSetNext until end.
    std::size_t load() {
        std::vector<Argument> args{ref(id)};
        // id plus thirteen empty reference arguments, fourteen in all.
        for (int i = 1; i < 14; ++i) args.push_back({Value::empty(), true});
        call("KopfLoad", args);
        call("posanz", {ref(id)});
        // GetInfo's answer is the argument handed to the QX.XW Liste query below.
        const std::string handle = call("GetInfo", {ref("1"), ref("1"), ref(id), ref("")});
        auto rs = std::get<wire::HandleReply>(c->call(wire::ResultSetOpen{"QX.XW", "Liste"})).handle;
        auto rows = std::get<wire::Rows>(c->call(wire::ResultSetExecute{rs, {Value::text(handle)}, 0}));
        std::size_t n = rows.rows.size();
        while (!rows.end) {
            rows = std::get<wire::Rows>(c->call(wire::ResultSetNext{rs, 0}));
            n += rows.rows.size();
        }
        c->call(wire::Close{rs});
        return n;
    }
};

// A function-local static, so the server, login and 200 positions are made once per process, on
// first use.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LoadDocument200(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.load());
}
BENCHMARK(BM_LoadDocument200)->Unit(benchmark::kMillisecond);

// The reprint, with a load of the same document after each (not timed) as its floor: x_load is
// the print's time over the load's in the same run.
void BM_PrintSubDocument200(benchmark::State& state) {
    Fixture& f = fixture();
    using clock = std::chrono::steady_clock;
    // Both sums are wall seconds over all iterations, taken by hand with steady_clock.
    double print_s = 0, load_s = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        if (f.drucken(true) != "1") state.SkipWithError("drucken refused");
        print_s += std::chrono::duration<double>(clock::now() - t0).count();
        // The load runs with timing paused, so the reported time is the print alone; its own
        // duration feeds only the counters.
        state.PauseTiming();
        const auto t1 = clock::now();
        benchmark::DoNotOptimize(f.load());
        load_s += std::chrono::duration<double>(clock::now() - t1).count();
        state.ResumeTiming();
    }
    // kAvgIterations divides the summed load time by the iteration count, giving milliseconds per
    // load.
    state.counters["load_ms"] = benchmark::Counter(load_s * 1e3, benchmark::Counter::kAvgIterations);
    // For example 0.3 s of printing over 0.1 s of loading gives 3; a zero load time gives 0
    // instead of a division by zero.
    state.counters["x_load"] = load_s > 0 ? print_s / load_s : 0;
}
BENCHMARK(BM_PrintSubDocument200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
