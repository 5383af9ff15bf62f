/*
 * Formats values the way the server's M commands and records take them, and reads the value of one
 * M expression through GUI.db dbGet. quote_doppeln prepares string literals, zahl_server writes
 * numbers, and the two datum_zahl overloads write date numbers from a date or from a date field's
 * text. dbget and dbget_quiet share db_get, which releases the server use only on success. On
 * failure dbget sets fehler and shows the error box, while dbget_quiet releases with true and
 * returns nothing.
 */
#include "cacheapi_selvan.h"

#include "cacheapi.h"
#include "controls/MaskedFields.h"

namespace orbisk::cacheapi {

// a"b becomes a""b.
QString quote_doppeln(const QString& text)
{
    QString out;
    // The extra room only spares reallocation for a few doubled quotes.
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        out += c;
        if (c == u'"')
            out += c;
    }
    return out;
}

QString zahl_server(double value)
{
    // Both 0 and -0 compare equal to 0, so neither is written as "-0".
    if (value == 0)
        return QStringLiteral("0");
    QString s = QString::number(value, 'g', 15);
    // For 1e20, 'g' gives "1e+20". 'f' then gives "100000000000000000000.000000000000000", which
    // is trimmed to "100000000000000000000".
    if (s.contains(u'e')) {
        // Very large or small values in plain decimals, so that they stay an M number.
        s = QString::number(value, 'f', 15);
        if (s.contains(u'.')) {
            while (s.endsWith(u'0'))
                s.chop(1);
            if (s.endsWith(u'.'))
                s.chop(1);
        }
    }
    QString out;
    // Turns any comma into a point and drops any blank.
    for (QChar c : s) {
        if (c == u',')
            out += u'.';
        else if (!c.isSpace())
            out += c;
    }
    return out;
}

QString datum_zahl(const QDate& date)
{
    if (!date.isValid() || date.year() < 1900)
        return {};
    // 14 May 2004 gives "104" + "05" + "14" = "1040514"; 1 January 1900 gives "00101".
    return QString::number(date.year() - 1900) + QStringLiteral("%1%2")
                                                      .arg(date.month(), 2, 10, QLatin1Char('0'))
                                                      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString datum_zahl(const QString& text)
{
    const QString t = text.trimmed();
    // The empty masks a date field may hold give "".
    if (t.isEmpty() || t == QLatin1String(".  .") || t == QLatin1String(". ."))
        return {};
    QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid()) {
        // A two-digit year goes through the century rule that every date field uses.
        d = QDate::fromString(t, QStringLiteral("dd.MM.yy"));
        if (d.isValid())
            d = d.addYears(controls::year_of_two_digits(d.year() % 100) - d.year());
    }
    return datum_zahl(d);
}

namespace {

// GUI.db dbGet in one server use; throws what the call throws, with the server use still open.
QString db_get(const QString& expression)
{
    // db_open runs outside the try, so a failure there has nothing of its own to close.
    db_open();
    db::ServerObject gui = cache_factory().ClassObject(QStringLiteral("GUI.db"));
    QString answer;
    try {
        answer = gui.call(QStringLiteral("dbGet"), {db::Value(expression)}).to_string();
    } catch (...) {
        obj_close(gui);
        // Rethrown without db_release; each caller decides how the server use ends.
        throw;
    }
    obj_close(gui);
    db_release(false);
    return answer;
}

}  // namespace

QString dbget(const QString& expression, bool& fehler)
{
    try {
        return db_get(expression);
    } catch (const std::exception& e) {
        // fehler is only ever set to true, so a caller can collect failures over several calls.
        fehler = true;
        CacheFehlermeldung(e, QStringLiteral("Ungültige Anfrage! Kein Ergebnis gefunden\n\nDBGet Aufruf von GUI.db dbGet ")
                                  + expression);
        return {};
    }
}

std::optional<QString> dbget_quiet(const QString& expression, QString* error_text)
{
    try {
        return db_get(expression);
    } catch (const std::exception& e) {
        if (error_text) {
            // A db::Error gives its description; any other exception gives what(), read as local
            // 8-bit text.
            const auto* db_error = dynamic_cast<const db::Error*>(&e);
            *error_text = db_error ? db_error->description() : QString::fromLocal8Bit(e.what());
        }
        db_release(true);
        return std::nullopt;
    }
}

}  // namespace orbisk::cacheapi
