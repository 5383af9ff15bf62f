// Renders the sale search with the test server's demo sales into PNG files, at the default font
// and at a larger one. Not a test: for looking at.

#include "ReturnsFixture.h"

#include "positions/FMSuKomm.h"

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
    returns::testing::in_two_fonts([&](const QString& gross) {
        auto* s = new returns::positions::FMSuKomm(h.state, w);
        s->load();
        s->show();
        platform::wait_hundredths(2);
        s->liau->set_current_row(0);
        QApplication::processEvents();
        const QString name = folder + QStringLiteral("/fmsukomm") + gross + QStringLiteral(".png");
        s->grab().save(name);
        std::printf("written: %s (%d lines)\n", name.toLocal8Bit().constData(), s->liau->row_count());
        delete s;
    });
    return 0;
}
