#pragma once
// The program Selvan: options, the client library's state, the start window.

#include <QString>
#include <QStringList>

namespace orbisk::selvan {

struct ProgrammOptionen {
    QString png;       // --png FILE: render the start window offscreen, then end
    QStringList rest;  // what Qt and the start fields read
};

ProgrammOptionen optionen_lesen(const QStringList& arguments);

// The program variant is set by the caller.
int selvan_main(int argc, char** argv);

}  // namespace orbisk::selvan
