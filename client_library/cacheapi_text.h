#pragma once
// Text and date helpers of the module cacheapi: field strings, the server's
// 7-bit character set, server date numbers. They keep no state.

#include <QDate>
#include <QString>

#include <stdexcept>

class QLineEdit;

namespace orbisk::cacheapi {

// Field n (counted from 1) of a text whose fields are separated by a
// one-character delimiter; a longer delimiter never matches, so the whole text
// is field 1. An empty, missing or n < 1 field gives default_text. An empty text
// gives the empty text in the returns program and default_text in the
// own-consumption program.
QString str_piece(const QString& text, const QString& delimiter, int n,
                  const QString& default_text = QString());

// Replaces every occurrence of search, left to right and without overlap.
// Unless whole, only the first character of search and of replacement count.
QString str_replace(const QString& text, const QString& search, const QString& replacement,
                    bool whole = false);

// Converts between window text and the server's forms. Modes: "ORBISK" (server
// text to window text), "ORBISKSZ" (the same, keeping | and \), "GUIORBISK"
// (window text to server text), "ORBISKSUCHE" (window text to a search key),
// "RTF" (Rich Text Format escapes); any other mode converts nothing. With upper,
// the text is upper-cased first (ß and ÿ stay).
QString zeichen_wandel(const QString& text, const QString& mode, bool upper = true);

class InvalidDateError : public std::runtime_error {
public:
    explicit InvalidDateError(const QString& serverdatum);
};

// The date of a server date number, (year - 1900) * 10000 + month * 100 + day,
// read from the leading digits of the text. Throws InvalidDateError for a day
// that does not exist.
QDate zahl_datum(const QString& serverdatum);

// Selects the control's whole text and, unless keep_focus, gives it the focus.
void text_markieren(QLineEdit* control, bool keep_focus);

}  // namespace orbisk::cacheapi
