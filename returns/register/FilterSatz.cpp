/*
 * Reads and writes the saved list filter through the platform settings and rolls its end date
 * forward at start-up. filter_satz_felder splits the record at "|" and pads it to eight fields, so
 * callers can index fields 0 to 7 without checking the size. filter_vorrollen reads field 3 with
 * filter_datum_lesen and writes today back with filter_datum_text. filter_satz_vorrollen chains
 * the read, the roll-forward and the save. The wert_text overloads format a value with two
 * decimals through a CellFormatter.
 */
#include "FilterSatz.h"

#include "controls/MaskedFields.h"
#include "platform/Settings.h"

#include <QRegularExpression>

namespace orbisk::returns {

namespace {

const QString app = QStringLiteral("Malvorin");
const QString section = QStringLiteral("Filter");
const QString key = QStringLiteral("Filter");

}  // namespace

QString filter_datum_text(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QDate filter_datum_lesen(const QString& text)
{
    // Day and month take one or two digits, the year two or four. A text that matches but names no
    // real day, such as "31.02.2024", still gives an invalid QDate.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year = controls::year_of_two_digits(year);
    return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
}

QString filter_satz_lesen()
{
    return platform::settings::get(app, section, key);
}

void filter_satz_speichern(const QString& satz)
{
    platform::settings::save(app, section, key, satz);
}

QStringList filter_satz_felder(const QString& satz)
{
    QStringList f = satz.split(QLatin1Char('|'));
    while (f.size() < filter_felder)
        f.append(QString());
    return f;
}

QString filter_vorrollen(const QString& satz, const QDate& heute)
{
    QStringList f = filter_satz_felder(satz);
    const QDate bis = filter_datum_lesen(f[2]);
    // An invalid or missing end date leaves the record exactly as it was, separators included.
    if (!bis.isValid() || bis >= heute)
        return satz;
    f[2] = filter_datum_text(heute);
    // Only the first eight fields are rejoined, so any field after the eighth is dropped once the
    // date rolls.
    return f.mid(0, filter_felder).join(QLatin1Char('|'));
}

void filter_satz_vorrollen(const QDate& heute)
{
    const QString satz = filter_satz_lesen();
    // The padding makes index 2 safe even for an empty record, which is then left unwritten.
    if (filter_satz_felder(satz)[2].isEmpty())
        return;
    filter_satz_speichern(filter_vorrollen(satz, heute));
}

QString wert_text(double wert)
{
    // A default-constructed CellFormatter is used here.
    return wert_text(wert, controls::CellFormatter());
}

QString wert_text(double wert, const controls::CellFormatter& format)
{
    return format.number(wert, 2);
}

void wert_text(double wert, const controls::CellFormatter& format, QString& text)
{
    format.number(wert, 2, text);
}

}  // namespace orbisk::returns
