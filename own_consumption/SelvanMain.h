#pragma once
// The program Selvan: options, the client library's state, the start window.

#include <QString>

namespace orbisk::selvan {

// The usage text of --help (program: the program's name); the options are read by
// platform::read_program_options.
QString hilfe_text(const QString& program);

// The program variant is set by the caller.
int selvan_main(int argc, char** argv);

}  // namespace orbisk::selvan
