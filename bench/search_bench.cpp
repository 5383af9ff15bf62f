// The searches at two sizes of the demo data, each timed against one Xecute round trip over TCP
// on the same server (an administrator session): the ratio must not grow with the article count.
//   BM_Xecute/<articles>         S P0=1
//   BM_ArticleFirstPage/<n>      D GETARF^QXCLSU("SCHRAUBE 42",...): the first four hits
//   BM_SupplierSearch/<n>        KkrSuche for "MUELLER HOLZ": open, execute (every row), close
// The counter "ratio" of the two searches is their time over BM_Xecute's at the same size.
#include "server/DataFolder.h"
#include "server/Server.h"
#include "wire/Client.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

using namespace orbisk;
namespace fs = std::filesystem;

// A server over a demo data folder of the given size, kept for the whole run.
struct BenchServer {
    fs::path dir;
    std::unique_ptr<server::Server> server;
    std::unique_ptr<wire::Client> client;

    explicit BenchServer(int size) {
        std::string pattern = (fs::temp_directory_path() / "orbisk-search-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        server::init_data_folder(dir / "data", server::InitOptions{true, size, true});
        server::ServerOptions options;
        options.data_dir = dir / "data";
        options.port = 0;
        server = std::make_unique<server::Server>(options);
        server->start();
        client = std::make_unique<wire::Client>(
            "127.0.0.1", server->port(), "ORBISK",
            server::read_key_file(server::DataFolder{dir / "data"}.admin_key_file()));
        client->xecute(R"(S FIRMA=1,FIL=0,PERSONAL="ADM")");
    }
    ~BenchServer() {
        client.reset();
        server->stop();
        fs::remove_all(dir);
    }
};

// Stopped by main before the program's statics go: a server's stop uses the spool's.
std::map<int, std::unique_ptr<BenchServer>>& servers() {
    static std::map<int, std::unique_ptr<BenchServer>> all;
    return all;
}

BenchServer& bench_server(int size) {
    auto& s = servers()[size];
    if (!s) s = std::make_unique<BenchServer>(size);
    return *s;
}

// Seconds per Xecute round trip at each size, measured by BM_Xecute.
std::map<int, double>& xecute_seconds() {
    static std::map<int, double> seconds;
    return seconds;
}

template <class F>
double timed(benchmark::State& state, F&& body) {
    auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        body();
        ++n;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (n ? n : 1);
}

// The ratio to an Xecute round trip at the same size: measured here when BM_Xecute did not run
// before, so that each benchmark alone gives its figure and its floor.
void report_ratio(benchmark::State& state, wire::Client& c, double seconds) {
    double& xecute = xecute_seconds()[static_cast<int>(state.range(0))];
    if (xecute == 0) {
        constexpr int trips = 1000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < trips; ++i) benchmark::DoNotOptimize(c.xecute("S P0=1"));
        xecute = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / trips;
    }
    state.counters["ratio"] = seconds / xecute;
}

void BM_Xecute(benchmark::State& state) {
    wire::Client& c = *bench_server(static_cast<int>(state.range(0))).client;
    xecute_seconds()[static_cast<int>(state.range(0))] = timed(state, [&] {
        benchmark::DoNotOptimize(c.xecute("S P0=1"));
    });
}

void BM_ArticleFirstPage(benchmark::State& state) {
    wire::Client& c = *bench_server(static_cast<int>(state.range(0))).client;
    if (c.xecute(R"(D GETARF^QXCLSU("SCHRAUBE 42","","","","","",""))").empty())
        state.SkipWithError("no hits");
    report_ratio(state, c, timed(state, [&] {
        benchmark::DoNotOptimize(c.xecute(R"(D GETARF^QXCLSU("SCHRAUBE 42","","","","","",""))"));
    }));
}

void BM_SupplierSearch(benchmark::State& state) {
    wire::Client& c = *bench_server(static_cast<int>(state.range(0))).client;
    std::size_t rows = 0;
    report_ratio(state, c, timed(state, [&] {
        auto handle = std::get<wire::HandleReply>(c.call(wire::ResultSetOpen{"QX.Windows", "KkrSuche"})).handle;
        auto reply = c.call(wire::ResultSetExecute{
            handle, {wire::Value::text("1"), wire::Value::text("L"), wire::Value::text("MUELLER HOLZ"),
                     wire::Value::text("")}, 0});
        rows = std::get<wire::Rows>(reply).rows.size();
        c.call(wire::Close{handle});
    }));
    state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_Xecute)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArticleFirstPage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SupplierSearch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    servers().clear();
    return 0;
}
