#pragma once
// Masked fields: text with a mask, number with decimals, date. They are text
// boxes (Change also when code sets the value, KeyPress, KeyUp with the key code,
// GotFocus, LostFocus) and so line edits that text_markieren takes. Numbers and
// dates are shown and read in the default QLocale.

#include "controls/PlainControls.h"

#include "number/Number.h"

#include <QDate>
#include <QHash>
#include <QLocale>

#include <optional>

namespace orbisk::controls {

// Mask: one character per position; the field takes at most that many.
//   9  a digit          #  a digit, a blank, + or -
//   A  a letter or digit   L or ?  a letter
//   C, X, & or any other  any character
// A leading ">" turns what the user types into capitals, like set_upper_case.
class GTMaskText : public TextBox {
    Q_OBJECT
public:
    explicit GTMaskText(QWidget* parent = nullptr);

    QString mask() const { return mask_; }
    void set_mask(const QString& mask);
    bool upper_case() const { return upper_; }
    void set_upper_case(bool on);

private:
    void update_validator();

    QString mask_;
    bool upper_ = false;
};

// A number field. It takes at most decimals() digits after the point and max_digits() before
// it: a key that would go beyond is refused, so that what is typed stays in the range the
// arithmetic behind the field can carry. A longer value set by code stays, and can be shortened
// by typing. Leaving the field writes the value in its full form ("1.234,500"), exactly as typed.
class GTMaskNum : public TextBox {
    Q_OBJECT
public:
    explicit GTMaskNum(QWidget* parent = nullptr);

    static constexpr int default_max_digits = 12;

    int decimals() const { return decimals_; }
    void set_decimals(int decimals);
    int max_digits() const { return max_digits_; }
    void set_max_digits(int digits);

    // An empty or unreadable text is 0.
    double value() const;
    void set_value(double value);
    // The value exactly as typed.
    mumps::Number decimal_value() const;
    void set_decimal_value(const mumps::Number& value);

protected:
    void finish_input() override;

private:
    int decimals_ = 0;
    int max_digits_ = default_max_digits;
    QString last_text_;  // the text before the key now being checked
};

// Shows the default locale's short date with a four-digit year ("02.03.2026" in German); reads
// two-digit years too.
class GTMaskDate : public TextBox {
    Q_OBJECT
public:
    explicit GTMaskDate(QWidget* parent = nullptr);

    // Null for an empty or unreadable text.
    QDate date_value() const;
    void set_date_value(const QDate& date);  // a null date empties the field

protected:
    void finish_input() override;
};

// A number in the default locale with group separators and the given decimals
// ("1.234,50" in German, "1,234.50" in C).
QString format_number(double value, int decimals);
// Reads a number typed in the default locale, group separators allowed.
std::optional<double> read_number(const QString& text);
// The same exactly, never through binary floating point.
std::optional<mumps::Number> read_decimal(const QString& text);
// An exact number as format_number writes it, all its digits kept (rounded half away from zero
// to the decimals, when it has more).
QString format_decimal(const mumps::Number& value, int decimals);
// The default locale's short date ("dd.MM.yy" in German; ISO where the locale names
// the month, as C does).
QString format_short_date(const QDate& date);
// format_number and format_short_date for the cells of a long list: the default locale and its
// formats are looked up once, and each day is formatted once.
class CellFormatter {
public:
    CellFormatter();
    QString number(double value, int decimals) const;
    // The same written over text, in the room it has.
    void number(double value, int decimals, QString& text) const;
    QString short_date(const QDate& date);

private:
    bool plain_number(double value, int decimals, QString& text) const;

    QLocale number_locale_;
    QChar decimal_point_, group_separator_, minus_;
    bool plain_ = false;  // plain_number writes what the locale writes
    QLocale locale_;
    QString date_format_;
    QHash<qint64, QString> dates_;
};
// Reads a date in the default locale's short form, day and month with one or two
// digits; a two-digit year by year_of_two_digits.
QDate read_short_date(const QString& text);
// The one century rule of the system, shared with the server: a two-digit year 00-69 is
// 2000-2069, 70-99 is 1970-1999.
int year_of_two_digits(int two_digits);

}  // namespace orbisk::controls
