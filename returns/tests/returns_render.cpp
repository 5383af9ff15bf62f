// Renders the main window with the test server's demo data into PNG files: after the start-up,
// and with the newest document open; then the register's working windows. Not a test: for
// looking at. A second argument scales the font ("1.25").

#include "ReturnsFixture.h"

#include "FMFilter.h"
#include "FMMdepar.h"
#include "FMRetart.h"
#include "FMRettyp.h"
#include "frmAbout.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"

#include <QApplication>

#include <cstdio>

using namespace orbisk;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    if (argc > 2) {
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * QString::fromLocal8Bit(argv[2]).toDouble());
        QApplication::setFont(font);
    }
    platform::set_end_process_hook([](int) {});
    returns::testing::ReturnsHarness h;
    returns::FMStart& w = h.load(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));
    bool fertig = false;
    QObject::connect(&w, &returns::FMStart::gestartet, [&] { fertig = true; });
    w.resize(1000, 760);
    w.show();
    while (!fertig)
        platform::wait_hundredths(1);
    w.grab().save(folder + QStringLiteral("/fmstart.png"));
    w.LIBeleg->set_current_row(0);
    QApplication::processEvents();
    w.grab().save(folder + QStringLiteral("/fmstart-beleg.png"));
    std::printf("written: %s/fmstart.png, fmstart-beleg.png\n", folder.toLocal8Bit().constData());

    // The working windows, each as it opens.
    auto zeigen = [&](platform::Window* fenster, const char* datei) {
        fenster->load();
        fenster->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        fenster->grab().save(folder + QLatin1Char('/') + QString::fromLatin1(datei));
        std::printf("written: %s/%s\n", folder.toLocal8Bit().constData(), datei);
        fenster->unload();
    };
    zeigen(new returns::FMFilter(w), "fmfilter.png");
    zeigen(new returns::FMRetart, "fmretart.png");
    zeigen(new returns::FMRettyp, "fmrettyp.png");
    zeigen(new returns::FMMdepar, "fmmdepar.png");
    zeigen(new returns::frmAbout, "frmabout.png");
    return 0;
}
