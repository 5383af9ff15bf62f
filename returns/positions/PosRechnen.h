#pragma once
// The position editor's arithmetic: quantities in four units, the division rule div0, the
// position value and the goods value, all in exact decimals (never binary floating point), and
// the numbers as the fields show them and the server's records hold them.
#include "number/Number.h"

#include <QString>

namespace orbisk::returns::positions {

using Dezimal = mumps::Number;

// Rounded to that many digits after the point, a half going to the even neighbour.
Dezimal runden(const Dezimal& wert, int stellen);

// The division rule: b = 0 gives 0; with decimals allowed (nkjn) a / b; a divisor that is not
// whole gives a / b rounded to a whole number; else a and b are rounded to whole numbers and
// the quotient cut toward zero. No 32-bit limit: large quantities divide as small ones.
Dezimal div0(const Dezimal& a, const Dezimal& b, bool nkjn);

// The ten numeric fields of the edit frame.
struct Mengen {
    Dezimal vke, vpe, vre, ere;  // MEVKE, MEVPE, MEVRE, MEERE
    Dezimal vpi, vrm, evm;       // TXTVPI, TXTVRM, TXTEVM
    Dezimal vpm, epm;            // TXTVPM, TXTEPM
    Dezimal est;                 // txtest
};

enum class MengenFeld { MEVKE, MEVPE, MEVRE, MEERE, TXTVPI, TXTVRM, TXTEVM, TXTVPM, TXTEPM };

// Recomputes the other quantities from the field that changed, each step reading the values the
// earlier steps wrote. After a factor change the packing-unit quantity is the one kept.
void neu_rechnen(Mengen& m, MengenFeld geaendert, bool nkjn);

// The position value: cost price x accounting units / sales price quantity, to the cent (a price
// quantity of 0 gives 0).
Dezimal positionswert(const Mengen& m);

// A position's share of the goods value: -(est x MEVRE / vpm), 0 for a vpm of 0.
Dezimal warenwert_anteil(const Dezimal& est, const Dezimal& mevre, const Dezimal& vpm);

// The leading number of a server field: "." as the decimal point, blanks skipped, 0 when the
// field does not begin with a number.
Dezimal fuehrende_zahl(const QString& text);

// A number typed in the default locale (group separators allowed); 0 when empty or unreadable.
Dezimal feld_zahl(const QString& text);
// A number in the default locale with group separators and that many decimals (rounded half to
// even): "1.234,50" in German.
QString zahl_text(const Dezimal& wert, int stellen);
// "###,##0.00" and "###,##0.00 EUR".
QString menge_text(const Dezimal& wert);
QString eur_text(const Dezimal& wert);

// The server's form of a number (canonical M text) and back.
Dezimal aus_server(const QString& text);
// The same from the server's bytes as they came.
Dezimal aus_server(std::string_view bytes);
QString fuer_server(const Dezimal& wert);

}  // namespace orbisk::returns::positions
