#pragma once
// The returns program's main(), shared by Malvorin and Malvorind, which differ only in their
// program variant.
#include "ProgramVariant.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace orbisk::returns {

// The usage text of --help (program: the program's name); the options are read by
// platform::read_program_options.
QString hilfe_text(const QString& program);

class FMStart;
struct ReturnsState;

// Fills the seams of the working windows (ReturnsState::fenster); start gives the main window.
using FensterEinrichten = std::function<void(ReturnsState&, std::function<FMStart&()> start)>;

int returns_main(int argc, char** argv, client::ProgramVariant variant, const FensterEinrichten& fenster = {});

}  // namespace orbisk::returns
