// Renders the main window with the test server's demo data into PNG files: after the start-up,
// and with the newest document open; then the register's working windows. Not a test: for
// looking at.
//   returns_render FOLDER [POINTS]

#include "ReturnsFixture.h"

#include "FMFilter.h"
#include "FMMdepar.h"
#include "FMRetart.h"
#include "FMRettyp.h"
#include "frmAbout.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"
#include "platform/Process.h"
#include "platform/testing/RenderTool.h"


#include <cstdio>

using namespace orbisk;

int main(int argc, char** argv)
{
    const platform::testing::RenderTool tool(argc, argv);
    const QString& folder = tool.folder;
    returns::testing::ReturnsHarness h;
    returns::FMStart& w = h.load_started(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));
    bool ok = platform::save_picture(w, folder + QStringLiteral("/fmstart.png"));
    w.LIBeleg->set_current_row(0);
    ok &= platform::save_picture(w, folder + QStringLiteral("/fmstart-beleg.png"));
    std::printf("written: %s/fmstart.png, fmstart-beleg.png\n", folder.toLocal8Bit().constData());

    // The working windows, each as it opens.
    auto zeigen = [&](platform::Window* fenster, const char* datei) {
        fenster->load();
        fenster->show();
        ok &= platform::save_picture(*fenster, folder + QLatin1Char('/') + QString::fromLatin1(datei));
        std::printf("written: %s/%s\n", folder.toLocal8Bit().constData(), datei);
        fenster->unload();
    };
    zeigen(new returns::FMFilter(w), "fmfilter.png");
    zeigen(new returns::FMRetart, "fmretart.png");
    zeigen(new returns::FMRettyp, "fmrettyp.png");
    zeigen(new returns::FMMdepar, "fmmdepar.png");
    zeigen(new returns::frmAbout, "frmabout.png");
    return ok ? 0 : 1;
}
