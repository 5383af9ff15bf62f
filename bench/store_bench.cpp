// Walking $ORDER over 100,000 siblings through the store, and reading them with their values
// by children(), against stepping the bare SQLite range scan of the same keys. Both run inside one read transaction,
// as a client call does.

#include "server/store/Key.h"
#include "server/store/Store.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using namespace orbisk::store;

constexpr int kSiblings = 100'000;

// One namespace file holding ^B(1..kSiblings), created once per run.
class Fixture {
public:
    Fixture() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/store-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        auto c = Connection::open(path());
        Transaction t(*c, true);
        for (int i = 1; i <= kSiblings; ++i) c->set("B", {std::to_string(i)}, "value " + std::to_string(i));
        t.commit();
    }
    ~Fixture() { std::filesystem::remove_all(dir_); }
    std::filesystem::path path() const { return dir_ / "ns.db"; }

private:
    std::filesystem::path dir_;
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void OrderWalk(benchmark::State& state) {
    auto c = Connection::open(fixture().path());
    const int direction = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Transaction t(*c, false);
        Subscripts subs{""};
        int n = 0;
        while (!(subs.back() = c->order("B", subs, direction)).empty()) ++n;
        t.commit();
        if (n != kSiblings) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * kSiblings);
}
BENCHMARK(OrderWalk)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);

// The same siblings with their values in one call.
void Children(benchmark::State& state) {
    auto c = Connection::open(fixture().path());
    for (auto _ : state) {
        Transaction t(*c, false);
        const std::size_t n = c->children("B", {}).size();
        t.commit();
        if (n != kSiblings) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * kSiblings);
}
BENCHMARK(Children)->Unit(benchmark::kMillisecond);

// One read-only client call: its read transaction and one node, for a connection any process may
// share (0) and for one of the server's own (1), whose transactions take no file locks.
void ReadCall(benchmark::State& state) {
    const auto users = state.range(0) ? Connection::Users::this_process : Connection::Users::any_process;
    auto c = Connection::open(fixture().path(), users);
    for (auto _ : state) {
        Transaction t(*c, false);
        benchmark::DoNotOptimize(c->get("B", {"50000"}));
        t.commit();
    }
}
BENCHMARK(ReadCall)->Arg(0)->Arg(1);

void BareRangeScan(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(fixture().path().c_str(), &db);
    sqlite3_stmt* scan = nullptr;
    const char* sql = state.range(0) > 0
        ? "SELECT key FROM globals WHERE key >= ?1 AND key < ?2 ORDER BY key"
        : "SELECT key FROM globals WHERE key >= ?1 AND key < ?2 ORDER BY key DESC";
    sqlite3_prepare_v2(db, sql, -1, &scan, nullptr);
    const std::string low = key::encode("B", {});
    const std::string high = low + key::kSubtreeEnd;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_blob(scan, 1, low.data(), static_cast<int>(low.size()), SQLITE_STATIC);
        sqlite3_bind_blob(scan, 2, high.data(), static_cast<int>(high.size()), SQLITE_STATIC);
        int n = 0;
        while (sqlite3_step(scan) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(scan, 0));
            benchmark::DoNotOptimize(sqlite3_column_bytes(scan, 0));
            ++n;
        }
        sqlite3_reset(scan);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (n != kSiblings) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * kSiblings);
    sqlite3_finalize(scan);
    sqlite3_close(db);
}
BENCHMARK(BareRangeScan)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
