// Selvan's rules without a server: the quantity conversions, the value helpers of cacheapi, the
// list row and the price rounding.

#include "Mengen.h"
#include "SelvanState.h"

#include "cacheapi_selvan.h"

#include "platform/testing/TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace orbisk;
using namespace orbisk::selvan;

// Each row gives the quantities before, the field changed, the pack factor and the re factor, and
// what umrechnen must return. In the first row, 30 at 12 per pack gives 2 packs with 6 beyond. In
// the second, 2 packs plus 15 beyond give 2*12+15=39, that is 3 packs with 3 beyond. A pack factor
// of 0 acts as 1: mevre 7 at 0.5 gives 14 sales units, shown as 14 packs with 0 beyond.
TEST(SelvanMengen, ConversionsAsATable)
{
    struct Case {
        const char* name;
        Mengen vorher;
        MengenFeld geaendert;
        double faktor_vpe, faktor_re;
        bool dezimal;
        Mengen nachher;
    };
    // The rows chain: each "then" row starts from the row before it. With the re factor 0, a
    // changed mevke gives mevre 0, while a changed mevre divides by 1.
    const Case cases[] = {
        {"30 sales units, 12 per pack", {30, 0, 0, 0}, MengenFeld::mevke, 12, 1, false, {30, 6, 2, 30}},
        {"then 15 beyond the packs", {30, 15, 2, 30}, MengenFeld::mevke1, 12, 1, false, {39, 3, 3, 39}},
        {"4 packs with 6 beyond", {30, 6, 4, 30}, MengenFeld::mevpe, 12, 1, false, {54, 6, 4, 54}},
        {"7 accounting units at 0.5 per sales unit", {0, 0, 0, 7}, MengenFeld::mevre, 0, 0.5, false, {14, 0, 14, 7}},
        {"7 accounting units, factor 0 counts as 1", {0, 0, 0, 7}, MengenFeld::mevre, 0, 0, false, {7, 0, 7, 7}},
        {"then sales units with factor 0", {7, 0, 7, 7}, MengenFeld::mevke, 0, 0, false, {7, 0, 7, 0}},
        {"2.5 with no pack factor, decimals", {2.5, 0, 0, 0}, MengenFeld::mevke, 0, 1, true, {2.5, 0.5, 2, 2.5}},
        {"5 accounting units at 2, no decimals: the even 2", {0, 0, 0, 5}, MengenFeld::mevre, 1, 2, false,
         {2, 0, 2, 5}},
        {"the same with decimals", {0, 0, 0, 5}, MengenFeld::mevre, 1, 2, true, {2.5, 0.5, 2, 5}},
        {"negative quantities truncate towards 0", {-30, 0, 0, 0}, MengenFeld::mevke, 12, 1, false,
         {-30, -6, -2, -30}},
    };
    // The even-2 row gives 5/2=2.5, which rounds to 2 without decimals and stays 2.5 with them.
    // The negative row gives -30/12=-2.5, truncated to -2 packs with -6 beyond.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mengen m = umrechnen(c.vorher, c.geaendert, c.faktor_vpe, c.faktor_re, c.dezimal);
        EXPECT_DOUBLE_EQ(m.mevke, c.nachher.mevke);
        EXPECT_DOUBLE_EQ(m.mevke1, c.nachher.mevke1);
        EXPECT_DOUBLE_EQ(m.mevpe, c.nachher.mevpe);
        EXPECT_DOUBLE_EQ(m.mevre, c.nachher.mevre);
    }
}

// runden(x, d) rounds to d decimals and sends a tie to the even digit: 2.5 gives 2, 3.5 gives 4
// and -2.5 gives -2. 2.675 and 2.665 are expected as ties, giving 2.68 and 2.66. 12.50004 is no
// tie and gives 12.5.
TEST(SelvanMengen, RoundingGoesToTheEvenDigitOnATie)
{
    struct Case {
        double x;
        int d;
        double want;
    };
    for (const Case& c : {Case{2.5, 0, 2}, Case{3.5, 0, 4}, Case{2.675, 2, 2.68}, Case{2.665, 2, 2.66},
                          Case{12.50004, 2, 12.5}, Case{2.49, 1, 2.5}, Case{-2.5, 0, -2}, Case{1.23456, 4, 1.2346}}) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(runden(c.x, c.d), c.want);
    }
}

// Every double quote is doubled, so one becomes two and two become four. A null string stays null.
// The long string of 150+1+149=300 characters grows by exactly one.
TEST(SelvanHelpers, QuoteDoppeln)
{
    EXPECT_EQ(cacheapi::quote_doppeln(QStringLiteral("a\"b")), QStringLiteral("a\"\"b"));
    EXPECT_EQ(cacheapi::quote_doppeln(QString()), QString());
    EXPECT_EQ(cacheapi::quote_doppeln(QStringLiteral("\"\"")), QStringLiteral("\"\"\"\""));
    const QString lang = QString(150, u'x') + u'"' + QString(149, u'y');
    EXPECT_EQ(cacheapi::quote_doppeln(lang).size(), 301);
}

// The server text must not depend on the default locale. Under the German default it still uses a
// point, has no grouping, and has no exponent even for 1e20 or 1e-7.
TEST(SelvanHelpers, ZahlServerInEveryLocale)
{
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        SCOPED_TRACE(locale.name().toStdString());
        struct Case {
            double v;
            const char* want;
        };
        for (const Case& c : {Case{12.5, "12.5"}, Case{1234567.25, "1234567.25"}, Case{3, "3"}, Case{0, "0"},
                              Case{-0.75, "-0.75"}, Case{1e20, "100000000000000000000"}, Case{2.0751, "2.0751"}}) {
            EXPECT_EQ(cacheapi::zahl_server(c.v).toStdString(), c.want);
        }
        EXPECT_FALSE(cacheapi::zahl_server(1e-7).contains(u'e'));
    }
}

// The expected number is the year minus 1900 followed by MMDD. 2004-05-14 gives 104 then 0514.
// 1900-01-01 gives 0 then 0101, written "00101". A date before 1900, or an invalid one, gives an
// empty string.
TEST(SelvanHelpers, DatumZahl)
{
    struct Case {
        QDate date;
        const char* want;
    };
    for (const Case& c : {Case{QDate(2004, 5, 14), "1040514"}, Case{QDate(2000, 1, 1), "1000101"},
                          Case{QDate(1999, 12, 31), "991231"}, Case{QDate(1900, 1, 1), "00101"},
                          Case{QDate(1899, 12, 31), ""}, Case{QDate(), ""}}) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(cacheapi::datum_zahl(c.date).toStdString(), c.want);
    }
    // Empty or masked date texts, such as "  .  .", give a null string.
    for (const char* leer : {"  .  .", "", "   "})
        EXPECT_EQ(cacheapi::datum_zahl(QString::fromLatin1(leer)), QString()) << leer;
    // Two-digit years by the century rule of the date fields: 00-69 are 20xx, 70-99 are 19xx.
    EXPECT_EQ(cacheapi::datum_zahl(QStringLiteral("14.05.04")), QStringLiteral("1040514"));
    // Under the century rule 69 is 2069, so 169 comes before 0201. In the next line, 70 is 1970.
    EXPECT_EQ(cacheapi::datum_zahl(QStringLiteral("01.02.69")), QStringLiteral("1690201"));
    EXPECT_EQ(cacheapi::datum_zahl(QStringLiteral("01.01.70")), QStringLiteral("700101"));
    EXPECT_EQ(cacheapi::datum_zahl(QStringLiteral("31.12.99")), QStringLiteral("991231"));
    // Four-digit years need no century rule: 1950 gives 50, and 2099 gives 199.
    EXPECT_EQ(cacheapi::datum_zahl(QStringLiteral("01.01.1950")), QStringLiteral("500101"));
    EXPECT_EQ(cacheapi::datum_zahl(QStringLiteral("31.12.2099")), QStringLiteral("1991231"));
    EXPECT_EQ(cacheapi::datum_zahl(QStringLiteral("14.05.2004")), QStringLiteral("1040514"));
    // And back: the list reads what the helper wrote; an empty or broken date is no date.
    EXPECT_EQ(datum_aus_zahl(QStringLiteral("1040514")), QDate(2004, 5, 14));
    EXPECT_FALSE(datum_aus_zahl(QString()).isValid());
    // 1040231 would be 31 February 2004, so it gives no valid date.
    EXPECT_FALSE(datum_aus_zahl(QStringLiteral("1040231")).isValid());
}

TEST(SelvanListe, ARowFromAListLine)
{
    // A list line splits at backquotes into ten fields, in the order the accessors below read
    // them.
    const ListeEintrag e = liste_zeile(QStringLiteral("17`1260301`100004`Kaffee`2.5`PAK`K\u00fcche`10`1`3"));
    EXPECT_EQ(e.nr(), QStringLiteral("17"));
    EXPECT_EQ(e.datum(), QStringLiteral("1260301"));
    EXPECT_EQ(e.anr(), QStringLiteral("100004"));
    EXPECT_EQ(e.bez(), QStringLiteral("Kaffee"));
    EXPECT_EQ(e.menge(), QStringLiteral("2.5"));
    EXPECT_EQ(e.vke(), QStringLiteral("PAK"));
    EXPECT_EQ(e.grund(), QStringLiteral("K\u00fcche"));
    EXPECT_EQ(e.kart1(), QStringLiteral("10"));
    EXPECT_EQ(e.kart2(), QStringLiteral("1"));
    EXPECT_EQ(e.lknr(), QStringLiteral("3"));
    // A line with fewer fields leaves the missing ones empty.
    const ListeEintrag kurz = liste_zeile(QStringLiteral("5"));
    EXPECT_EQ(kurz.nr(), QStringLiteral("5"));
    EXPECT_TRUE(kurz.lknr().isEmpty());
}

// A row read out of a page of lines has its own line's fields and no others, as one read from
// the line alone: empty fields, missing ones, more than ten, a line at either end of the page.
TEST(SelvanListe, ARowOutOfAPageOfLines)
{
    // The lines cover a full line, a single field, trailing empty fields, twelve fields, ten empty
    // fields and two fields.
    const QStringList zeilen = {QStringLiteral("17`1260301`100004`Kaffee`2.5`PAK`K\u00fcche`10`1`3"),
                                QStringLiteral("5"),
                                QStringLiteral("8``"),
                                QStringLiteral("1`2`3`4`5`6`7`8`9`10`11`12"),
                                QStringLiteral("``````````"),
                                QStringLiteral("9`1260302")};
    // The lines are joined with QChar(255), and each line is read from the page by its range from
    // von to von plus its length.
    const QString seite = zeilen.join(QChar(255));
    qsizetype von = 0;
    for (const QString& zeile : zeilen) {
        const QStringList felder = zeile.split(QChar(96));
        const ListeEintrag allein = liste_zeile(zeile);
        const ListeEintrag aus_seite = liste_zeile(seite, von, von + zeile.size());
        // Fields are numbered 1 to 10. Field 0 and field 11 must be empty, so fields 11 and 12 of
        // the twelve-field line are never read.
        for (int n = 0; n <= 11; ++n) {
            const QString erwartet = n >= 1 && n <= 10 ? felder.value(n - 1) : QString();
            EXPECT_EQ(allein.feld(n).toString(), erwartet) << zeile.toStdString() << ", field " << n;
            EXPECT_EQ(aus_seite.feld(n).toString(), erwartet) << zeile.toStdString() << ", field " << n;
        }
        EXPECT_EQ(aus_seite.nr(), felder.value(0));
        EXPECT_EQ(aus_seite.lknr(), felder.value(9));
        // The extra 1 steps over the separator before the next line.
        von += zeile.size() + 1;
    }
}

// One to nine digits count as a record number, leading zeros included. An empty string, letters, a
// space, a sign, a decimal point or ten digits do not.
TEST(SelvanListe, RecordNumbersGoBareOnlyAsDigits)
{
    for (const char* ja : {"1", "0012", "123456789"})
        EXPECT_TRUE(ist_satznummer(QString::fromLatin1(ja))) << ja;
    for (const char* nein : {"", "neu", "neu5", "1 2", "-1", "1234567890", "1.5"})
        EXPECT_FALSE(ist_satznummer(QString::fromLatin1(nein))) << nein;
}
