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

ListeEintrag liste_zeile(const QString& line) { return liste_zeile(line, 0, line.size()); }

ListeEintrag liste_zeile(const QString& text, qsizetype from, qsizetype to)
{
    // One pass over the line and no copy of it: a page of the list is ten lines, and a scroll to
    // the end a thousand pages.
    ListeEintrag e;
    e.text_ = text;
    const QChar* const p = text.constData();
    int n = 0;
    e.grenzen_[0] = from;
    for (qsizetype i = from; i < to && n < ListeEintrag::felder; ++i)
        if (p[i] == QChar(96))
            e.grenzen_[++n] = i + 1;
    if (n < ListeEintrag::felder)
        e.grenzen_[++n] = to + 1;  // the last field ends with the line
    e.anzahl_ = n;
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
