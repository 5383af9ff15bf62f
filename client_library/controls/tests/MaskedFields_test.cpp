/*
 * Checks the masked input fields and the formatters behind them. GTMaskNum shows, reads and tidies
 * numbers in the default locale and keeps typed values as exact decimals within a digit bound, and
 * format_decimal rounds and groups such decimals. CellFormatter must write exactly what
 * format_number and format_short_date write, GTMaskDate applies a century rule to two-digit years,
 * and GTMaskText filters typing through a mask. LocaleGuard sets the default locale for a case,
 * and InWindow gives a field the focus in an active window with a second field, so leave() fires
 * LostFocus and the tidying that comes with it.
 */
#include "controls/MaskedFields.h"

#include <QLocale>
#include <QDate>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "Typing.h"

using namespace orbisk::controls;
using orbisk::controls::typing::type_text;

namespace {

struct LocaleGuard {
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    // The destructor sets the C locale, not the one in force before, so every test starts from C.
    ~LocaleGuard() { QLocale::setDefault(QLocale::c()); }
};

const QLocale german(QLocale::German, QLocale::Germany);

// A field in a shown window, with a second field to move the focus to.
template <typename Field>
struct InWindow {
    QWidget window;
    Field* field = new Field(&window);
    QLineEdit* next = new QLineEdit(&window);

    InWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(next);
        window.show();
        window.activateWindow();
        // A failure here is recorded, but the case still runs.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }
    // Moving the focus away is what makes the field tidy its text and emit LostFocus.
    void leave() { next->setFocus(Qt::TabFocusReason); }
};

}  // namespace

TEST(GTMaskNum, ValuesAreShownAndReadInTheDefaultLocale)
{
    struct Case {
        QLocale locale;
        double value;
        int decimals;
        const char* text;
    } const cases[] = {
        {german, 1234.5, 2, "1.234,50"},
        {QLocale::c(), 1234.5, 2, "1,234.50"},
        {german, -0.1234, 4, "-0,1234"},
        {QLocale::c(), 1234567, 0, "1,234,567"},
        {german, 0, 2, "0,00"},
    };
    for (const Case& c : cases) {
        // The guard is made before the field and lives through the case: under the German locale,
        // 1234.5 at two decimals shows as "1.234,50".
        LocaleGuard locale(c.locale);
        GTMaskNum field;
        field.set_decimals(c.decimals);
        QSignalSpy change(&field, &GTMaskNum::Change);
        field.set_value(c.value);
        EXPECT_EQ(field.text(), c.text);
        EXPECT_DOUBLE_EQ(field.value(), c.value) << c.text;
        // Setting a value by code emits Change exactly once.
        EXPECT_EQ(change.count(), 1) << c.text;
    }
}

TEST(GTMaskNum, TypedNumbersAreCheckedAndTidiedWhenLeft)
{
    struct Case {
        QLocale locale;
        const char* typed;
        const char* shown;  // after leaving the field
        double value;
    } const cases[] = {
        {german, "1234,5", "1.234,50", 1234.5},
        {german, "12,345", "12,34", 12.34},   // a third decimal is refused
        {german, "12a3", "123,00", 123},      // letters are refused
        {QLocale::c(), "-7.5", "-7.50", -7.5},
        {QLocale::c(), "", "", 0},
    };
    for (const Case& c : cases) {
        LocaleGuard locale(c.locale);
        InWindow<GTMaskNum> w;
        w.field->set_decimals(2);
        QSignalSpy lost(w.field, &GTMaskNum::LostFocus);
        type_text(w.field, c.typed);
        // Leaving the field reformats it: German "1234,5" becomes "1.234,50", and an empty field
        // stays empty with the value 0.
        w.leave();
        EXPECT_EQ(w.field->text(), c.shown) << c.typed;
        EXPECT_DOUBLE_EQ(w.field->value(), c.value) << c.typed;
        EXPECT_EQ(lost.count(), 1);
    }
}

// An exact decimal is written rounded to its places, grouped by threes, with the locale's signs.
TEST(GTMaskNum, DecimalsAreWrittenRoundedAndGroupedInTheDefaultLocale)
{
    struct Case {
        const char* value;
        int decimals;
        const char* german;
        const char* english;
    } const cases[] = {
        {"0", 2, "0,00", "0.00"},
        {".5", 2, "0,50", "0.50"},
        {"-.005", 2, "-0,01", "-0.01"},
        {"-.004", 2, "0,00", "0.00"},
        {"12", 0, "12", "12"},
        {"123", 2, "123,00", "123.00"},
        {"1234", 0, "1.234", "1,234"},
        {"-1234567.125", 2, "-1.234.567,13", "-1,234,567.13"},
        {"999999.995", 2, "1.000.000,00", "1,000,000.00"},
        {"100000.1", 3, "100.000,100", "100,000.100"},
        {"1.5", 0, "2", "2"},
    };
    for (const Case& c : cases) {
        // Rounding goes half away from zero: -.005 gives -0,01 and 1.5 gives 2. -.004 rounds to
        // zero and shows without a sign, and 999999.995 carries into a new group, giving
        // 1.000.000,00.
        const orbisk::mumps::Number n = orbisk::mumps::Number::parse(c.value);
        {
            LocaleGuard locale(german);
            EXPECT_EQ(format_decimal(n, c.decimals), c.german) << c.value;
        }
        // The inner guard has already put back the C locale; this one holds to the end of the
        // iteration.
        LocaleGuard locale(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(format_decimal(n, c.decimals), c.english) << c.value;
    }
}

// Typed numbers keep every digit: the field formats the exact decimal, never a double.
TEST(GTMaskNum, LongNumbersAreKeptExactlyAndTheDigitsAreBounded)
{
    LocaleGuard locale(german);
    struct Case {
        int max_digits;
        const char* typed;
        const char* shown;  // after leaving the field
        const char* value;  // the exact value
    } const cases[] = {
        {19, "1234567890123456789", "1.234.567.890.123.456.789,000", "1234567890123456789"},
        {19, "9999999999999999,999", "9.999.999.999.999.999,999", "9999999999999999.999"},
        {19, "-12345678901234567,5", "-12.345.678.901.234.567,500", "-12345678901234567.5"},
        {9, "99999999999999999999", "999.999.999,000", "999999999"},  // the tenth 9 on is refused
        {9, "1234567890,5", "123.456.789,500", "123456789.5"},
        {GTMaskNum::default_max_digits, "", "", "0"},
    };
    for (const Case& c : cases) {
        InWindow<GTMaskNum> w;
        // Every case uses three decimals. With nine digits allowed, "1234567890,5" keeps
        // 123456789, refuses the 0, accepts ",5" and shows "123.456.789,500".
        w.field->set_decimals(3);
        w.field->set_max_digits(c.max_digits);
        type_text(w.field, c.typed);
        w.leave();
        EXPECT_EQ(w.field->text(), c.shown) << c.typed;
        // The exact value drops trailing zeros and is "0" for an empty field.
        EXPECT_EQ(w.field->decimal_value().to_string(), c.value) << c.typed;
    }

    // A longer value set by code stays, and typing can only shorten it.
    InWindow<GTMaskNum> w;
    w.field->set_decimals(0);
    w.field->set_max_digits(3);
    // Set by code, 123456 stays even though it has more than three digits.
    w.field->set_decimal_value(orbisk::mumps::Number::parse("123456"));
    EXPECT_EQ(w.field->text(), "123.456");
    w.field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.field, Qt::Key_End);
    // The field is already over its bound, so the 7 is refused; Backspace still removes the last
    // digit.
    type_text(w.field, "7");
    EXPECT_EQ(w.field->text(), "123.456");
    QTest::keyClick(w.field, Qt::Key_Backspace);
    EXPECT_EQ(w.field->text(), "123.45");
}

// The list's formatter writes every number and date exactly as the single-value functions do,
// in locales with other separators, groups and digits too, at exact ties, near zero and far out.
TEST(CellFormatter, WritesWhatFormatNumberAndFormatShortDateWrite)
{
    std::vector<double> values{0, -0.0, 0.004, -0.004, -0.005, 0.005, 0.125, -0.125, 0.375, 2.675, 1.005,
                               999.995, 1000, -1000, 1234.5, 12345.678, 999999.999, 1e11 + 0.25, -5e11,
                               1e12, 1.5e15, 1e300, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
    // A fixed seed gives the same values on every run.
    std::mt19937_64 random(14);
    for (int i = 0; i < 2000; ++i)
        values.push_back(std::uniform_real_distribution<double>(-2e6, 2e6)(random));
    for (int i = 0; i < 500; ++i)
        values.push_back(double(std::uniform_int_distribution<int>(-400000, 400000)(random)) / 8);
    const QDate dates[] = {QDate(), QDate(1999, 12, 31), QDate(2026, 3, 1), QDate(2069, 1, 2), QDate(2026, 3, 1)};
    // The locales differ in decimal and group signs, in how digits are grouped and, for Arabic, in
    // the digits themselves.
    for (const QLocale& locale : {german, QLocale::c(), QLocale(QLocale::English, QLocale::India),
                                  QLocale(QLocale::French, QLocale::France), QLocale(QLocale::German, QLocale::Switzerland),
                                  QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::Spanish, QLocale::Spain)}) {
        SCOPED_TRACE(locale.name().toStdString());
        LocaleGuard guard(locale);
        CellFormatter format;
        // Starting longer than any result checks that the overload writing into cell replaces all
        // of its content.
        QString cell = QStringLiteral("a longer text than any number");  // written over, value after value
        for (const int decimals : {0, 2, 3, 4}) {
            for (const double value : values) {
                const QString expected = format_number(value, decimals);
                // ASSERT ends the test at the first mismatch instead of reporting thousands of
                // them.
                ASSERT_EQ(format.number(value, decimals).toStdString(), expected.toStdString()) << value << " " << decimals;
                format.number(value, decimals, cell);
                ASSERT_EQ(cell, expected) << value << " " << decimals;
            }
        }
        // The null date and a date given twice are among them; each must match format_short_date.
        for (const QDate& date : dates)
            EXPECT_EQ(format.short_date(date), format_short_date(date));
    }
}

TEST(GTMaskDate, ShortDateInTheDefaultLocaleWithTheSystemsCenturyRule)
{
    LocaleGuard locale(german);
    struct Case {
        const char* text;
        QDate date;
    } const cases[] = {
        {"14.05.04", QDate(2004, 5, 14)},
        {"1.1.00", QDate(2000, 1, 1)},
        {"31.12.99", QDate(1999, 12, 31)},
        {"31.12.69", QDate(2069, 12, 31)},
        {"01.01.70", QDate(1970, 1, 1)},
        {"14.05.2004", QDate(2004, 5, 14)},
        {"", QDate()},
        {"31.02.04", QDate()},
    };
    // One field serves every case, since setText alone is enough for date_value to read the text.
    // Two-digit years 00 to 69 read as 20xx and 70 to 99 as 19xx, so "31.12.69" gives 2069 and
    // "01.01.70" gives 1970. An impossible date such as 31.02.04 reads as null.
    GTMaskDate field;
    for (const Case& c : cases) {
        field.setText(c.text);
        EXPECT_EQ(field.date_value(), c.date) << c.text;
    }
    QSignalSpy change(&field, &GTMaskDate::Change);
    field.set_date_value(QDate(2026, 3, 2));
    // A date set by code is written with a four-digit year.
    EXPECT_EQ(field.text(), "02.03.2026");
    EXPECT_EQ(change.count(), 1);
    field.set_date_value(QDate());
    EXPECT_EQ(field.text(), "");
}

TEST(GTMaskDate, TypedDateIsTidiedWhenLeftAndLettersAreRefused)
{
    LocaleGuard locale(german);
    InWindow<GTMaskDate> w;
    // The x is refused while typing; leaving the field pads day and month and widens the year by
    // the century rule.
    type_text(w.field, "2x.3.26");
    EXPECT_EQ(w.field->text(), "2.3.26");
    w.leave();
    EXPECT_EQ(w.field->text(), "02.03.2026");
    EXPECT_EQ(w.field->date_value(), QDate(2026, 3, 2));
}

TEST(GTMaskDate, EveryDateReadsBackInItsCentury)
{
    LocaleGuard locale(german);
    // Shown and read back unchanged, also outside the years a two-digit year can name.
    for (const QDate& date : {QDate(2099, 12, 31), QDate(1950, 6, 1), QDate(2070, 1, 1), QDate(1969, 12, 31)}) {
        GTMaskDate field;
        field.set_date_value(date);
        // 1950 and 2099 would not survive a two-digit year under the rule, so the text must carry
        // all four digits.
        EXPECT_EQ(field.date_value(), date) << field.text().toStdString();
    }
    // Typed as a clerk does: over the selected text, then Tab. A two-digit year goes through the
    // century rule, a four-digit one stands.
    struct Case {
        const char* typed;
        const char* shown;
        QDate date;
    } const cases[] = {
        {"31.12.2099", "31.12.2099", QDate(2099, 12, 31)}, {"1.2.69", "01.02.2069", QDate(2069, 2, 1)},
        {"1.2.70", "01.02.1970", QDate(1970, 2, 1)},      {"31.12.1950", "31.12.1950", QDate(1950, 12, 31)},
    };
    for (const Case& c : cases) {
        InWindow<GTMaskDate> w;
        w.field->set_date_value(QDate(2026, 3, 2));
        // Ctrl+A and Backspace clear the set date, so the typed text stands alone.
        QTest::keyClick(w.field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.field, Qt::Key_Backspace);
        type_text(w.field, c.typed);
        w.leave();
        EXPECT_EQ(w.field->text(), c.shown) << c.typed;
        EXPECT_EQ(w.field->date_value(), c.date) << c.typed;
    }
}

TEST(GTMaskDate, CLocaleUsesIsoDates)
{
    LocaleGuard locale(QLocale::c());
    GTMaskDate field;
    field.set_date_value(QDate(2026, 3, 2));
    // The C locale writes ISO dates, year-month-day.
    EXPECT_EQ(field.text(), "2026-03-02");
    EXPECT_EQ(field.date_value(), QDate(2026, 3, 2));
}

TEST(GTMaskText, MaskLimitsWhatIsTyped)
{
    struct Case {
        const char* mask;
        bool upper;
        const char* typed;
        const char* want;
    } const cases[] = {
        {">CCCCCCCCCCCCCCCCCC", false, "straße à la ÿ", "STRAßE À LA ÿ"},
        {"CCC", true, "abcd", "ABC"},
        {"CCC", false, "abcd", "abc"},
        {"999999", false, "12ab345678", "123456"},
        {"", false, "Preis 5 €", "Preis 5 "},  // outside Latin-1: refused
        {"LL9", false, "a1b2", "ab2"},
    };
    for (const Case& c : cases) {
        InWindow<GTMaskText> w;
        // "9" takes digits and "L" letters, one character per mask place. "LL9" with "a1b2" keeps
        // a, refuses 1, keeps b and takes 2 for the digit place, giving "ab2". A leading ">"
        // upper-cases what is typed, though ß and ÿ stay as typed.
        w.field->set_mask(c.mask);
        w.field->set_upper_case(c.upper);
        type_text(w.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(w.field->text(), QString::fromUtf8(c.want)) << c.mask << " " << c.typed;
    }
}

TEST(GTMaskText, EventsChangeKeyUpAndLostFocus)
{
    InWindow<GTMaskText> w;
    w.field->set_mask("999999");
    QSignalSpy change(w.field, &GTMaskText::Change);
    QSignalSpy up(w.field, &GTMaskText::KeyUp);
    QSignalSpy lost(w.field, &GTMaskText::LostFocus);
    w.field->setText("4711");
    // KeyUp carries the Windows virtual-key codes, 13 for Return and 36 for Home; setText counts
    // as the one Change.
    QTest::keyClick(w.field, Qt::Key_Return);
    QTest::keyClick(w.field, Qt::Key_Home);
    w.leave();
    EXPECT_EQ(change.count(), 1);
    ASSERT_EQ(up.count(), 2);
    EXPECT_EQ(up.at(0).at(0).toInt(), 13);
    EXPECT_EQ(up.at(1).at(0).toInt(), 36);
    // Leaving the field emits LostFocus once.
    EXPECT_EQ(lost.count(), 1);
}
