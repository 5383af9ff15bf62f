#pragma once
// The quantity line of the entry window: sales units, the sales units beyond whole packs, whole
// packs, accounting units. A change of one field recomputes the others.

namespace orbisk::selvan {

struct Mengen {
    double mevke = 0;   // sales units (the stored quantity)
    double mevke1 = 0;  // sales units beyond the whole packs
    double mevpe = 0;   // whole packs
    double mevre = 0;   // accounting units
};

enum class MengenFeld { mevke, mevke1, mevpe, mevre };

// A factor of 0 counts as 1 where the recomputation divides by it.
double faktor_eins(double faktor);

// Rounded to that many decimals, a tie going to the even last digit.
double runden(double x, int decimals);

// The fields after a change of the one named: faktor_vpe sales units per pack, faktor_re
// accounting units per sales unit; decimals 2 when dezimal, else 0. The changed field stays.
Mengen umrechnen(Mengen m, MengenFeld geaendert, double faktor_vpe, double faktor_re, bool dezimal);

}  // namespace orbisk::selvan
