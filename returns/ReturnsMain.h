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
    QStringList rest;  // the arguments left, the program name first
};

// Takes the program's own options out of argv (the program name stays first).
ProgrammOptionen optionen_lesen(const QStringList& arguments);

class FMStart;
struct ReturnsState;

// Fills the seams of the working windows (ReturnsState::fenster); start gives the main window.
using FensterEinrichten = std::function<void(ReturnsState&, std::function<FMStart&()> start)>;

int returns_main(int argc, char** argv, client::ProgramVariant variant, const FensterEinrichten& fenster = {});

}  // namespace orbisk::returns
