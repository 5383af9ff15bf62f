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

#include <QApplication>
#include <QFont>

#include <cstdio>

using namespace orbisk;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // A second argument: the font size in points, to look at the window at a larger font.
    if (argc > 2) {
        QFont font = QApplication::font();
        font.setPointSizeF(QString::fromLocal8Bit(argv[2]).toDouble());
        QApplication::setFont(font);
    }
    platform::set_end_process_hook([](int) {});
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
