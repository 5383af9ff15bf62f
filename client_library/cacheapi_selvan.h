#pragma once
// The own-consumption program's helpers of the module cacheapi: values as the server's commands
// and records take them, and one M expression's value from the server.

#include <QDate>
#include <QString>

#include <optional>

namespace orbisk::cacheapi {

// The text with every double quote doubled, for the inside of an M string literal.
QString quote_doppeln(const QString& text);

// A number in the server's notation: decimal point, no group separators, no blanks, no exponent,
// as many decimals as the value has (up to 15 significant digits).
QString zahl_server(double value);

// The server's date number, (year - 1900) * 10000 + month * 100 + day, as text ("1040514" for
// 14 May 2004); "" for no date: a null date, and a day before 1 January 1900, which the number
// cannot carry.
QString datum_zahl(const QDate& date);
// A date text as a date field shows it ("dd.MM.yy", a two-digit year by the century rule, or
// "dd.MM.yyyy"); "" for an empty mask "  .  .".
QString datum_zahl(const QString& text);

// The value of the M expression, through GUI.db.dbGet. On failure: fehler = true, the database
// error box, and "".
QString dbget(const QString& expression, bool& fehler);
// The same without the error box, for a read that is tried again: nothing on failure, with the
// error's text in error_text when given. The server use ends either way.
std::optional<QString> dbget_quiet(const QString& expression, QString* error_text = nullptr);

}  // namespace orbisk::cacheapi
