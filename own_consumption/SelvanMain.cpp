#include "SelvanMain.h"

#include "FMStart.h"

#include "cacheapi.h"
#include "cacheapi_settings.h"

#include "platform/Offscreen.h"
#include "platform/Process.h"
#include "platform/QtArguments.h"
#include "platform/Window.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>

namespace orbisk::selvan {

ProgrammOptionen optionen_lesen(const QStringList& arguments)
{
    ProgrammOptionen o;
    for (int i = 0; i < arguments.size(); ++i) {
        if (i > 0 && arguments[i] == QLatin1String("--png") && i + 1 < arguments.size()) {
            o.png = arguments[++i];
            continue;
        }
        o.rest.append(arguments[i]);
    }
    return o;
}

int selvan_main(int argc, char** argv)
{
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    const ProgrammOptionen optionen = optionen_lesen(raw);
    if (!optionen.png.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");

    platform::QtArguments rest(optionen.rest);
    QApplication app(rest.argc(), rest.argv());
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    // Offscreen nobody answers: a box or a modal window that would wait is rendered into the
    // picture file, its text goes to standard error and the run ends (exit code 3).
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        platform::run_offscreen(optionen.png);

    cacheapi::Client client;
    SelvanState state;
    state.command_line = cacheapi::command_line_text(QCoreApplication::arguments());

    platform::WindowSlot<FMStart> fm_start([&state] { return new FMStart(state); });
    client.main_window.window = [&fm_start]() -> QWidget* { return fm_start.if_loaded(); };

    FMStart& start = fm_start.get();
    start.show();
    if (!optionen.png.isEmpty()) {
        // The list loads its pages as it draws: let it draw until they are in.
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            start.LIST->viewport()->repaint();
        }
        const bool ok = start.grab().save(optionen.png);
        std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "written:" : "cannot write",
                     optionen.png.toLocal8Bit().constData());
        cacheapi::cache_disconnect();
        platform::end_process(ok ? 0 : 1);
    }
    return app.exec();
}

}  // namespace orbisk::selvan
