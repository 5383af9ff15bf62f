/*
 * Turns a "|"-separated column format into one TableColumn per entry. parse_entry reads the
 * alignment marks, a number and a unit, and unit_in_twips converts the unit to twips. Any bad
 * entry throws std::invalid_argument through reject, which names the entry.
 */
#include "platform/print/ColumnFormat.h"

#include "platform/print/PageList.h"

#include <stdexcept>

namespace orbisk::print {

namespace {

[[noreturn]] void reject(const QString& entry, const char* why)
{
    throw std::invalid_argument(
        QStringLiteral("column format entry \"%1\": %2").arg(entry, QLatin1String(why)).toStdString());
}

double unit_in_twips(const QString& unit, const QString& entry)
{
    if (unit.isEmpty())
        return 1.0;
    if (unit == QLatin1String("cm"))
        return twips_per_cm;
    if (unit == QLatin1String("mm"))
        return twips_per_cm / 10.0;
    if (unit == QLatin1String("in"))
        return 1440.0;
    if (unit == QLatin1String("pt"))
        return twips_per_point;
    reject(entry, "unknown unit");
}

TableColumn parse_entry(const QString& raw)
{
    const QString entry = raw.trimmed();
    TableColumn column;
    qsizetype i = 0;
    // Marks may repeat in any order, and the last alignment mark wins. '+' and spaces are skipped;
    // the first other character ends the marks.
    for (; i < entry.size(); ++i) {
        const QChar c = entry[i];
        if (c == u'<')
            column.alignment = Qt::AlignLeft;
        else if (c == u'^')
            column.alignment = Qt::AlignHCenter;
        else if (c == u'>')
            column.alignment = Qt::AlignRight;
        else if (c != u'+' && !c.isSpace())
            break;
    }
    qsizetype number_end = i;
    // Only digits and dots are read, so a sign or an exponent is not allowed. In "-2cm" the '-'
    // ends the marks, the number is empty, and the entry is rejected.
    while (number_end < entry.size() && (entry[number_end].isDigit() || entry[number_end] == u'.'))
        ++number_end;
    bool ok = false;
    const double number = entry.mid(i, number_end - i).toDouble(&ok);
    if (!ok || number <= 0)
        reject(entry, "needs a positive width");
    // The unit is trimmed and matched in any case. "^+1.5CM" gives 1.5 × twips_per_cm, "2in" gives
    // 2880, and "720" gives 720 twips.
    column.width = number * unit_in_twips(entry.mid(number_end).trimmed().toLower(), entry);
    return column;
}

}  // namespace

std::vector<TableColumn> parse_column_format(const QString& format)
{
    std::vector<TableColumn> columns;
    // split keeps empty parts, so an empty format or a trailing "|" yields an empty entry, and
    // that entry is rejected.
    for (const QString& entry : format.split(u'|'))
        columns.push_back(parse_entry(entry));
    return columns;
}

}  // namespace orbisk::print
