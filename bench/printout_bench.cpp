// The printout of a stock correction of 10,000 records (spool::write_pdf, 200 pages), against
// its floor: the same lines' text, formatted as the printout formats it, written to a file.
// Counters: lines.

#include "server/classes/Spool.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace orbisk;
using classes::spool::Printout;

// The record count used both to build the printout and as the lines counter.
constexpr int lines = 10000;

Printout correction() {
    Printout p;
    // The literal is split after \xdf because a following "e" would otherwise be read as another
    // hex digit of the escape.
    p.company = {"Tavelund Handels GmbH", "Hafenstra\xdf" "e 1", "20457 Hamburg"};
    p.heading = "Lagerkorrektur 6";
    p.head_text = "Selvanore der Filiale 0";
    p.details = {"gebucht 01.03.2026 4711 auf Laser Einkauf"};
    p.line_head = "Nr";
    // Each line carries the same value, 10.875, so printed_total sums 10,000 equal amounts.
    for (int i = 1; i <= lines; ++i)
        p.lines.push_back({std::to_string(i), "100001", "Teil " + std::to_string(i), "1,50 ST",
                           mumps::Number::parse("10.875")});
    return p;
}

std::filesystem::path file(const char* name) {
    // The process id in the name keeps concurrent runs from writing the same file.
    return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()) + ".pdf");
}

void BM_CorrectionPrintout10000(benchmark::State& state) {
    const Printout p = correction();
    const std::filesystem::path out = file("printout-bench");
    // Every iteration rewrites the same path; the file is removed once, after the loop.
    for (auto _ : state) classes::spool::write_pdf(p, out);
    std::filesystem::remove(out);
    state.counters["lines"] = lines;
}
BENCHMARK(BM_CorrectionPrintout10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TheSameTextToAFile(benchmark::State& state) {
    const Printout p = correction();
    const std::filesystem::path out = file("printout-floor");
    for (auto _ : state) {
        // trunc empties the file on each open, so every iteration writes one whole document.
        std::ofstream f(out, std::ios::binary | std::ios::trunc);
        for (const Printout::Line& l : p.lines)
            f << l.pos << ' ' << l.article << ' ' << l.text << ' ' << l.quantity << ' '
              << classes::spool::money(l.value) << '\n';
        // The total is formatted by the same money function as each line's value.
        f << classes::spool::money(classes::spool::printed_total(p)) << '\n';
    }
    std::filesystem::remove(out);
    state.counters["lines"] = lines;
}
BENCHMARK(BM_TheSameTextToAFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
