/*
 * Reads the command line and answers --help or wrong options; otherwise it builds the Qt
 * application, the client library and the start window. With --png the run is headless: the start
 * window is drawn offscreen, saved as a picture, and the process ends without entering the event
 * loop. Otherwise app.exec runs the event loop.
 */
#include "SelvanMain.h"

#include "FMStart.h"

#include "cacheapi.h"
#include "cacheapi_settings.h"

#include "platform/Application.h"
#include "platform/Offscreen.h"
#include "platform/Process.h"
#include "platform/ProgramOptions.h"
#include "platform/QtArguments.h"
#include "platform/Window.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>

namespace orbisk::selvan {

QString hilfe_text(const QString& program)
{
    return QStringLiteral(
               "usage: %1 [--png FILE] [START FIELDS]\n"
               "       %1 --help\n"
               "\n")
               .arg(program)
           + platform::common_options_text()
           + QStringLiteral(
               "\n"
               "Start fields, separated by single blanks, log in without the login dialog:\n"
               "  COMPANY BRANCH USER PASSWORD [SERVER [PORT [NAMESPACE [WJ]]]]\n"
               "They are used when COMPANY is digits and BRANCH is empty or digits; otherwise, and when\n"
               "their login fails, the login dialog asks. USER is the personnel code. An empty field\n"
               "takes its default: server $ORBISK_SERVER or 127.0.0.1, port 1972; the namespace is\n"
               "always ORBISK. Other users of the machine can read the password in the process list:\n"
               "use start fields for test users only.\n"
               "\n"
               "Without start fields the login dialog starts from the settings \"Cache Login\", section\n"
               "\"Login\" (Firma, Filiale, Name, Passwort, Server, Port), in\n"
               "$XDG_CONFIG_HOME/orbisk/ (~/.config/orbisk/ by default); the dialog writes them back.\n"
               "\n"
               "Qt's own options (-platform NAME, -style NAME, ...) are written with one dash.\n");
}

int selvan_main(int argc, char** argv)
{
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    const platform::ProgramOptions optionen = platform::read_program_options(raw);
    const QString program = platform::program_name(raw, QStringLiteral("Selvan"));
    // When usage_exit returns a code, the program ends with it before any Qt object exists.
    if (const auto exit_code = platform::usage_exit(optionen, program, hilfe_text(program)))
        return *exit_code;
    // The platform must be chosen before the application object is created, which is why this step
    // comes first.
    if (!optionen.png.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");

    platform::QtArguments rest(optionen.rest);
    platform::Application app(rest.argc(), rest.argv());
    // Closing the last window does not end the event loop by itself.
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    // Offscreen nobody answers: a box or a modal window that would wait is rendered into the
    // picture file, its text goes to standard error and the run ends (exit code 3).
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        platform::run_offscreen(optionen.png);

    cacheapi::Client client;
    SelvanState state;
    state.command_line = cacheapi::command_line_text(QCoreApplication::arguments());

    // The start window is created on the first get(); main_window reports it only once it is
    // loaded and never creates it.
    platform::WindowSlot<FMStart> fm_start([&state] { return new FMStart(state); });
    client.main_window.window = [&fm_start]() -> QWidget* { return fm_start.if_loaded(); };

    FMStart& start = fm_start.get();
    start.show();
    if (!optionen.png.isEmpty()) {
        // The list loads its pages as it draws: let it draw until they are in.
        for (int i = 0; i < 10; ++i) {
            // Ten rounds of events and repaints, each of which can request further pages.
            QApplication::processEvents();
            start.LIST->viewport()->repaint();
        }
        const bool ok = start.grab().save(optionen.png);
        // Reports "written: FILE" on standard output, or "cannot write FILE" on standard error.
        std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "written:" : "cannot write",
                     optionen.png.toLocal8Bit().constData());
        // The connection is closed before the process ends with 0 or 1, so app.exec is never
        // reached on this path.
        cacheapi::cache_disconnect();
        platform::end_process(ok ? 0 : 1);
    }
    return app.exec();
}

}  // namespace orbisk::selvan
