#pragma once
// The returns program's main(), shared by Malvorin and Malvorind, which differ only in their
// program variant.
#include "ProgramVariant.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace orbisk::returns {

// The program's own options, taken out of the arguments before the start fields read them.
struct ProgrammOptionen {
    QString png;  // --png FILE: render the main window after the start-up into FILE, then end
    bool help = false;  // --help: the usage text, then end
    QString fehler;     // a bad option, named; the program then ends with the usage text
    QStringList rest;   // the arguments left, the program name first
};

// The usage text of --help (program: the program's name).
QString hilfe_text(const QString& program);

// Takes the program's own options out of argv (the program name stays first). Every argument
// beginning with "--" must be one of them; anything else is left for Qt and the start fields.
ProgrammOptionen optionen_lesen(const QStringList& arguments);

class FMStart;
struct ReturnsState;

// Fills the seams of the working windows (ReturnsState::fenster); start gives the main window.
using FensterEinrichten = std::function<void(ReturnsState&, std::function<FMStart&()> start)>;

int returns_main(int argc, char** argv, client::ProgramVariant variant, const FensterEinrichten& fenster = {});

}  // namespace orbisk::returns
