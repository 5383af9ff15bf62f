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
    // One pass over the line: a page of the list is ten of them, and a scroll to the end a thousand pages.
    const QList<QStringView> f = QStringView(line).split(QChar(96));
    auto at = [&](int n) { return n <= f.size() ? f[n - 1].toString() : QString(); };
    ListeEintrag e;
    e.nr = at(1);
    e.datum = at(2);
    e.anr = at(3);
    e.bez = at(4);
    e.menge = at(5);
    e.vke = at(6);
    e.grund = at(7);
    e.kart1 = at(8);
    e.kart2 = at(9);
    e.lknr = at(10);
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
