/*
 * Entry point shared by the returns programs. It reads the program options and answers --help, and
 * for --png switches Qt to the offscreen platform. It then builds the application with a German
 * locale, creates the lazily loaded start window FMStart and hands accessors for it to the window
 * setup hooks. With --png, the start window saves its picture once it reports that it has started,
 * and the process ends with the result.
 */
#include "ReturnsMain.h"

#include "register/FMStart.h"
#include "output/Unterbelege.h"

#include "cacheapi.h"
#include "cacheapi_settings.h"

#include "platform/Application.h"
#include "platform/Picture.h"
#include "platform/Offscreen.h"
#include "platform/Process.h"
#include "platform/ProgramOptions.h"
#include "platform/QtArguments.h"
#include "platform/Window.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>

namespace orbisk::returns {

// The options part comes from common_options_text, and the rest describes login=PROFILE and the
// start fields.
QString hilfe_text(const QString& program)
{
    return QStringLiteral(
               "usage: %1 [--png FILE] [START FIELDS | login=PROFILE]\n"
               "       %1 --help\n"
               "\n")
               .arg(program)
           + platform::common_options_text()
           + QStringLiteral(
               "  login=PROFILE  read the connection data from the settings section PROFILE instead of\n"
               "                 \"Login\" (Malvorin only), with the login dialog\n"
               "\n"
               "Start fields, separated by single blanks, log in without the login dialog:\n"
               "  COMPANY BRANCH USER PASSWORD [SERVER [PORT [NAMESPACE [WJ]]]]\n"
               "They are used when COMPANY and BRANCH are digits and USER is not a number and has at\n"
               "most three characters; otherwise the login dialog asks. An empty field takes its\n"
               "default: server $ORBISK_SERVER or 127.0.0.1, port 1973, namespace ORBISK. Other users\n"
               "of the machine can read the password in the process list: use start fields for test\n"
               "users only.\n"
               "\n"
               "Qt's own options (-platform NAME, -style NAME, ...) are written with one dash.\n");
}

int returns_main(int argc, char** argv, client::ProgramVariant variant, const FensterEinrichten& fenster)
{
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    const platform::ProgramOptions optionen = platform::read_program_options(raw);
    const QString program = platform::program_name(raw, QStringLiteral("Malvorin"));
    // usage_exit gives an exit code for --help or for options it rejects; the program then stops
    // before any Qt object exists.
    if (const auto exit_code = platform::usage_exit(optionen, program, hilfe_text(program)))
        return *exit_code;
    if (!optionen.png.isEmpty()) {
        // Set before platform::Application is constructed, since Qt picks its platform plugin at
        // that point.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        platform::run_offscreen(optionen.png);
    }

    // Qt takes its own options out of what is left.
    platform::QtArguments rest(optionen.rest);
    platform::Application app(rest.argc(), rest.argv());
    // Closing the last window does not end the event loop; the --png path ends through
    // end_process.
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    client::set_program_variant(variant);
    cacheapi::Client client;
    ReturnsState state;
    state.command_line = cacheapi::command_line_text(QCoreApplication::arguments());

    platform::WindowSlot<FMStart> fm_start([&state] { return new FMStart(state); });
    // Gives the main window only once it is loaded, and null otherwise, so asking for it never
    // forces a load.
    client.main_window.window = [&fm_start]() -> QWidget* { return fm_start.if_loaded(); };
    if (fenster)
        fenster(state, [&fm_start]() -> FMStart& { return fm_start.get(); });
    // These accessors load FMStart on first use through the slot.
    ausgabe_fenster_einsetzen(state, [&fm_start]() -> FMStart& { return fm_start.get(); });

    if (!optionen.png.isEmpty()) {
        // get() loads FMStart here, before it is shown. When it signals gestartet, the handler
        // saves the picture, reports on stdout or stderr, disconnects from the server and ends
        // with 0 on success and 1 otherwise.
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
