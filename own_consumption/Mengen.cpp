/*
 * Keeps the four quantity fields consistent: umrechnen derives the other fields from the changed
 * one through the pack and accounting factors, and rounds each result with runden.
 */
#include "Mengen.h"

#include <cmath>

namespace orbisk::selvan {

double faktor_eins(double faktor) { return faktor == 0 ? 1 : faktor; }

double runden(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double y = x * scale;
    const double unten = std::floor(y);
    // Example: 2.675 at 2 decimals gives y just under 267.5 and floor 267. The rest is within 1e-9
    // of one half, so y goes to the even 268, giving 2.68.
    const double rest = y - unten;
    double r;
    // Products like 2.675 * 100 miss the tie by a hair: a tie is a tie within that.
    if (std::fabs(rest - 0.5) < 1e-9)
        r = std::fmod(unten, 2.0) == 0 ? unten : unten + 1;
    else
        r = std::round(y);
    return r / scale;
}

Mengen umrechnen(Mengen m, MengenFeld geaendert, double faktor_vpe, double faktor_re, bool dezimal)
{
    const int d = dezimal ? 2 : 0;
    const double f = faktor_eins(faktor_vpe);
    const double g = faktor_eins(faktor_re);
    auto packs = [&] { return std::trunc(m.mevke / f); };
    auto rest = [&] { return runden(m.mevke - packs() * f, d); };
    switch (geaendert) {
    case MengenFeld::mevke:
        m.mevre = runden(m.mevke * faktor_re, d);
        m.mevke1 = rest();
        m.mevpe = packs();
        break;
    case MengenFeld::mevke1:
        // Sales units come from both fields and are then split again, so an excess carries over: 8
        // plus 1 pack of 6 gives 14, which splits into 2 packs and 2.
        m.mevke = runden(m.mevke1 + m.mevpe * faktor_vpe, d);
        m.mevke1 = rest();
        m.mevpe = packs();
        m.mevre = runden(m.mevke * faktor_re, d);
        break;
    case MengenFeld::mevpe:
        m.mevke = runden(m.mevke1 + m.mevpe * faktor_vpe, d);
        m.mevke1 = rest();
        m.mevre = runden(m.mevke * faktor_re, d);
        break;
    case MengenFeld::mevre:
        m.mevke = runden(m.mevre / g, d);
        m.mevke1 = rest();
        m.mevpe = packs();
        break;
    }
    return m;
}

}  // namespace orbisk::selvan
