/*
 * Decimal arithmetic behind the position editor. runden rounds half to even at a given number of
 * decimals, and the other helpers build on it. div0 divides and gives null for a zero divisor, and
 * integer results when decimals are not allowed. neu_rechnen recomputes the linked quantity fields
 * from whichever one changed. The remaining functions give position values and convert between
 * text, display and server form.
 */
#include "PosRechnen.h"

#include "controls/MaskedFields.h"

#include <array>

namespace orbisk::returns::positions {
namespace {

// Returned by div0 for a zero divisor and by feld_zahl for unreadable text.
const Dezimal null;
const Dezimal eins = Dezimal::from_int(1);

// Repeated multiplication; n of zero or less gives one.
Dezimal zehn_hoch(int n)
{
    Dezimal p = eins;
    for (int i = 0; i < n; ++i)
        p = p * Dezimal::from_int(10);
    return p;
}

}  // namespace

Dezimal runden(const Dezimal& wert, int stellen)
{
    // The powers the windows round to, made once.
    static const std::array<Dezimal, 10> potenzen = [] {
        std::array<Dezimal, 10> p;
        for (int i = 0; i < int(p.size()); ++i)
            p[i] = zehn_hoch(i);
        return p;
    }();
    const Dezimal skala = stellen >= 0 && stellen < int(potenzen.size()) ? potenzen[stellen] : zehn_hoch(stellen);
    const Dezimal skaliert = wert * skala;
    // No more decimals than asked (a quantity as stored): the value is its own rounding.
    if (skaliert.is_integer())
        return wert;
    Dezimal ganz = skaliert.truncated();
    const Dezimal rest = skaliert - ganz;
    const int gegen_halb = (rest.is_negative() ? rest.negated() : rest).compare(Dezimal::parse(".5"));
    const bool ungerade = !modulo(ganz, Dezimal::from_int(2)).is_zero();
    // Half to even: 2.5 at 0 decimals has rest .5 and even 2, so the result is 2; 3.5 has odd 3
    // and becomes 4; -2.5 stays at -2.
    if (gegen_halb > 0 || (gegen_halb == 0 && ungerade))
        ganz = ganz + Dezimal::from_int(skaliert.is_negative() ? -1 : 1);
    return ganz / skala;
}

Dezimal div0(const Dezimal& a, const Dezimal& b, bool nkjn)
{
    if (b.is_zero())
        return null;
    if (nkjn)
        return a / b;
    // Example: 7 / 2.5 without decimals is runden(2.8, 0), which gives 3.
    if (!b.is_integer())
        return runden(a / b, 0);
    const Dezimal ganz_b = runden(b, 0);
    if (ganz_b.is_zero())
        return null;
    return int_divide(runden(a, 0), ganz_b);
}

void neu_rechnen(Mengen& m, MengenFeld geaendert, bool nk)
{
    // ere = vre * epm / (vpm * evm), through div0, so a zero divisor gives null.
    auto ere_aus_vre = [&] { m.ere = div0(m.vre * m.epm, m.vpm * m.evm, nk); };
    switch (geaendert) {
    case MengenFeld::MEVKE:
        m.vpe = div0(m.vke, m.vpi, nk);
        m.vre = m.vke * m.vrm;
        ere_aus_vre();
        break;
    case MengenFeld::MEVPE:
        m.vke = m.vpe * m.vpi;
        m.vre = m.vke * m.vrm;
        ere_aus_vre();
        break;
    case MengenFeld::MEVRE:
        m.vke = div0(m.vre, m.vrm, nk);
        m.vpe = div0(m.vke, m.vpi, nk);
        ere_aus_vre();
        break;
    case MengenFeld::MEERE:
        m.vre = div0((m.ere * m.evm) * m.vpm, m.epm, nk);
        m.vke = div0(m.vre, m.vrm, nk);
        m.vpe = div0(m.vke, m.vpi, nk);
        break;
    // A factor change recomputes every quantity from vpe.
    case MengenFeld::TXTVPI:
    case MengenFeld::TXTEPM:
    case MengenFeld::TXTEVM:
        m.vke = m.vpe * m.vpi;
        m.vpe = div0(m.vke, m.vpi, nk);
        m.vre = m.vke * m.vrm;
        ere_aus_vre();
        break;
    case MengenFeld::TXTVPM:
    case MengenFeld::TXTVRM:
        m.vke = m.vpe * m.vpi;
        m.vpe = div0(m.vke, m.vpi, nk);
        m.vre = m.vke * m.vrm;
        // Unlike the other cases, ere here is vre / evm, without epm and vpm.
        m.ere = div0(m.vre, m.evm, nk);
        break;
    }
}

Dezimal positionswert(const Mengen& m)
{
    // The quotient is exact; only the product is rounded to cents.
    return runden(m.est * div0(m.vre, m.vpm, true), 2);
}

Dezimal warenwert_anteil(const Dezimal& est, const Dezimal& mevre, const Dezimal& vpm)
{
    // Exact and negated; no rounding here.
    return (est * div0(mevre, vpm, true)).negated();
}

// Blanks are skipped anywhere, a sign counts only first, and reading stops at the second point: "
// -12.5kg" reads as -12.5 and "1.2.3" as 1.2.
Dezimal fuehrende_zahl(const QString& text)
{
    QString zahl;
    bool punkt = false;
    for (const QChar c : text) {
        if (c == u' ')
            continue;
        if ((c == u'-' || c == u'+') && zahl.isEmpty()) {
            zahl += c;
        } else if (c.isDigit() && c.unicode() < 128) {
            zahl += c;
        } else if (c == u'.' && !punkt) {
            punkt = true;
            zahl += c;
        } else {
            break;
        }
    }
    return Dezimal::parse(zahl.toStdString());
}

Dezimal feld_zahl(const QString& text) { return controls::read_decimal(text).value_or(null); }

// Rounded half to even before formatting, so display and stored value agree.
QString zahl_text(const Dezimal& wert, int stellen) { return controls::format_decimal(runden(wert, stellen), stellen); }

QString menge_text(const Dezimal& wert) { return zahl_text(wert, 2); }

QString eur_text(const Dezimal& wert) { return zahl_text(wert, 2) + QStringLiteral(" EUR"); }

Dezimal aus_server(const QString& text) { return Dezimal::parse(text.toStdString()); }

Dezimal aus_server(std::string_view bytes) { return Dezimal::parse(bytes); }

QString fuer_server(const Dezimal& wert) { return QString::fromStdString(wert.to_string()); }

}  // namespace orbisk::returns::positions
