// Renders the position editor with the test server's demo data into PNG files: a document with
// positions of every kind, at the default font and at a larger one. Not a test: for looking at.

#include "ReturnsFixture.h"

#include "positions/FMPos.h"

#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/testing/RenderTool.h"

#include <QApplication>

#include <cstdio>

using namespace orbisk;

int main(int argc, char** argv)
{
    const platform::testing::RenderTool tool(argc, argv);
    const QString& folder = tool.folder;
    returns::testing::ReturnsHarness h;
    returns::FMStart& w = h.load_started(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));
    // The document with the highest position number among the first rows.
    int beste = 0, meiste = -1;
    for (int row = 0; row < std::min(20, w.LIBeleg->row_count()); ++row) {
        const int n = h.m(QStringLiteral("S P0=+$O(^MALVP(%1,\"\"),-1)")
                              .arg(w.LIBeleg->row_key(row)))
                          .toInt();
        if (n > meiste)
            meiste = n, beste = row;
    }
    w.LIBeleg->set_current_row(beste);
    platform::wait_hundredths(1);
    returns::testing::in_two_fonts([&](const QString& gross) {
        auto* e = new returns::positions::FMPos(h.state, w);
        e->load();
        e->show();
        platform::wait_hundredths(2);
        e->Lipos->set_current_row(std::min(2, e->Lipos->row_count() - 1));
        platform::wait_hundredths(2);
        QApplication::processEvents();
        const QString name = folder + QStringLiteral("/fmpos") + gross + QStringLiteral(".png");
        e->grab().save(name);
        std::printf("written: %s (%d positions)\n", name.toLocal8Bit().constData(), e->Lipos->row_count());
        delete e;
    });
    return 0;
}
