#pragma once
// "Pos MDE": the positions recorded with the mobile data entry device become positions of the
// current document. The transfer program and the data file are the settings "Malvorin" /
// "MDEPar" / "Prog" and "Data" (edited in FMMdepar). The program is started as an argument
// vector, never through a shell; it writes the data file and then the semaphore file, which is
// the data path up to its first ".txt" followed by ".sw". Each line of the data file holds fields
// separated by ";": field 4 the article number or EAN, field 5 the quantity in sales units.
#include "PosRechnen.h"

#include <QString>

namespace orbisk::returns::positions {

class FMPos;

inline constexpr const char* mde_titel = "ORBISK Tavelund Einkauf - MDE";
// How long the import waits for the semaphore file at most.
inline constexpr int mde_zeitlimit_s = 600;

// The data path is usable when ".txt" (any case) begins at character 5 or later.
bool mde_datenpfad_ok(const QString& data);
// The semaphore path: the data path up to its first ".txt", then ".sw"; the rest keeps its case.
QString mde_semaphor(const QString& data);

// What the import reads of one line: field 4 without blanks, and the leading number of field 5
// without blanks ("." as the decimal point, 0 when there is none or it has more digits than a
// number holds).
struct MdeZeile {
    QString artikel;
    QString menge_text;
    Dezimal menge;
};
MdeZeile mde_zeile(const QString& zeile);

// Toolbar button "Pos MDE" of the position editor.
void pos_mde(FMPos& w);

// Puts the import into the position editor's seam.
void mde_einrichten();

}  // namespace orbisk::returns::positions
