// The position editor against a test server holding a document of 500, and one of 2,000,
// positions (range(0)):
//   BM_ListeLaden        the list loader (Timer1): header, positions, goods value, header save
//   BM_StoreLesen        the same positions read from the store directly, each record and its
//                        description node: the floor of the two below (goal: at most 3x)
//   BM_PositionSpeichern "Speichern" of a loaded position with a changed quantity, which SetBeauf
//                        books (round trips per save)
// Each stands alone: it makes its document and fills the list itself when run without the others.

#include "WindowBenchMain.h"
#include "ReturnsFixture.h"

#include "cacheapi.h"
#include "positions/FMPos.h"
#include "platform/Process.h"
#include "server/DataFolder.h"
#include "server/store/Store.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace orbisk;

namespace {

struct Umgebung {
    explicit Umgebung(int positionen)
    {
        platform::set_end_process_hook([](int) {});
        // The newest document of the login's company and branch (company 1, branch 0): a save that
        // changes the quantity books it (SetBeauf finds the document by the login's branch).
        std::string last = h.server.xecute("S P0=$O(^MALVK(\"\"),-1)");
        while (!last.empty() && h.server.xecute("S P0=$P($G(^MALVK(" + last + ")),\"`\",1,2)") != "1`0")
            last = h.server.xecute("S P0=$O(^MALVK(" + last + "),-1)");
        id = QString::fromStdString(last);
        h.m(QStringLiteral("K ^MALVP(%1) S $P(^MALVK(%1),\"`\",14)=1,$P(^MALVK(%1),\"`\",15)=%2").arg(id).arg(positionen));
        for (int i = 1; i <= positionen;) {
            QStringList sets;
            for (int k = 0; k < 25 && i <= positionen; ++k, ++i)
                sets << QStringLiteral("^MALVP(%1,%2)=\"1`%2``900001```1`1`12`1`12`ST`KAR`ST`KAR`%3`1`%3`1`0`0`000011`8.4`A\"")
                            .arg(id).arg(i).arg(i % 40 + 1)
                     << QStringLiteral("^MALVP(%1,%2,\"BEZ1\")=\"Schrauben-Sortiment %2\"").arg(id).arg(i);
            h.m(QStringLiteral("S ") + sets.join(QLatin1Char(',')));
        }
        start = &h.load(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));
        start->Timer1->set_enabled(false);
        start->Timer1_Timer();
        start->beleg_hol(id);
        editor = std::make_unique<returns::positions::FMPos>(h.state, *start);
        editor->load();
        editor->Timer1->set_enabled(false);
    }
    returns::testing::ReturnsHarness h;
    QString id;
    returns::FMStart* start = nullptr;
    std::unique_ptr<returns::positions::FMPos> editor;
};

std::unique_ptr<Umgebung> u;
int u_positionen = 0;

// One document at a time: the client library holds one connection.
Umgebung& umgebung(int positionen)
{
    if (!u || u_positionen != positionen) {
        u.reset();
        u = std::make_unique<Umgebung>(positionen);
        u_positionen = positionen;
    }
    return *u;
}

// The list as the editor shows it after opening.
Umgebung& geladen(int positionen)
{
    Umgebung& e = umgebung(positionen);
    if (e.editor->Lipos->row_count() != positionen)
        e.editor->Timer1_Timer();
    return e;
}

void BM_ListeLaden(benchmark::State& state)
{
    Umgebung& e = umgebung(int(state.range(0)));
    cacheapi::Client& c = cacheapi::client();
    std::uint64_t trips = 0;
    for (auto _ : state) {
        const std::uint64_t vorher = c.round_trips();
        e.editor->Timer1_Timer();
        trips = c.round_trips() - vorher;
    }
    state.counters["rows"] = e.editor->Lipos->row_count();
    state.counters["round_trips"] = double(trips);
}
BENCHMARK(BM_ListeLaden)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StoreLesen(benchmark::State& state)
{
    Umgebung& e = umgebung(int(state.range(0)));
    auto store = store::Connection::open(server::DataFolder{e.h.server.data_dir()}.namespace_file());
    std::size_t n = 0;
    for (auto _ : state) {
        n = 0;
        store::Transaction tx(*store, false);
        for (const store::Child& p : store->children("MALVP", {e.id.toStdString()})) {
            benchmark::DoNotOptimize(p.value);
            benchmark::DoNotOptimize(store->get("MALVP", {e.id.toStdString(), p.subscript, "BEZ1"}));
            ++n;
        }
    }
    state.counters["rows"] = double(n);
}
BENCHMARK(BM_StoreLesen)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PositionSpeichern(benchmark::State& state)
{
    Umgebung& e = geladen(int(state.range(0)));
    e.editor->Lipos->set_current_row(0);
    e.editor->pos_update();
    cacheapi::Client& c = cacheapi::client();
    std::uint64_t trips = 0;
    int menge = 1;
    for (auto _ : state) {
        e.editor->MEVKE->setText(QString::number(++menge % 50 + 1));
        const std::uint64_t vorher = c.round_trips();
        e.editor->pos_speichern(true);
        trips = c.round_trips() - vorher;
    }
    state.counters["round_trips"] = double(trips);
}
BENCHMARK(BM_PositionSpeichern)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return orbisk::bench::window_bench_main(argc, argv, [] { u.reset(); });
}
