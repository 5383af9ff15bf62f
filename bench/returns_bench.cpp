// The main window against a test server holding 10,000 more documents of company 1, branch 0:
//   BM_ListeFilter      "Filter": the query read and the list filled
//   BM_ErgebnisLesen    the same query read alone (the ratio of the two is the list's cost)
//   BM_EinzelOeffnen    "Einzel": a document opened by its number (round trips per open)
//   BM_KopfSpeichern    "Speichern" of a loaded header, with the list refill that follows it,
//                       and without (round trips per save)
// and, at the scale a chain reaches, 100,000 documents in one branch:
//   BM_ListeFilter100000    "Filter" over the year that holds them all, and what the list holds:
//                           its rows after one fill, its rows and the cells kept after a refill
//   BM_SucheSpeicher100000  the server's memory while it answers Suche over them: the peak
//                           above what the process held before, and what the result set keeps

#include "WindowBenchMain.h"
#include "ReturnsFixture.h"

#include "FilterSatz.h"
#include "cacheapi.h"
#include "platform/Process.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

using namespace orbisk;

namespace {

struct Umgebung {
    explicit Umgebung(int dokumente)
    {
        platform::set_end_process_hook([](int) {});
        // Headers 100001.. with the numbers 100001.., dated in 2025.
        const QString lnr = h.m(QStringLiteral("S P0=$O(^B(1,\"L\",\"\"))"));
        for (int i = 1; i <= dokumente;) {
            QStringList sets;
            for (int k = 0; k < 50 && i <= dokumente; ++k, ++i) {
                const QString id = QString::number(100000 + i);
                const int datum = 67206 + i % 365;  // 1 January 2025 onwards
                sets << QStringLiteral("^MALVK(%1)=\"1`0`%1`%2`EXP`%2`%3`%3`99999`P`G`A`0`1`0`-%4\"")
                            .arg(id).arg(datum).arg(lnr).arg(i % 1000 + 0.25)
                     << QStringLiteral("^MALVI(\"BNR\",1,0,%1)=%1").arg(id);
            }
            h.m(QStringLiteral("S ") + sets.join(QLatin1Char(',')));
        }
        fenster = &h.load(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));
        fenster->Timer1->set_enabled(false);
        fenster->Timer1_Timer();
    }
    returns::testing::ReturnsHarness h;
    returns::FMStart* fenster = nullptr;
};

std::unique_ptr<Umgebung> u;
int u_dokumente = 0;

// One set of documents at a time: the client library holds one connection.
Umgebung& umgebung(int dokumente = 10000)
{
    if (!u || u_dokumente != dokumente) {
        u.reset();
        u = std::make_unique<Umgebung>(dokumente);
        u_dokumente = dokumente;
    }
    return *u;
}

// Bytes the process's allocator hands out now.
double heap_bytes()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

db::ResultSet suche_jahr_2025()
{
    db::ResultSet rs = cacheapi::cache_factory().ResultSet(QStringLiteral("MALVORIN.Kopf"), QStringLiteral("Suche"));
    rs.execute({db::Value(QStringLiteral("1")), db::Value(QString()), db::Value(QDate(2025, 1, 1)),
                db::Value(QDate(2025, 12, 31)), db::Value(QString()), db::Value(QString()), db::Value(QString()),
                db::Value(QString()), db::Value(QString())});
    return rs;
}

void BM_ListeFilter(benchmark::State& state)
{
    returns::FMStart& w = *umgebung().fenster;
    for (auto _ : state)
        w.BUFilter_Click();
    state.counters["rows"] = w.LIBeleg->row_count();
}
BENCHMARK(BM_ListeFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ErgebnisLesen(benchmark::State& state)
{
    umgebung();
    int rows = 0;
    for (auto _ : state) {
        cacheapi::db_open();
        db::ResultSet rs = cacheapi::cache_factory().ResultSet(QStringLiteral("MALVORIN.Kopf"), QStringLiteral("Suche"));
        rs.execute_all({db::Value(QStringLiteral("1")), db::Value(QString()), db::Value(QDate(2000, 1, 1)),
                    db::Value(QDate(2099, 12, 31)), db::Value(QString()), db::Value(QString()), db::Value(QString()),
                    db::Value(QString()), db::Value(QString())});
        rows = 0;
        while (rs.Next()) {
            for (int c = 1; c <= 7; ++c)
                benchmark::DoNotOptimize(rs.GetData(c).to_string());
            ++rows;
        }
        cacheapi::obj_close(rs);
        cacheapi::db_release(false);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ErgebnisLesen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EinzelOeffnen(benchmark::State& state)
{
    returns::FMStart& w = *umgebung().fenster;
    cacheapi::Client& c = cacheapi::client();
    std::uint64_t trips = 0;
    for (auto _ : state) {
        w.TXTSuBelnr->setText(QStringLiteral("105000"));
        const std::uint64_t vorher = c.round_trips();
        w.BUEinzel_Click();
        trips = c.round_trips() - vorher;
    }
    state.counters["round_trips"] = double(trips);
}
BENCHMARK(BM_EinzelOeffnen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KopfSpeichern(benchmark::State& state)
{
    returns::FMStart& w = *umgebung().fenster;
    cacheapi::Client& c = cacheapi::client();
    // Without a saved filter the refill after the save reads nothing: the save alone.
    const bool mit_liste = state.range(0) != 0;
    const QString filter = returns::filter_satz_lesen();
    if (!mit_liste)
        returns::filter_satz_speichern(QString());
    w.TXTSuBelnr->setText(QStringLiteral("105001"));
    w.BUEinzel_Click();
    std::uint64_t trips = 0;
    int n = 0;
    for (auto _ : state) {
        w.lipaketnr->set_cell_text(0, 0, QStringLiteral("P%1").arg(++n));
        w.lipaketnr_CellEdited(0, 0);
        const std::uint64_t vorher = c.round_trips();
        w.Tool2_ButtonClick(returns::FMStart::tool2_speichern);
        trips = c.round_trips() - vorher;
    }
    returns::filter_satz_speichern(filter);
    state.counters["round_trips"] = double(trips);
}
BENCHMARK(BM_KopfSpeichern)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListeFilter100000(benchmark::State& state)
{
    returns::FMStart& w = *umgebung(100000).fenster;
    const QString filter = returns::filter_satz_lesen();
    returns::filter_satz_speichern(QStringLiteral("|01.01.25|31.12.25|||||"));
    for (auto _ : state)
        w.BUFilter_Click();
    state.counters["rows"] = w.LIBeleg->row_count();
    // What the list holds, by the allocator's bytes from an empty list: filled once (its rows),
    // and filled again (its rows and the cells kept from the fill before, for the next refill).
    w.LIBeleg->clear();
    const double leer = heap_bytes();
    w.BUFilter_Click();
    state.counters["list_rows_MB"] = (heap_bytes() - leer) / (1024 * 1024);
    w.BUFilter_Click();
    state.counters["list_held_MB"] = (heap_bytes() - leer) / (1024 * 1024);
    returns::filter_satz_speichern(filter);
}
BENCHMARK(BM_ListeFilter100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The server runs in this process: while the client waits for the first batch, what the
// process gains is the server's. The peak is the most the allocator handed out above what it
// did before, sampled while the query runs (the server keeps memory it frees, so the pages the
// process touches do not show it); held is what it hands out once the rows are made, the result
// set's rows and the client's first batch.
void BM_SucheSpeicher100000(benchmark::State& state)
{
    umgebung(100000);
    double spitze = 0, gehalten = 0;
    for (auto _ : state) {
        cacheapi::db_open();
        const double vorher = heap_bytes();
        std::atomic<bool> fertig{false};
        double hoechstens = vorher;
        std::thread messen([&] {
            while (!fertig.load()) {
                hoechstens = std::max(hoechstens, heap_bytes());
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        db::ResultSet rs = suche_jahr_2025();
        fertig = true;
        messen.join();
        gehalten = heap_bytes() - vorher;
        spitze = std::max(hoechstens, heap_bytes()) - vorher;
        cacheapi::obj_close(rs);
        cacheapi::db_release(false);
    }
    state.counters["server_peak_MB"] = spitze / (1024 * 1024);
    state.counters["held_MB"] = gehalten / (1024 * 1024);
}
BENCHMARK(BM_SucheSpeicher100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return orbisk::bench::window_bench_main(argc, argv, [] { u.reset(); });
}
