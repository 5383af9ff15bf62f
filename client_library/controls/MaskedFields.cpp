/*
 * Masked text, number and date fields, with the locale-aware number and date reading and
 * formatting they share. Each field installs its own QValidator: MaskValidator checks characters
 * against mask places, NumberValidator checks sign, decimal point, group separators and digit
 * counts, and DateValidator checks characters against the short date format. Values are read
 * through read_number, read_decimal and read_short_date and written through format_number,
 * format_decimal, field_date and CellFormatter, which caches date texts and has a fast
 * digit-by-digit path for numbers. finish_input rewrites a field's readable text into its
 * canonical form.
 */
#include "controls/MaskedFields.h"

#include "text/WindowText.h"

#include <QKeyEvent>
#include <QLocale>
#include <QValidator>

#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace orbisk::controls {

namespace {

QString short_date_format();

// Mask places: 9 takes a digit; # a digit, blank, plus or minus; A a letter or digit; L and ? a
// letter; any other place takes anything.
bool fits(QChar place, QChar c)
{
    switch (place.unicode()) {
    case '9': return c.isDigit();
    case '#': return c.isDigit() || c == u' ' || c == u'+' || c == u'-';
    case 'A': return c.isLetterOrNumber();
    case 'L':
    case '?': return c.isLetter();
    default: return true;
    }
}

class MaskValidator : public QValidator {
public:
    MaskValidator(QString places, bool upper, QObject* parent)
        : QValidator(parent), places_(std::move(places)), upper_(upper) {}

    State validate(QString& input, int&) const override
    {
        // Text outside Latin-1 is refused before anything else, even with no mask.
        if (!text::is_latin1(input))
            return Invalid;
        // Upper-casing rewrites the input in place, so the field shows the upper-case text.
        if (upper_)
            input = text::to_upper(input);
        if (places_.isEmpty())
            return Acceptable;
        // Input may be shorter than the mask and is checked place by place from the start: the
        // mask 99-AA accepts 1 and 12-x but refuses 1a.
        if (input.size() > places_.size())
            return Invalid;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (!fits(places_.at(i), input.at(i)))
                return Invalid;
        }
        return Acceptable;
    }

private:
    QString places_;
    bool upper_;
};

int digits_before_point(const QString& text, const QString& decimal)
{
    int n = 0;
    // Counts only the digits before the first decimal point, so with a comma as the decimal point,
    // -1.234,5 gives 4.
    for (const QChar c : text.section(decimal, 0, 0))
        n += c.isDigit() ? 1 : 0;
    return n;
}

class NumberValidator : public QValidator {
public:
    // Keeps references to the field's members, so a change to decimals, max digits or the last
    // text takes effect without a new validator.
    NumberValidator(const int& decimals, const int& max_digits, const QString& last_text, QObject* parent)
        : QValidator(parent), decimals_(decimals), max_digits_(max_digits), last_text_(last_text) {}

    State validate(QString& input, int&) const override
    {
        const QLocale locale;
        const QString decimal = locale.decimalPoint();
        const QString group = locale.groupSeparator();
        const QString minus = locale.negativeSign();
        // -1 while no decimal point has been seen; after the point, the number of digits behind
        // it.
        int decimal_digits = -1;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QString c = input.mid(i, 1);
            if (input.at(i).isDigit()) {
                // With 2 decimals, 1,23 passes and 1,234 is refused at its third decimal.
                if (decimal_digits >= 0 && ++decimal_digits > decimals_)
                    return Invalid;
            } else if (c == minus || c == u"-") {
                // A minus, the locale's or ASCII, is allowed only as the first character.
                if (i != 0)
                    return Invalid;
            } else if (c == decimal) {
                // No point at all when decimals is 0, and never a second one.
                if (decimals_ == 0 || decimal_digits >= 0)
                    return Invalid;
                decimal_digits = 0;
            } else if (c == group) {
                // Group separators are allowed only before the point; any other character is
                // refused.
                if (decimal_digits >= 0)
                    return Invalid;
            } else {
                return Invalid;
            }
        }
        // Beyond the digits only when the text was longer already (a value set by code), and
        // then only shorter.
        const int before = digits_before_point(input, decimal);
        // With max 5 digits, a typed 123456 is refused. A 1234567 set by code may still be edited
        // down to 123456, because that has fewer digits than the last text.
        if (before > max_digits_ && before > digits_before_point(last_text_, decimal))
            return Invalid;
        // A lone minus does not read as a number and stays Intermediate, so typing can go on.
        return input.isEmpty() || read_decimal(input) ? Acceptable : Intermediate;
    }

private:
    const int& decimals_;
    const int& max_digits_;
    const QString& last_text_;
};

// A digit that would take the number past its digits is refused, also while the text holds a
// longer value set by code (Qt lets any edit of a text its validator refused stand).
class DigitLimit : public QObject {
public:
    explicit DigitLimit(GTMaskNum* field) : QObject(field), field_(field) {}

    // Returning true swallows the key press, so the digit never reaches the field.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.size() != 1 || !typed[0].isDigit())
            return false;
        // Builds the text the key would produce, replacing any selection as the line edit does.
        QString after = field_->text();
        if (field_->hasSelectedText())
            after.replace(field_->selectionStart(), field_->selectedText().size(), typed);
        else
            after.insert(field_->cursorPosition(), typed);
        const QString decimal = QLocale().decimalPoint();
        const int digits = digits_before_point(after, decimal);
        // The same rule as NumberValidator: refused only when over the maximum and also longer
        // than the current text.
        return digits > field_->max_digits() && digits > digits_before_point(field_->text(), decimal);
    }

private:
    GTMaskNum* field_;
};

class DateValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        const QString format = short_date_format();
        // Longer than a date with a four-digit year and two separators.
        if (input.size() > 10)
            return Invalid;
        for (const QChar c : input) {
            // Digits and the format's separator characters pass. Letters never pass, not even the
            // format's own d, M and y.
            if (!c.isDigit() && (c.isLetter() || !format.contains(c)))
                return Invalid;
        }
        // A partly typed date is Intermediate, so it can still be finished.
        return input.isEmpty() || read_short_date(input).isValid() ? Acceptable : Intermediate;
    }
};

// The locale's short date, or ISO where that names the month (as C does).
QString short_date_format()
{
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // A format naming the month would need letters, which the validator refuses, so the digit-only
    // ISO form stands in.
    return format.contains(QLatin1String("MMM")) ? QStringLiteral("yyyy-MM-dd") : format;
}

// A date field's form: the short date with a four-digit year, so that a date read back from the
// field keeps its century; only a year typed with two digits goes through year_of_two_digits.
QString field_date(const QDate& date)
{
    QString format = short_date_format();
    // dd.MM.yy becomes dd.MM.yyyy.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return date.isValid() ? QLocale().toString(date, format) : QString();
}

}  // namespace

namespace {

QLocale number_locale()
{
    QLocale locale;
    // Thousands are always grouped, even where the locale would leave them out.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

}  // namespace

QString format_number(double value, int decimals)
{
    return number_locale().toString(value, 'f', decimals);
}

CellFormatter::CellFormatter() : number_locale_(number_locale()), date_format_(short_date_format())
{
    const QString point = number_locale_.decimalPoint(), group = number_locale_.groupSeparator(),
                  minus = number_locale_.negativeSign();
    // plain_number can write only one-character signs; otherwise plain_ stays false and the locale
    // formats everything.
    if (point.size() != 1 || group.size() != 1 || minus.size() != 1)
        return;
    decimal_point_ = point.at(0);
    group_separator_ = group.at(0);
    minus_ = minus.at(0);
    // Locales with other digits or groups than threes of Western digits keep the locale's own way.
    plain_ = true;
    QString text;
    // The probes cover rounding, negatives, group boundaries and twelve-digit values; any
    // difference from the locale's own text turns the fast path off.
    for (const double probe : {0.5, -7.0, 1234.5, -12345.67, 9876543.21, 123456789012.0})
        plain_ = plain_ && plain_number(probe, 2, text) && text == number_locale_.toString(probe, 'f', 2);
}

QString CellFormatter::number(double value, int decimals) const
{
    QString text;
    number(value, decimals, text);
    return text;
}

void CellFormatter::number(double value, int decimals, QString& text) const
{
    // When the fast path is off or declines, the locale formats the number.
    if (!plain_ || !plain_number(value, decimals, text))
        text = number_locale_.toString(value, 'f', decimals);
}

// The locale's text of a number written without its machinery, false where that could differ:
// an exact tie (0.125 to two places), a negative that rounds to zero, very large numbers, more
// than three decimals. The number times 10^decimals is exact in a 64-bit mantissa, so its
// rounding is exact too.
bool CellFormatter::plain_number(double value, int decimals, QString& text) const
{
    // With a long double of fewer than 64 mantissa bits, every number goes through the locale.
    if constexpr (std::numeric_limits<long double>::digits < 64)
        return false;
    constexpr long long powers[] = {1, 10, 100, 1000};
    // Limited to finite values below 1e12 with up to three decimals.
    if (!std::isfinite(value) || std::fabs(value) >= 1e12 || decimals < 0 || decimals > 3)
        return false;
    const long double scaled = std::fabs(static_cast<long double>(value)) * powers[decimals];
    const long double whole_part = std::floor(scaled);
    // An exact .5 after scaling is left to the locale, whose rule for ties may differ.
    if (scaled - whole_part == 0.5L)
        return false;
    unsigned long long n = static_cast<unsigned long long>(std::floor(scaled + 0.5L));
    // A negative that rounds to zero, such as -0.001 at two places, is left to the locale, which
    // decides about the minus.
    if (n == 0 && std::signbit(value))
        return false;
    char16_t digits[48];
    char16_t* at = std::end(digits);
    // Fills the buffer from its end: decimals first, then the point, then the whole digits. 1234.5
    // at two places gives 1,234.50 in an English locale.
    for (int i = 0; i < decimals; ++i, n /= 10)
        *--at = char16_t(u'0' + n % 10);
    if (decimals > 0)
        *--at = decimal_point_.unicode();
    // The digits == 0 test writes at least one whole digit, so 0.25 keeps its leading 0; a
    // separator goes before every third digit.
    for (int digits = 0; digits == 0 || n > 0; ++digits, n /= 10) {
        if (digits > 0 && digits % 3 == 0)
            *--at = group_separator_.unicode();
        *--at = char16_t(u'0' + n % 10);
    }
    if (std::signbit(value))
        *--at = minus_.unicode();
    text.setUnicode(reinterpret_cast<const QChar*>(at), qsizetype(std::end(digits) - at));
    return true;
}

QString CellFormatter::short_date(const QDate& date)
{
    if (!date.isValid())
        return {};
    // Texts are cached by Julian day, so each date is formatted once per formatter.
    auto found = dates_.constFind(date.toJulianDay());
    if (found == dates_.constEnd())
        found = dates_.insert(date.toJulianDay(), locale_.toString(date, date_format_));
    return *found;
}

std::optional<double> read_number(const QString& text)
{
    const QLocale locale;
    QString plain = text.trimmed();
    plain.remove(locale.groupSeparator());
    if (plain.startsWith(u'-'))
        plain.replace(0, 1, locale.negativeSign());
    bool ok = false;
    const double value = locale.toDouble(plain, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<mumps::Number> read_decimal(const QString& text)
{
    const QLocale locale;
    QString plain = text.trimmed();
    plain.remove(locale.groupSeparator());
    // Normalised to the ASCII point and minus, so the check below and Number::parse see one form.
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    plain.replace(locale.negativeSign(), QStringLiteral("-"));
    // The sign is removed here and applied again after parsing, from the trimmed original text.
    if (plain.startsWith(u'-') || plain.startsWith(u'+'))
        plain.remove(0, 1);
    bool digit = false, point = false;
    for (const QChar c : plain) {
        // Only ASCII digits and at most one point pass; text with no digit, like a lone point, is
        // no number.
        if (c.isDigit() && c.unicode() < 128) {
            digit = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit)
        return std::nullopt;
    try {
        const mumps::Number n = mumps::Number::parse(plain.toStdString());
        return text.trimmed().startsWith(locale.negativeSign()) || text.trimmed().startsWith(u'-') ? n.negated() : n;
    } catch (const std::exception&) {
        return std::nullopt;  // more digits than a number holds
    }
}

QString format_decimal(const mumps::Number& value, int decimals)
{
    const QLocale locale = number_locale();
    // The canonical digits as they are: a list fills a cell with this for every row.
    const std::string canonical = value.rounded(std::max(0, decimals)).to_string();
    std::string_view digits = canonical;
    const bool negative = digits.starts_with('-');
    if (negative)
        digits.remove_prefix(1);
    const std::size_t point = digits.find('.');
    std::string_view whole = digits.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    // An empty whole part is written as 0.
    if (whole.empty())
        whole = "0";
    const QString group = locale.groupSeparator();
    QString out;
    out.reserve(qsizetype(whole.size() + whole.size() / 3 * group.size() + decimals + 3));
    if (negative)
        out += locale.negativeSign();
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A separator goes before each group of three counted from the right: 1234567 gives
        // 1,234,567.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += group;
        out += QLatin1Char(whole[i]);
    }
    if (decimals > 0) {
        out += locale.decimalPoint();
        out += QLatin1String(fraction.data(), qsizetype(fraction.size()));
        // The fraction is padded with zeros to the places: 1.5 at two places gives 1.50.
        for (int i = int(fraction.size()); i < decimals; ++i)
            out += QLatin1Char('0');
    }
    return out;
}

QString format_short_date(const QDate& date)
{
    return date.isValid() ? QLocale().toString(date, short_date_format()) : QString();
}

QDate read_short_date(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QLocale locale;
    QString format = short_date_format();
    // A single d or M accepts a day or month of one or two digits.
    format.replace(QLatin1String("dd"), QLatin1String("d")).replace(QLatin1String("MM"), QLatin1String("M"));
    const bool short_year = !format.contains(QLatin1String("yyyy"));
    QDate date = locale.toDate(trimmed, format);
    if (date.isValid()) {
        if (short_year)
            date = date.addYears(year_of_two_digits(date.year() % 100) - date.year());
        return date;
    }
    if (short_year)
        return locale.toDate(trimmed, QString(format).replace(QLatin1String("yy"), QLatin1String("yyyy")));
    return {};
}

int year_of_two_digits(int two_digits)
{
    // The century pivot is at 70.
    return two_digits < 70 ? 2000 + two_digits : 1900 + two_digits;
}

GTMaskText::GTMaskText(QWidget* parent) : TextBox(parent)
{
    update_validator();
}

void GTMaskText::set_mask(const QString& mask)
{
    mask_ = mask;
    update_validator();
}

void GTMaskText::set_upper_case(bool on)
{
    upper_ = on;
    update_validator();
}

void GTMaskText::update_validator()
{
    // A leading > asks for upper case and takes no place.
    const bool upper_mark = mask_.startsWith(u'>');
    const QString places = upper_mark ? mask_.mid(1) : mask_;
    // An empty mask allows up to 32767 characters; otherwise the length is the number of places.
    setMaxLength(places.isEmpty() ? 32767 : int(places.size()));
    // The old validator is deleted before its replacement is set.
    delete validator();
    setValidator(new MaskValidator(places, upper_ || upper_mark, this));
}

GTMaskNum::GTMaskNum(QWidget* parent) : TextBox(parent)
{
    delete validator();
    // Replaces whatever validator TextBox set.
    setValidator(new NumberValidator(decimals_, max_digits_, last_text_, this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Validation runs before textChanged, so during an edit last_text_ still holds the text from
    // before it.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { last_text_ = text; });
    installEventFilter(new DigitLimit(this));
}

void GTMaskNum::set_decimals(int decimals)
{
    // Negative decimals are clamped to 0.
    decimals_ = std::max(0, decimals);
}

void GTMaskNum::set_max_digits(int digits)
{
    // At least one digit is always allowed.
    max_digits_ = std::max(1, digits);
}

mumps::Number GTMaskNum::decimal_value() const
{
    // Unreadable text gives a default Number.
    return read_decimal(text()).value_or(mumps::Number());
}

void GTMaskNum::set_decimal_value(const mumps::Number& value)
{
    setText(format_decimal(value, decimals_));
}

double GTMaskNum::value() const
{
    return read_number(text()).value_or(0.0);
}

void GTMaskNum::set_value(double value)
{
    setText(format_number(value, decimals_));
}

void GTMaskNum::finish_input()
{
    if (const auto value = read_decimal(text())) {
        // With 2 decimals in a German locale, 1234,5 becomes 1.234,50; the text is set only when
        // it changes.
        const QString tidy = format_decimal(*value, decimals_);
        if (tidy != text())
            setText(tidy);
    }
}

GTMaskDate::GTMaskDate(QWidget* parent) : TextBox(parent)
{
    delete validator();
    setValidator(new DateValidator(this));
}

QDate GTMaskDate::date_value() const
{
    return read_short_date(text());
}

void GTMaskDate::set_date_value(const QDate& date)
{
    setText(field_date(date));
}

void GTMaskDate::finish_input()
{
    const QDate date = date_value();
    // Rewrites a readable date into the four-digit-year form, and only when that differs from the
    // text shown.
    if (date.isValid() && field_date(date) != text())
        setText(field_date(date));
}

}  // namespace orbisk::controls
