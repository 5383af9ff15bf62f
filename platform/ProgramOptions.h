#pragma once
// The options every program of the system takes before Qt's options and its start fields:
// --png FILE (the offscreen run) and --help. Any other argument that begins with "--" is refused,
// so that a mistyped option is named instead of being taken for a start field.

#include <QString>
#include <QStringList>

#include <optional>

namespace orbisk::platform {

struct ProgramOptions {
    QString png;        // --png FILE: render the start window into FILE offscreen, then end
    bool help = false;  // --help: the usage text, then end
    QString error;      // a bad option, named; the program then ends with the usage text
    QStringList rest;   // the arguments left, the program name first
};

// Takes the program's own options out of argv (the program name stays first).
ProgramOptions read_program_options(const QStringList& arguments);

// The program's name as its usage names it: the file name of argv[0], else the fallback.
QString program_name(const QStringList& arguments, const QString& fallback);

// For --help prints the usage on standard output and gives 0; else for a bad option names it and
// prints the usage on standard error and gives 2; otherwise gives nothing and the program goes on.
// Called before anything connects or opens a window.
std::optional<int> usage_exit(const ProgramOptions& options, const QString& program, const QString& usage);

// The lines on --png and --help that every usage text holds.
QString common_options_text();

}  // namespace orbisk::platform
