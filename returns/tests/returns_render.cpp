// Renders the main window with the test server's demo data into PNG files: after the start-up,
// and with the newest document open. Not a test: for looking at.

#include "ReturnsFixture.h"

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
    return 0;
}
