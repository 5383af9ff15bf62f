#include "SelvanState.h"

#include "cacheapi_text.h"

namespace orbisk::selvan {

QString feld(const QString& text, int n, QChar delimiter)
{
    if (n < 1)
        return {};
    qsizetype from = 0;
    for (int i = 1; i < n; ++i) {
        from = text.indexOf(delimiter, from);
        if (from < 0)
            return {};
        ++from;
    }
    const qsizetype end = text.indexOf(delimiter, from);
    return text.mid(from, end < 0 ? -1 : end - from);
}

ListeEintrag liste_zeile(const QString& line)
{
    ListeEintrag e;
    e.nr = feld(line, 1);
    e.anr = feld(line, 3);
    e.menge = feld(line, 5);
    e.datum = feld(line, 2);
    e.bez = feld(line, 4);
    e.grund = feld(line, 7);
    e.kart1 = feld(line, 8);
    e.kart2 = feld(line, 9);
    e.vke = feld(line, 6);
    e.lknr = feld(line, 10);
    return e;
}

QDate datum_aus_zahl(const QString& zahl)
{
    if (zahl.trimmed().isEmpty())
        return {};
    try {
        return cacheapi::zahl_datum(zahl);
    } catch (const cacheapi::InvalidDateError&) {
        return {};
    }
}

bool ist_satznummer(const QString& text)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

}  // namespace orbisk::selvan
