/*
 * Takes this system's own options out of the argument list and passes every other argument through
 * in order. The first bad option stops the parse and is named in error. usage_exit turns the
 * result into an exit code of 0 for help or 2 for an error; with neither it gives nothing and the
 * program goes on. common_options_text supplies the shared usage lines.
 */
#include "platform/ProgramOptions.h"

#include "platform/Offscreen.h"

#include <QFileInfo>

#include <cstdio>

namespace orbisk::platform {

ProgramOptions read_program_options(const QStringList& arguments)
{
    ProgramOptions o;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // argv[0] and anything not starting with "--" go to rest: ["prog","--png","a.png","X"]
        // gives png "a.png" and rest ["prog","X"].
        if (i == 0 || !a.startsWith(QLatin1String("--"))) {
            o.rest.append(a);
        } else if (a == QLatin1String("--help")) {
            o.help = true;
        } else if (a == QLatin1String("--png")) {
            // The file name must follow, be non-empty and not look like an option, so "--png
            // --help" is an error.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty() || arguments[i + 1].startsWith(QLatin1String("--"))) {
                o.error = QStringLiteral("--png needs a file name");
                return o;
            }
            // ++i consumes the file name so it does not land in rest.
            o.png = arguments[++i];
        } else {
            // Parsing stops here, so rest and any later --help are left unread.
            o.error = QStringLiteral("unknown option %1").arg(a);
            return o;
        }
    }
    return o;
}

QString program_name(const QStringList& arguments, const QString& fallback)
{
    // fileName drops any directories, so "/usr/bin/prog" gives "prog".
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments[0]).fileName();
    return name.isEmpty() ? fallback : name;
}

std::optional<int> usage_exit(const ProgramOptions& options, const QString& program, const QString& usage)
{
    // Help is checked first; it wins only if it came before any bad option.
    if (options.help) {
        std::fputs(usage.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n%s", program.toLocal8Bit().constData(), options.error.toLocal8Bit().constData(),
                     usage.toLocal8Bit().constData());
        // 2 for a bad option, after the message and the usage text on standard error.
        return 2;
    }
    return std::nullopt;
}

QString common_options_text()
{
    // %1 is filled with offscreen_exit_code, so the text stays in step with that constant.
    return QStringLiteral(
               "  --png FILE     run without a display: render the start window after the start-up into\n"
               "                 FILE (PNG) and end. A message box or dialog that would wait for a person\n"
               "                 is rendered into FILE instead, its text goes to standard error and the\n"
               "                 program ends with exit code %1.\n"
               "  --help         this text\n")
        .arg(offscreen_exit_code);
}

}  // namespace orbisk::platform
