// Selvan's printed list of 1,000 own-consumption records: the preview built (one server command
// per record) and the whole document written as a PDF file. Counters: pages.

#include "FMDruck.h"
#include "SelvanFixture.h"

#include "platform/Process.h"
#include "platform/print/Printing.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace orbisk;

namespace {

// The printed list is built from 1,000 records, written in batches of at most 20 nodes per SET
// command, so 50 commands in all.
constexpr int saetze = 1000;

void BM_DruckTausendAlsPdf(benchmark::State& state)
{
    platform::set_end_process_hook([](int) {});
    selvan::testing::SelvanHarness h;
    // The subtree is killed first, so the list holds exactly these records and none left from
    // before.
    h.m(QStringLiteral("K ^SELV(1,1)"));
    for (int i = 1; i <= saetze;) {
        QStringList sets;
        // The inner loop advances i as well, so the outer loop stops once the last batch has
        // reached saetze.
        for (int k = 0; k < 20 && i <= saetze; ++k, ++i)
            sets << QStringLiteral("^SELV(1,1,%1)=\"100001`%2`%3`0`Teil %1```Grund`10`1`1`1`ST`4711``0`4711`1\"")
                        .arg(i)
                        .arg(i % 12 + 1)
                        .arg(1260301 + i % 30);
        // The nodes of one batch become a single command, "S " followed by the comma-joined
        // assignments. For record 25 the second piece is 25 % 12 + 1 = 2, and the third is 1260301
        // + 25 % 30 = 1260326.
        h.m(QStringLiteral("S ") + sets.join(QLatin1Char(',')));
    }
    selvan::FMStart& w = h.load();
    w.show();
    // Pending events are processed before the first iteration, so loading the window is not timed.
    h.settle();
    // The folder and the PDF written into it are removed when the benchmark ends. Each iteration
    // overwrites the same file.
    QTemporaryDir ordner;
    int seiten = 0;
    for (auto _ : state) {
        w.BUDRU_Click();
        selvan::FMDruck& d = w.druck();
        // Each iteration opens the print dialog, builds a new preview and writes every page of it,
        // 1 to seiten.
        d.BUDRU_Click();
        selvan::FMVorschau* v = d.vorschau();
        const auto& doc = v->dr->document();
        seiten = doc.page_count();
        const print::PrintResult r =
            print::write_pdf(doc.pages(), 1, seiten, ordner.filePath(QStringLiteral("liste.pdf")));
        // A failed write marks the benchmark as skipped, but the loop still closes the preview.
        if (!r.ok)
            state.SkipWithError("PDF not written");
        // The preview is closed and its events are processed, so the next iteration starts from
        // the window alone.
        v->BUAusst_Click();
        QApplication::processEvents();
    }
    state.counters["pages"] = seiten;
}
// The run is fixed at three iterations.
BENCHMARK(BM_DruckTausendAlsPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform has to be set before the QApplication is created, so no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
