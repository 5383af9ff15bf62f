#include "ReturnsMain.h"

#include "register/FMStart.h"
#include "output/Unterbelege.h"

#include "cacheapi.h"
#include "cacheapi_settings.h"

#include "platform/Picture.h"
#include "platform/Process.h"
#include "platform/Window.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <vector>

namespace orbisk::returns {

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

int returns_main(int argc, char** argv, client::ProgramVariant variant)
{
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    const ProgrammOptionen optionen = optionen_lesen(raw);
    if (!optionen.png.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Qt takes its own options out of what is left.
    std::vector<QByteArray> rest_bytes;
    for (const QString& a : optionen.rest)
        rest_bytes.push_back(a.toLocal8Bit());
    std::vector<char*> rest_argv;
    for (QByteArray& b : rest_bytes)
        rest_argv.push_back(b.data());
    rest_argv.push_back(nullptr);
    int rest_argc = int(rest_bytes.size());
    QApplication app(rest_argc, rest_argv.data());
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    client::set_program_variant(variant);
    cacheapi::Client client;
    ReturnsState state;
    state.command_line = cacheapi::command_line_text(QCoreApplication::arguments());

    platform::WindowSlot<FMStart> fm_start([&state] { return new FMStart(state); });
    client.main_window.window = [&fm_start]() -> QWidget* { return fm_start.if_loaded(); };
    ausgabe_fenster_einsetzen(state, [&fm_start]() -> FMStart& { return fm_start.get(); });

    if (!optionen.png.isEmpty()) {
        QObject::connect(&fm_start.get(), &FMStart::gestartet, &app, [&] {
            // The window as a user sees it: at its opening size, once the list has laid out.
            const bool ok = platform::save_picture(fm_start.get(), optionen.png);
            std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "written:" : "cannot write",
                         optionen.png.toLocal8Bit().constData());
            cacheapi::cache_disconnect();
            platform::end_process(ok ? 0 : 1);
        });
    }
    fm_start->show();
    return app.exec();
}

}  // namespace orbisk::returns
