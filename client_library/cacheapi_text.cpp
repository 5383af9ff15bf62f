/*
 * Converts text between window forms and the server's 7-bit forms with replacement tables chosen
 * by a mode name. It also splits fields, replaces characters or strings, and reads the server's
 * date numbers. zeichen_wandel optionally upper-cases first, then applies each pair of the chosen
 * table to the whole text in table order. zahl_datum collects the leading digits into one number
 * and splits it into year, month and day, throwing InvalidDateError for a day that QDate rejects.
 */
#include "cacheapi_text.h"

#include "ProgramVariant.h"
#include "text/WindowText.h"

#include <QLineEdit>

#include <span>

namespace orbisk::cacheapi {

namespace {

// A pair of null-terminated UTF-16 literals.
struct Replacement {
    const char16_t* from;
    const char16_t* to;
};

// Applied one after the other, in this order.
constexpr Replacement rtf_escapes[] = {
    {u"ä", u"\\'e4"}, {u"ö", u"\\'f6"}, {u"ü", u"\\'fc"}, {u"ß", u"\\'df"},
    {u"Ä", u"\\'C4"}, {u"Ö", u"\\'d6"}, {u"Ü", u"\\'dc"},
};
constexpr Replacement search_key_forms[] = {
    {u"ß", u"SS"}, {u"Ä", u"AE"}, {u"Ö", u"OE"}, {u"Ü", u"UE"},
};
// The German national variant of ISO 646, and § as byte 245 (õ).
constexpr Replacement server_to_window[] = {
    {u"{", u"ä"}, {u"|", u"ö"}, {u"}", u"ü"}, {u"~", u"ß"},
    {u"[", u"Ä"}, {u"\\", u"Ö"}, {u"]", u"Ü"}, {u"õ", u"§"},
};
// Without entries for | and \, those characters pass through unchanged.
constexpr Replacement server_to_window_keeping_bar_and_backslash[] = {
    {u"{", u"ä"}, {u"}", u"ü"}, {u"~", u"ß"}, {u"[", u"Ä"}, {u"]", u"Ü"}, {u"õ", u"§"},
};
constexpr Replacement window_to_server[] = {
    {u"ä", u"{"}, {u"ö", u"|"}, {u"ü", u"}"}, {u"ß", u"~"},
    {u"Ä", u"["}, {u"Ö", u"\\"}, {u"Ü", u"]"}, {u"§", u"õ"},
};

std::span<const Replacement> replacements_of(const QString& mode)
{
    if (mode == u"RTF")
        return rtf_escapes;
    if (mode == u"ORBISKSUCHE")
        return search_key_forms;
    if (mode == u"ORBISK")
        return server_to_window;
    if (mode == u"ORBISKSZ")
        return server_to_window_keeping_bar_and_backslash;
    if (mode == u"GUIORBISK")
        return window_to_server;
    // An unknown mode gives an empty table, so only the upper-casing applies.
    return {};
}

// In server text õ stands for §: upper-casing it to Õ would lose the §.
QString upper_case_for(const QString& text, const QString& mode)
{
    // Every other mode upper-cases the whole text at once.
    if (mode != u"ORBISK" && mode != u"ORBISKSZ")
        return text::to_upper(text);
    QString result = text;
    for (QChar& c : result) {
        if (c != u'õ')
            c = text::to_upper(c);
    }
    return result;
}

// Beyond this the year passes 9999, which no date reaches.
constexpr qint64 largest_serverdatum = (9999 - 1900) * 10000LL + 1231;

}  // namespace

QString str_piece(const QString& text, const QString& delimiter, int n, const QString& default_text)
{
    // In the returns program an empty text gives "" even when a default is given.
    if (text.isEmpty() && client::program_variant() != client::ProgramVariant::OwnConsumption)
        return QString();

    QString field;
    if (n >= 1) {
        if (delimiter.size() == 1)
            field = text.section(delimiter.at(0), n - 1, n - 1);
        else if (n == 1)
            field = text;
    }
    return field.isEmpty() ? default_text : field;
}

QString str_replace(const QString& text, const QString& search, const QString& replacement, bool whole)
{
    // Search "ab" and replacement "xy" without whole turn each "a" into "x".
    const QString what = whole ? search : search.left(1);
    const QString with = whole ? replacement : replacement.left(1);
    // An empty search text returns the text unchanged.
    if (what.isEmpty())
        return text;
    QString result = text;
    return result.replace(what, with, Qt::CaseSensitive);
}

QString zeichen_wandel(const QString& text, const QString& mode, bool upper)
{
    QString result = upper ? upper_case_for(text, mode) : text;
    for (const Replacement& r : replacements_of(mode))
        result.replace(QString::fromUtf16(r.from), QString::fromUtf16(r.to), Qt::CaseSensitive);
    return result;
}

InvalidDateError::InvalidDateError(const QString& serverdatum)
    : std::runtime_error(
          QStringLiteral("no such day: server date number \"%1\"").arg(serverdatum).toStdString())
{
}

QDate zahl_datum(const QString& serverdatum)
{
    qint64 n = 0;
    for (QChar c : serverdatum) {
        // Reading stops at the first non-digit, so "1040514,5" reads 1040514.
        if (c < u'0' || c > u'9')
            break;
        n = n * 10 + c.digitValue();
        // Checking while accumulating keeps n from overflowing on a long run of digits.
        if (n > largest_serverdatum)
            throw InvalidDateError(serverdatum);
    }
    const int day = int(n % 100);
    const int month = int(n / 100 % 100);
    // 1040514 gives day 14, month 5 and year 104 + 1900 = 2004. A text without leading digits
    // gives 0, that is day 0 of month 0, which throws.
    const int year = int(n / 10000) + 1900;
    const QDate date(year, month, day);
    if (!date.isValid())
        throw InvalidDateError(serverdatum);
    return date;
}

void text_markieren(QLineEdit* control, bool keep_focus)
{
    // Selects from position 0 over the whole length of the text.
    control->setSelection(0, int(control->text().size()));
    if (!keep_focus)
        control->setFocus();
}

}  // namespace orbisk::cacheapi
