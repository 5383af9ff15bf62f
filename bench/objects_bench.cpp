// A result set built as a list of rows, of 5,000 and of 10,000 rows, read to the end over the
// wire (an administrator session, batches of the server's default size and of 1,000), against
// reading the same rows from the global store by $ORDER and by children(), and against the bare
// SQLite range scan of their nodes (goal: wire at most 2x SQLite, and 10,000 rows at most 2.2x
// the time of 5,000: the cost of a row does not grow with the rows before it).
#include "server/DataFolder.h"
#include "server/Server.h"
#include "server/classes/Registry.h"
#include "server/objects/CallContext.h"
#include "server/store/Key.h"
#include "server/store/Store.h"
#include "wire/Client.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace orbisk;
namespace fs = std::filesystem;

constexpr const char* global = "BENCHROWS";  // ^BENCHROWS(count, n) = "Artikel n`n`1250115", n = 1..count
constexpr int row_counts[] = {5000, 10000};

// A row made in place: the values are not copied out of a list of them.
objects::Row row_of(std::string_view nr, std::string_view value) {
    const auto bar = value.find('`');
    objects::Row row;
    row.reserve(3);
    row.push_back(wire::Value::number(std::string(nr)));
    row.push_back(wire::Value::text(std::string(value.substr(0, bar))));
    row.push_back(wire::Value::text(std::string(value.substr(bar + 1))));
    return row;
}

// Child by child: $ORDER, then the child's value.
std::vector<objects::Row> read_rows_by_order(store::Connection& store, const std::string& count) {
    std::vector<objects::Row> rows;
    store::Subscripts subs{count, ""};
    while (!(subs[1] = store.order(global, subs, 1)).empty())
        rows.push_back(row_of(subs[1], store.get(global, subs).value_or("")));
    return rows;
}

// The children with their values in one range scan, as the query reads them: each row made
// from its child as the scan passes it.
std::vector<objects::Row> read_rows(store::Connection& store, const std::string& count) {
    std::vector<objects::Row> rows;
    store.each_child(global, {count}, [&](std::string_view nr, std::optional<std::string_view> value) {
        rows.push_back(row_of(nr, value.value_or("")));
        return true;
    });
    return rows;
}

// The same through the list of children.
std::vector<objects::Row> read_rows_listed(store::Connection& store, const std::string& count) {
    std::vector<objects::Row> rows;
    for (const store::Child& c : store.children(global, {count}))
        rows.push_back(row_of(c.subscript, c.value.value_or("")));
    return rows;
}

struct BenchServer {
    fs::path dir;
    objects::ClassRegistry classes;
    std::unique_ptr<server::Server> server;
    std::string key;  // a program session reaches a query only after a login

    BenchServer() {
        std::string pattern = (fs::temp_directory_path() / "orbisk-objects-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        server::init_data_folder(dir / "data", server::InitOptions{false, 10});
        {
            auto store = store::Connection::open(server::DataFolder{dir / "data"}.namespace_file());
            store::Transaction t(*store, true);
            for (int count : row_counts)
                for (int i = 1; i <= count; ++i)
                    store->set(global, {std::to_string(count), std::to_string(i)},
                               "Artikel " + std::to_string(i) + "`" + std::to_string(i) + "`1250115");
            t.commit();
        }
        key = server::read_key_file(server::DataFolder{dir / "data"}.admin_key_file());
        classes::register_classes(classes);
        objects::ClassDef bench;
        bench.name = "Bench.Zeilen";
        bench.query_def("Alle", {"Nr", "Bez", "Rest"},
                        [](objects::CallContext& cx, const std::vector<std::string>& args) {
                            return read_rows(cx.store(), args.at(0));
                        });
        classes.add(std::move(bench));
        server::ServerOptions options;
        options.data_dir = dir / "data";
        options.port = 0;
        options.classes = &classes;
        server = std::make_unique<server::Server>(options);
        server->start();
    }
    ~BenchServer() {
        server->stop();
        fs::remove_all(dir);
    }
    fs::path namespace_file() const { return server::DataFolder{dir / "data"}.namespace_file(); }
};

BenchServer& bench_server() {
    static BenchServer s;
    return s;
}

// range(0): the rows; range(1): the batch (0: the server's default).
void BM_ResultSetOverWire(benchmark::State& state) {
    wire::Client client("127.0.0.1", bench_server().server->port(), "ORBISK", bench_server().key);
    const auto count = state.range(0);
    const auto batch = static_cast<std::uint32_t>(state.range(1));
    std::int64_t rows = 0;
    for (auto _ : state) {
        const wire::Handle rs =
            std::get<wire::HandleReply>(client.call(wire::ResultSetOpen{"Bench.Zeilen", "Alle"})).handle;
        auto reply = std::get<wire::Rows>(
            client.call(wire::ResultSetExecute{rs, {wire::Value::text(std::to_string(count))}, batch}));
        rows += static_cast<std::int64_t>(reply.rows.size());
        while (!reply.end) {
            reply = std::get<wire::Rows>(client.call(wire::ResultSetNext{rs, batch}));
            rows += static_cast<std::int64_t>(reply.rows.size());
        }
        client.call(wire::Close{rs});
    }
    if (rows != count * static_cast<std::int64_t>(state.iterations())) state.SkipWithError("rows lost");
}
BENCHMARK(BM_ResultSetOverWire)->ArgsProduct({{5000, 10000}, {0, 1000}})->Unit(benchmark::kMillisecond);

void BM_StoreRead(benchmark::State& state, std::vector<objects::Row> (*read)(store::Connection&, const std::string&)) {
    auto store = store::Connection::open(bench_server().namespace_file());
    const std::string count = std::to_string(state.range(0));
    for (auto _ : state) {
        store::Transaction t(*store, false);
        auto rows = read(*store, count);
        if (rows.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(rows);
        t.commit();
    }
}
BENCHMARK_CAPTURE(BM_StoreRead, OrderWalk, read_rows_by_order)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StoreRead, Children, read_rows_listed)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StoreRead, EachChild, read_rows)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The floor: the same rows' nodes straight from the SQLite file.
void BM_BareSqliteScan(benchmark::State& state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(bench_server().namespace_file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(db, "SELECT key, value FROM globals WHERE key >= ?1 AND key < ?2 ORDER BY key", -1,
                       &scan, nullptr);
    const std::string from = store::key::encode(global, {std::to_string(state.range(0))});
    const std::string to = from + store::key::kSubtreeEnd;
    for (auto _ : state) {
        sqlite3_bind_blob(scan, 1, from.data(), static_cast<int>(from.size()), SQLITE_STATIC);
        sqlite3_bind_blob(scan, 2, to.data(), static_cast<int>(to.size()), SQLITE_STATIC);
        std::vector<std::pair<std::string, std::string>> rows;
        while (sqlite3_step(scan) == SQLITE_ROW)
            rows.emplace_back(
                std::string(static_cast<const char*>(sqlite3_column_blob(scan, 0)), sqlite3_column_bytes(scan, 0)),
                std::string(static_cast<const char*>(sqlite3_column_blob(scan, 1)), sqlite3_column_bytes(scan, 1)));
        sqlite3_reset(scan);
        if (rows.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(scan);
    sqlite3_close(db);
}
BENCHMARK(BM_BareSqliteScan)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
