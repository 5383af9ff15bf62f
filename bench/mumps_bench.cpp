// The interpreter's share of a client call: parsing a typical line, running it on
// locals, and the decimal arithmetic underneath.

#include "server/mumps/Interpreter.h"
#include "number/Number.h"
#include "server/store/Store.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using namespace orbisk;

// The line is only parsed here, never executed, so the routine and the global it names need not
// exist.
constexpr const char* client_line =
    R"(S P0=$$ASCIANSI^%UML($P($G(^B(FIRMA,"L",4711,1)),%,2)) W:$F($ZV,"MSM") P0)";

void parse_client_line(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(mumps::parse(client_line));
}
BENCHMARK(parse_client_line);

void run_line_on_locals(benchmark::State& state) {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is set and not empty, otherwise /tmp; mkdtemp replaces the
    // trailing XXXXXX inside pattern's own buffer, and any failure aborts.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mumps-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    const std::filesystem::path dir = pattern;
    {
        // Store, registry and session live in this inner block so they are destroyed before
        // remove_all deletes the directory holding ns.db.
        auto store = store::Connection::open(dir / "ns.db");
        mumps::RoutineRegistry routines;
        mumps::Session session(*store, routines);
        // Untimed setup: X has four fields split by $C(96), held in %, so $P(X,%,3) is "c"; N
        // starts at 0.
        mumps::execute(R"(S X="a`b`c`d",%=$C(96),N=0)", session);
        // Parsed once, so the loop times execution alone; N rises by one per run, e.g. at N=3 $J
        // gives "4.50" and P0 becomes "c4.50".
        const mumps::Line line = mumps::parse(R"(S P0=$P(X,%,3)_$J(N*1.5,0,2),N=N+1)");
        for (auto _ : state) mumps::execute(line, session);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(run_line_on_locals);

void decimal_arithmetic(benchmark::State& state) {
    // The loop times multiply, divide, add and to_string on values parsed once outside it.
    const mumps::Number a = mumps::Number::parse("12345.678"), b = mumps::Number::parse("3.3");
    for (auto _ : state) benchmark::DoNotOptimize((a * b / b + a).to_string());
}
BENCHMARK(decimal_arithmetic);

}  // namespace

BENCHMARK_MAIN();
