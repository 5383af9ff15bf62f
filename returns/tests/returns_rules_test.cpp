// The register's rules that need no server: set_buttons, the package text, the filter record
// with its dates and roll-forward, and the money format.

#include "FilterSatz.h"
#include "KopfRegeln.h"

#include "platform/Settings.h"
#include "platform/testing/TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace orbisk::returns;

// Each case pairs a header state with the buttons expected for it. The knoepfe helper sets discard
// to true in every case and gives positions, info and print one shared flag, so a case states only
// five values. For example, an expert on a new document (status 0) gets the status box and save,
// but nothing to delete yet.
TEST(SetButtons, EnablingFollowsStatusExpertChangesAndPositions)
{
    struct Case {
        const char* what;
        KopfLage lage;
        KopfKnoepfe want;
    };
    // status, expert, modified, supplier, article supplier, kind, type, positions, saved
    auto lage = [](int s, bool x, bool g, bool l, bool l1, bool a, bool t, int p, bool saved) {
        // The arguments go into KopfLage in the order the comment above lists them.
        return KopfLage{s, x, g, l, l1, a, t, p, saved};
    };
    // status box, save, discard, positions, info, print, book, delete
    auto knoepfe = [](bool st, bool sp, bool po, bool bu, bool lo) {
        return KopfKnoepfe{st, sp, true, po, po, po, bu, lo};
    };
    const Case cases[] = {
        {"nothing chosen", lage(-1, false, false, false, false, false, false, 0, false),
         knoepfe(false, false, false, false, false)},
        {"new, all fields, modified, user", lage(0, false, true, true, true, true, true, 0, false),
         knoepfe(false, true, false, false, false)},
        {"new, expert: nothing to delete yet", lage(0, true, true, true, true, true, true, 0, false),
         knoepfe(true, true, false, false, false)},
        {"modified without return type", lage(1, true, true, true, true, true, false, 0, true),
         knoepfe(true, false, true, true, true)},
        {"modified without article supplier", lage(1, false, true, true, false, true, true, 0, true),
         knoepfe(false, false, true, false, false)},
        {"unmodified, complete", lage(2, false, false, true, true, true, true, 3, true),
         knoepfe(false, false, true, false, false)},
        {"expert, positions", lage(3, true, false, true, true, true, true, 3, true),
         knoepfe(true, false, true, true, false)},
        {"expert, no positions", lage(5, true, true, true, true, true, true, 0, true),
         knoepfe(true, true, true, true, true)},
        {"user, no positions", lage(1, false, false, true, true, true, true, 0, true),
         knoepfe(false, false, true, false, false)},
    };
    // The case name is streamed after the check, so a failing case names itself.
    for (const Case& c : cases)
        EXPECT_EQ(kopf_knoepfe(c.lage), c.want) << c.what;
}

// paket_text joins the rows with "|" and keeps empty rows as empty fields. paket_zeilen always
// takes the first field, even when it is empty, and stops at any later empty field. So "A1||B2"
// loads only A1, while "|B2" loads "" and B2.
TEST(PaketText, JoinsRowsAndLoadsUpToTheFirstEmptyField)
{
    EXPECT_EQ(paket_text({"A1", "", "B2"}), "A1||B2");
    EXPECT_EQ(paket_text({""}), "");
    struct Case {
        const char* text;
        QStringList rows;
    };
    const Case cases[] = {
        {"A1||B2", {"A1"}},
        {"", {""}},
        {"|B2", {"", "B2"}},
        {"P1|P2|P3", {"P1", "P2", "P3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paket_zeilen(QString::fromUtf8(c.text)), c.rows) << c.text;
    QStringList many;
    for (int i = 1; i <= 120; ++i)
        many.append(QString::number(i));
    // 120 fields are cut to 100 rows.
    EXPECT_EQ(paket_zeilen(many.join(QLatin1Char('|'))).size(), 100);
}

// Dates are written as dd.MM.yyyy. Two-digit years are read by a fixed split: 00 to 69 become 2000
// to 2069, and 70 to 99 become 1970 to 1999. One-digit days and months and four-digit years are
// accepted. ISO text, impossible days such as 31.02, and words give an invalid QDate.
TEST(FilterDatum, FourDigitYearsWrittenTwoDigitYearsReadByTheCenturyRule)
{
    EXPECT_EQ(filter_datum_text(QDate(2024, 3, 5)), "05.03.2024");
    EXPECT_EQ(filter_datum_text(QDate(1999, 12, 31)), "31.12.1999");
    // Every date survives the round trip, before 2000 too.
    for (const QDate d : {QDate(1950, 6, 1), QDate(1999, 12, 31), QDate(2070, 1, 1), QDate(2099, 12, 31)})
        EXPECT_EQ(filter_datum_lesen(filter_datum_text(d)), d) << d.toString().toStdString();
    // An invalid date is written as empty text.
    EXPECT_EQ(filter_datum_text(QDate()), "");
    struct Case {
        const char* text;
        QDate want;
    };
    const Case cases[] = {
        {"05.03.24", QDate(2024, 3, 5)},  {"31.12.99", QDate(1999, 12, 31)}, {"01.01.00", QDate(2000, 1, 1)},
        {"31.12.69", QDate(2069, 12, 31)}, {"01.01.70", QDate(1970, 1, 1)},
        {"5.3.24", QDate(2024, 3, 5)},    {"05.03.1999", QDate(1999, 3, 5)}, {"", QDate()},
        {"2024-03-05", QDate()},          {"31.02.24", QDate()},             {"heute", QDate()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter_datum_lesen(QString::fromUtf8(c.text)), c.want) << c.text;
}

// The third field is the end date. When it lies before today, it is replaced by today in
// four-digit form and the record is padded to eight fields. With today at 2 March 2026, "01.03.26"
// becomes "02.03.2026". "02.03.26" is not past, so it stays as written. An empty end date stays
// empty.
TEST(FilterVorrollen, PastEndDateBecomesTodayAndNoFieldIsLost)
{
    const QDate heute(2026, 3, 2);
    struct Case {
        const char* satz;
        const char* want;
    };
    const Case cases[] = {
        {"2|01.01.00|01.03.26|3|70001|P1|12|Schraube", "2|01.01.00|02.03.2026|3|70001|P1|12|Schraube"},
        {"|01.01.25|01.03.26|||||", "|01.01.25|02.03.2026|||||"},
        {"|01.01.25|01.03.26", "|01.01.25|02.03.2026|||||"},
        {"|01.01.2025|01.03.2026|||||", "|01.01.2025|02.03.2026|||||"},
        {"|01.01.25|02.03.26|||||x", "|01.01.25|02.03.26|||||x"},
        {"|01.01.25|31.12.26|||||", "|01.01.25|31.12.26|||||"},
        {"|01.01.25||||||", "|01.01.25||||||"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter_vorrollen(QString::fromUtf8(c.satz), heute), QString::fromUtf8(c.want)) << c.satz;
}

// The record lives in the settings under Malvorin/Filter/Filter. With nothing saved, the
// roll-forward creates no entry. A record without an end date is left as it is. Only a past end
// date is rewritten there.
TEST(FilterVorrollen, StartUpWritesOnlyWhenAnEndDateIsSaved)
{
    using namespace orbisk::platform;
    filter_satz_vorrollen(QDate(2026, 3, 2));
    EXPECT_FALSE(settings::contains("Malvorin", "Filter", "Filter"));
    filter_satz_speichern("1|01.01.26||||||");
    filter_satz_vorrollen(QDate(2026, 3, 2));
    EXPECT_EQ(filter_satz_lesen(), "1|01.01.26||||||");
    filter_satz_speichern("1|01.01.26|15.02.26||||12|Text");
    filter_satz_vorrollen(QDate(2026, 3, 2));
    EXPECT_EQ(filter_satz_lesen(), "1|01.01.26|02.03.2026||||12|Text");
}

// The default locale is set first because wert_text follows it. Every value gets thousands
// separators and exactly two decimals, so 1234567.891 rounds to 1.234.567,89.
TEST(WertText, MoneyFormatUnderGermanSettings)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(wert_text(1234.5), "1.234,50");
    EXPECT_EQ(wert_text(0), "0,00");
    EXPECT_EQ(wert_text(-4924.84), "-4.924,84");
    EXPECT_EQ(wert_text(1234567.891), "1.234.567,89");
    EXPECT_EQ(wert_text(0.5), "0,50");
}
