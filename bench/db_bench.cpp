// The database client component's costs, each against its floor:
// - one Xecute of the year-field line against a bare TCP echo round trip of the same bytes
//   (goal: at most 3x);
// - a result set of 10,000 rows read to the end against the bare SQLite read of the same rows
//   (goal: at most 3x);
// - the returns program's document list (Suche) over 10,000 documents of one branch, read to the
//   end, against the bare SQLite read of the rows it must read: the branch's number index and the
//   headers (goal: at most 2x);
// - a relationship of 500 members walked with Next/GetAt, every property read: time and
//   round trips;
// - 50 sessions at once, each 1,000 mixed calls: no error, and the throughput.
#include "db/Factory.h"

#include "server/classes/Registry.h"
#include "server/objects/CallContext.h"
#include "server/objects/Class.h"
#include "server/objects/Values.h"
#include "server/store/Key.h"
#include "server/store/Store.h"
#include "server/testing/TestServer.h"
#include "wire/Client.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace orbisk;

const char* const year_line = "S P0=$P(^FA(0),\"`\",2) W P0";
constexpr int result_rows = 10000;
constexpr int suche_documents = 10000;
constexpr int walk_members = 500;

// Bench.Zeilen: query Alle gives a row for every ^BENCHZ(n) = text ` amount, written as it
// travels; AlleAlsVektor the same rows built as a vector of rows first.
// Bench.Kopf ^BENCHK(id) with relationship Positionen of Bench.Pos ^BENCHP(kopf, posnr).
void register_bench_classes(objects::ClassRegistry& registry) {
    objects::ClassDef rows;
    rows.name = "Bench.Zeilen";
    rows.query_rows("Alle", {"Nr", "Text", "Betrag"},
                    [](objects::CallContext& cx, const std::vector<std::string>&, wire::RowWriter& out) {
                        cx.store().scan("BENCHZ", {}, {}, {}, [&](const store::Subscripts& below, std::string_view node) {
                            if (below.size() != 1) return true;
                            const std::size_t grave = node.find('`');
                            out.row();
                            objects::put_key(out, below[0]);
                            out.text(node.substr(0, grave));
                            objects::put_key(out, grave == node.npos ? std::string_view() : node.substr(grave + 1));
                            return true;
                        });
                    });
    rows.query_def("AlleAlsVektor", {"Nr", "Text", "Betrag"}, [](objects::CallContext& cx, const std::vector<std::string>&) {
        const std::vector<store::Child> children = cx.store().children("BENCHZ", {});
        std::vector<objects::Row> out;
        out.reserve(children.size());
        for (const store::Child& c : children) {
            const std::string_view node = c.value ? std::string_view(*c.value) : std::string_view();
            const std::size_t grave = node.find('`');
            objects::Row& row = out.emplace_back();
            row.reserve(3);
            row.push_back(objects::key_value(c.subscript));
            row.push_back(wire::Value::text(std::string(node.substr(0, grave))));
            row.push_back(objects::key_value(grave == node.npos ? std::string_view() : node.substr(grave + 1)));
        }
        return out;
    });
    registry.add(std::move(rows));

    objects::ClassDef kopf;
    kopf.name = "Bench.Kopf";
    kopf.global = "BENCHK";
    kopf.property("Name", objects::Type::Text, {{}, 1}).relationship_def("Positionen", "Bench.Pos", "Posnr");
    registry.add(std::move(kopf));

    objects::ClassDef pos;
    pos.name = "Bench.Pos";
    pos.global = "BENCHP";
    pos.property("Posnr", objects::Type::Number, {{}, 1})
        .property("Text", objects::Type::Text, {{}, 2})
        .property("Menge", objects::Type::Number, {{}, 3})
        .property("Datum", objects::Type::Date, {{}, 4});
    registry.add(std::move(pos));
}

const objects::ClassRegistry& bench_classes() {
    static const objects::ClassRegistry registry = [] {
        objects::ClassRegistry r;
        classes::register_classes(r);
        register_bench_classes(r);
        return r;
    }();
    return registry;
}

// ^BENCHZ(1..10000) = "Zeile n`amount".
void write_rows(store::Connection& c) {
    for (int i = 1; i <= result_rows; ++i)
        c.set("BENCHZ", {std::to_string(i)}, "Zeile " + std::to_string(i) + "`" + std::to_string(i * 3) + ".25");
}

// Return documents 100001.. of company 1, branch 0, dated in 2025, with their number index.
void write_documents(store::Connection& c, const std::string& lnr) {
    for (int i = 1; i <= suche_documents; ++i) {
        const std::string id = std::to_string(100000 + i), datum = std::to_string(67206 + i % 365);
        c.set("MALVK", {id}, "1`0`" + id + "`" + datum + "`EXP`" + datum + "`" + lnr + "`" + lnr +
                                 "`99999`P`G`A`0`1`0`-" + std::to_string(i % 1000) + ".25");
        c.set("MALVI", {"BNR", "1", "0", id}, id);
    }
}

// The server with the bench data, kept for the whole run.
testing::TestServer& bench_server() {
    static testing::TestServer server(testing::TestServer::Options{nullptr, &bench_classes()});
    static bool filled = [] {
        auto c = store::Connection::open(server.data_dir() / "ORBISK.db");
        store::Transaction t(*c, true);
        write_rows(*c);
        write_documents(*c, c->order("B", {"1", "L", ""}, 1));
        c->set("BENCHK", {"1"}, "Kopf");
        for (int i = 1; i <= walk_members; ++i)
            c->set("BENCHP", {"1", std::to_string(i)},
                   std::to_string(i) + "`Position " + std::to_string(i) + "`" + std::to_string(i % 7) + "`67220");
        t.commit();
        return true;
    }();
    (void)filled;
    return server;
}

QString connect_string() { return QString::fromStdString(bench_server().connect_string()); }

// The bench classes are reached in an administrator session: a program session reaches objects
// only after a login, which is not what these figures measure.
db::Options admin() {
    db::Options o;
    o.admin_key = bench_server().admin_key();
    return o;
}

bool connect(db::Factory& f, benchmark::State& state) {
    if (f.Connect(connect_string())) return true;
    state.SkipWithError(f.last_error().toStdString().c_str());
    return false;
}

// Echoes what arrives on one connection, with TCP_NODELAY as the server has it.
class EchoServer {
public:
    EchoServer() {
        listener_ = wire::Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_.fd(), reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_.fd(), 1) != 0 ||
            ::getsockname(listener_.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            std::abort();
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            wire::Socket peer(::accept(listener_.fd(), nullptr, nullptr));
            wire::set_no_delay(peer.fd());
            char buf[4096];
            try {
                while (std::size_t n = peer.receive(buf, sizeof buf)) peer.send_all(std::string_view(buf, n));
            } catch (const std::exception&) {
            }
        });
    }
    ~EchoServer() { thread_.join(); }
    std::uint16_t port() const { return port_; }

private:
    wire::Socket listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

void BM_EchoRoundTrip(benchmark::State& state) {
    EchoServer echo;
    wire::Socket s = wire::Socket::connect("127.0.0.1", echo.port(), std::chrono::seconds(5));
    const std::string request = wire::frame(wire::Xecute{year_line});
    char buf[4096];
    for (auto _ : state) {
        s.send_all(request);
        for (std::size_t got = 0; got < request.size();) got += s.receive(buf, sizeof buf);
    }
}
BENCHMARK(BM_EchoRoundTrip);

// As dbcall does it: class object, Xecute, obj_close.
void BM_XecuteYearField(benchmark::State& state) {
    db::Factory f;
    if (!connect(f, state)) return;
    std::uint64_t start = f.round_trips();
    for (auto _ : state) {
        db::ServerObject windows = f.ClassObject("QX.Windows");
        db::Value year = windows.call("Xecute", {year_line});
        windows.sys_close();
        if (year.to_string() != "2025") state.SkipWithError("wrong answer");
    }
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(f.round_trips() - start),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_XecuteYearField);

// The same call through the bare wire client: what the component adds on top of the server.
void BM_XecuteYearFieldWireClient(benchmark::State& state) {
    wire::Client c("127.0.0.1", bench_server().port(), "ORBISK", "");
    for (auto _ : state)
        if (c.xecute(year_line) != "2025") state.SkipWithError("wrong answer");
}
BENCHMARK(BM_XecuteYearFieldWireClient);

enum class Reading { Batches, Whole };

// range(0): the rows of the first batch, or of each part of a result set read whole.
void read_10000_rows(benchmark::State& state, const char* query, Reading reading = Reading::Batches) {
    db::Options o = admin();
    (reading == Reading::Whole ? o.stream_rows : o.batch_rows) = static_cast<std::uint32_t>(state.range(0));
    db::Factory f(o);
    if (!connect(f, state)) return;
    std::uint64_t start = f.round_trips();
    double execute_s = 0;
    for (auto _ : state) {
        db::ResultSet rs = f.ResultSet("Bench.Zeilen", query);
        const auto t0 = std::chrono::steady_clock::now();
        if (reading == Reading::Whole) rs.execute_all();
        else rs.execute();
        execute_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        int n = 0;
        double sum = 0;
        while (rs.Next()) {
            ++n;
            sum += rs.GetData(3).to_double();
            benchmark::DoNotOptimize(rs.GetData(2).to_string());
        }
        rs.Close();
        if (n != result_rows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
    }
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(f.round_trips() - start),
                                                       benchmark::Counter::kAvgIterations);
    // The query run and its first batch: what the client waits before its first row.
    state.counters["execute_ms"] = benchmark::Counter(execute_s * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_ResultSet10000Rows(benchmark::State& state) { read_10000_rows(state, "Alle"); }
BENCHMARK(BM_ResultSet10000Rows)->Arg(0)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same read whole: the rows arrive in parts while the server still makes the rest.
void BM_ResultSet10000RowsWhole(benchmark::State& state) { read_10000_rows(state, "Alle", Reading::Whole); }
BENCHMARK(BM_ResultSet10000RowsWhole)->Arg(0)->Arg(250)->Arg(2500)->Unit(benchmark::kMillisecond);

// The query's rows built as vectors first: what the writer saves.
void BM_ResultSet10000RowsVector(benchmark::State& state) { read_10000_rows(state, "AlleAlsVektor"); }
BENCHMARK(BM_ResultSet10000RowsVector)->Arg(0)->Unit(benchmark::kMillisecond);

// The returns program's document list: Suche of MALVORIN.Kopf over the branch's 10,000 and more
// documents, every column of every row written into the list's cells as text. range(0) 0: a
// list filled for the first time, each cell a new text; 1: the list filled again (after every
// save), each cell written over the text it held.
void BM_Suche10000Documents(benchmark::State& state) {
    db::Factory f(admin());
    if (!connect(f, state)) return;
    f.ClassObject("QX.Windows").call("Xecute", {"S FIRMA=1,FIL=0"});
    const std::vector<db::Value> filter{db::Value("1"), db::Value(QString()), db::Value(QDate(2000, 1, 1)),
                                        db::Value(QDate(2099, 12, 31)), db::Value(QString()), db::Value(QString()),
                                        db::Value(QString()), db::Value(QString()), db::Value(QString())};
    const bool refill = state.range(0) != 0;
    std::vector<std::array<QString, 7>> cells;
    const std::uint64_t start = f.round_trips();
    std::size_t n = 0;
    double execute_s = 0;
    for (auto _ : state) {
        if (!refill) {
            state.PauseTiming();
            cells.clear();
            state.ResumeTiming();
        }
        db::ResultSet rs = f.ResultSet("MALVORIN.Kopf", "Suche");
        const auto t0 = std::chrono::steady_clock::now();
        rs.execute_all(filter);
        execute_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        n = 0;
        while (rs.Next()) {
            if (n == cells.size()) cells.emplace_back();
            for (int c = 1; c <= 7; ++c) rs.assign_to(c, cells[n][static_cast<std::size_t>(c - 1)]);
            benchmark::DoNotOptimize(cells[n]);
            ++n;
        }
        rs.Close();
        if (n < suche_documents) state.SkipWithError("too few rows");
    }
    state.counters["rows"] = static_cast<double>(n);
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(f.round_trips() - start),
                                                       benchmark::Counter::kAvgIterations);
    // The query up to its first part: the server reads and sorts the documents before it.
    state.counters["execute_ms"] = benchmark::Counter(execute_s * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Suche10000Documents)->ArgName("refill")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same rows in a file of their own, written by the store: a second connection to the server's
// database from outside the server would see the log without the server's index of it.
std::filesystem::path bare_copy() {
    static const std::filesystem::path file = [] {
        const std::filesystem::path f = bench_server().data_dir() / "bare.db";
        auto c = store::Connection::open(f);
        store::Transaction t(*c, true);
        write_rows(*c);
        write_documents(*c, "1");
        t.commit();
        return f;
    }();
    return file;
}

// The same rows straight from the SQLite file: the floor of any query over them.
void BM_BareSqliteRead10000Rows(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(bare_copy().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT key, value FROM globals WHERE key > ?1 AND key < ?2 ORDER BY key", -1, &stmt, nullptr);
    std::string low = store::key::encode("BENCHZ", {});
    std::string high = low + store::key::kSubtreeEnd;
    for (auto _ : state) {
        sqlite3_bind_blob(stmt, 1, low.data(), static_cast<int>(low.size()), SQLITE_STATIC);
        sqlite3_bind_blob(stmt, 2, high.data(), static_cast<int>(high.size()), SQLITE_STATIC);
        int n = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++n;
            std::string value(static_cast<const char*>(sqlite3_column_blob(stmt, 1)),
                              static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
            benchmark::DoNotOptimize(value);
        }
        sqlite3_reset(stmt);
        if (n != result_rows) state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_BareSqliteRead10000Rows)->Unit(benchmark::kMillisecond);

// The rows Suche must read, straight from the SQLite file: the branch's number index, then the
// headers from the first id to the last: the floor of BM_Suche10000Documents.
void BM_BareSqliteReadSucheRows(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(bare_copy().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT key, value FROM globals WHERE key >= ?1 AND key < ?2 ORDER BY key", -1, &stmt, nullptr);
    const std::string index = store::key::encode("MALVI", {"BNR", "1", "0"});
    const std::string index_end = index + store::key::kSubtreeEnd;
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<std::string> ids;
        sqlite3_bind_blob(stmt, 1, index.data(), static_cast<int>(index.size()), SQLITE_STATIC);
        sqlite3_bind_blob(stmt, 2, index_end.data(), static_cast<int>(index_end.size()), SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ids.emplace_back(static_cast<const char*>(sqlite3_column_blob(stmt, 1)),
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
        sqlite3_reset(stmt);
        rows = ids.size();
        if (ids.empty()) continue;
        const std::string first = store::key::encode("MALVK", {ids.front()});
        const std::string last = store::key::encode("MALVK", {ids.back()}) + store::key::kSubtreeEnd;
        sqlite3_bind_blob(stmt, 1, first.data(), static_cast<int>(first.size()), SQLITE_STATIC);
        sqlite3_bind_blob(stmt, 2, last.data(), static_cast<int>(last.size()), SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string value(static_cast<const char*>(sqlite3_column_blob(stmt, 1)),
                              static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
            benchmark::DoNotOptimize(value);
            ++rows;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (rows != 2 * suche_documents) state.SkipWithError("wrong row count");
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BareSqliteReadSucheRows)->Unit(benchmark::kMillisecond);

void BM_Relationship500Members(benchmark::State& state) {
    db::Factory f(admin());
    if (!connect(f, state)) return;
    std::uint64_t start = f.round_trips();
    for (auto _ : state) {
        db::ServerObject kopf = f.OpenId("Bench.Kopf", "1");
        db::Relationship positions = kopf.relationship("Positionen");
        int n = 0;
        QString key;
        for (positions.Next(key); !key.isEmpty(); positions.Next(key)) {
            db::ServerObject pos = positions.GetAt(key);
            for (const char* p : {"Posnr", "Text", "Menge", "Datum"}) benchmark::DoNotOptimize(pos.get(p));
            ++n;
        }
        kopf.sys_close();
        if (n != walk_members) state.SkipWithError("wrong member count");
    }
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(f.round_trips() - start),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Relationship500Members)->Unit(benchmark::kMillisecond);

// 50 sessions at once, each 1,000 calls: Xecute, OpenId, sys_close, and with
// argument 1 a change saved (each session its own position), which commits to disk. The
// sessions connect one after another (the server lets an address hold only a few connections
// that have not logged in yet) and start their calls together.
void BM_FiftySessions(benchmark::State& state) {
    constexpr int sessions = 50, calls = 1000;
    const bool saves = state.range(0) != 0;
    bench_server();
    std::atomic<int> failures{0};
    const auto fail = [&failures](const std::string& what) {
        if (failures++ == 0) std::fprintf(stderr, "%s\n", what.c_str());
    };
    for (auto _ : state) {
        std::mutex connecting;
        std::latch connected(sessions);
        std::vector<std::thread> threads;
        for (int s = 1; s <= sessions; ++s)
            threads.emplace_back([&, s] {
                db::Factory f(admin());
                bool ok;
                {
                    std::lock_guard one_at_a_time(connecting);
                    ok = f.Connect(connect_string());
                }
                if (!ok) fail(f.last_error().toStdString());
                connected.arrive_and_wait();
                if (!ok) return;
                try {
                    for (int i = 0; f.round_trips() < calls; ++i) {
                        const QString year = f.ClassObject("QX.Windows").call("Xecute", {year_line}).to_string();
                        if (year != "2025") fail("year " + year.toStdString());
                        db::ServerObject pos = f.OpenId("Bench.Pos", "1||" + QString::number(s));
                        if (pos.get("Text").to_string() != "Position " + QString::number(s)) fail("wrong position text");
                        if (saves) {
                            pos.set("Menge", i);
                            pos.sys_Save();
                        }
                        pos.sys_close();
                    }
                } catch (const db::Error& e) {
                    fail(std::to_string(e.number()) + " " + e.what());
                }
            });
        for (auto& t : threads) t.join();
    }
    if (failures) state.SkipWithError("calls failed");
    state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(sessions * calls) *
                                                           static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FiftySessions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
