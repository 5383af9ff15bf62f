// Selvan's printed list: the page header's texts, the rows, the list against the test server (the
// keys of DRU1, pages with their headings repeated), the page-range checks and printing a range.
#include "FMDruck.h"
#include "SelvanFixture.h"

#include "cacheapi.h"
#include "cacheapi_selvan.h"
#include "platform/print/Printing.h"
#include "platform/testing/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbisk;
using namespace orbisk::selvan;
using namespace orbisk::platform::testing;
using orbisk::selvan::testing::SelvanHarness;

namespace {

// Opens the preview the way a user would. The start window's print button opens the print dialog
// and disables the start window; the dialog's own print button hides the dialog and leaves a
// preview. Each step is checked, but the helper carries on, so a failure shows in the test that
// called it.
FMVorschau& drucken(SelvanHarness& h)
{
    FMStart& w = h.load();
    w.show();
    h.settle();
    w.BUDRU_Click();
    EXPECT_FALSE(w.isEnabled());
    FMDruck& d = w.druck();
    EXPECT_TRUE(d.isVisible());
    d.BUDRU_Click();
    EXPECT_FALSE(d.isVisible());
    FMVorschau* v = d.vorschau();
    EXPECT_NE(v, nullptr);
    return *v;
}

// Runs DRU1 with the given M arguments and returns its keys. dbcalld splits the answer at the
// character 255 and returns the count, and the vector is sized to that count.
std::vector<QString> dru1(const QString& args)
{
    std::vector<QString> keys;
    bool fehler = false;
    const int n = cacheapi::dbcalld(QStringLiteral("D DRU1^QXUSLVA(") + args + u')', QChar(255), keys, fehler);
    EXPECT_FALSE(fehler);
    keys.resize(size_t(n));
    return keys;
}

}  // namespace

TEST(SelvanDruck, TheSelectionLine)
{
    const QDate d1(2026, 2, 1), d2(2026, 3, 15);
    struct Fall {
        DruckAuswahl a;
        QString text;
    };
    // An empty selection gives no line. A missing from-date leaves its place blank, and the
    // employee and entered-only flags each add their own part.
    const Fall faelle[] = {
        {{}, QString()},
        {{QDate(), d2, {}, false}, QStringLiteral("  Von Datum   bis Datum 15.03.2026,")},
        {{d1, d2, {}, false}, QStringLiteral("  Von Datum 01.02.2026  bis Datum 15.03.2026,")},
        {{QDate(), QDate(), QStringLiteral("4711"), true},
         QStringLiteral("   nur Mitarbeiter 4711,   nur erfaßte Selvanore,")},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(auswahl_text(f.a), f.text);
    // The header line is the title, 88 blanks, the date and the page number.
    EXPECT_EQ(kopf_zeile(d1, 3), QStringLiteral("ORBISK Selvanorsliste") + QString(88, u' ')
                                     + QStringLiteral("01.02.2026   Seite: 3"));
}

TEST(SelvanDruck, RowCellsWithAndWithoutDateAndCorrectionType)
{
    // The amount cell depends on the default locale: with German formatting, 1234.5 prints as
    // 1.234,50.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString voll = QStringLiteral("100`1234.5`") + cacheapi::datum_zahl(QDate(2025, 4, 1))
                         + QStringLiteral("`0`Kaffee```Bruch`10`1`6`3`PAK`4711`12");
    EXPECT_EQ(druck_zellen(QStringLiteral("7"), voll),
              (QStringList{"01.04.2025", "4711", "7", "100", "Kaffee", "1.234,50", "PAK", "Bruch", "10/1", "12"}));
    // With no date and empty correction-type parts, the date and correction-type cells stay empty,
    // and so does the last cell.
    const QString leer = QStringLiteral("100`3``0`Kaffee```Grund```6`3`PAK`4711`");
    EXPECT_EQ(druck_zellen(QStringLiteral("8"), leer),
              (QStringList{"", "4711", "8", "100", "Kaffee", "3,00", "PAK", "Grund", "", ""}));
}

TEST(SelvanDruck, Dru1TakesRangeCodeAndFlagAndNeverAnotherCompany)
{
    SelvanHarness h;
    h.load();
    // A record of company 2, branch 0, in every range.
    h.m(QStringLiteral("S ^SELV(2,1,999)=\"100`1`67300`0`Fremd```````PAK`4711``0`X`1\""));
    const std::vector<QString> alle = dru1(QStringLiteral("\"\",\"\",\"\",\"\""));
    ASSERT_FALSE(alle.empty());
    EXPECT_EQ(std::count(alle.begin(), alle.end(), QStringLiteral("999")), 0);

    // Each selection is a part of the whole, and only holds what it asks for.
    for (const QString& args : {QStringLiteral("\"\",\"\",\"\",\"0\""), QStringLiteral("\"\",\"\",\"4711\",\"\"")}) {
        SCOPED_TRACE(args.toStdString());
        // The fourth argument selects by the flag in field 4 of the record, the third by the code
        // in field 14. Each answer must be strictly smaller than the full list and contained in
        // it.
        const std::vector<QString> teil = dru1(args);
        EXPECT_LT(teil.size(), alle.size());
        for (const QString& k : teil) {
            EXPECT_NE(std::find(alle.begin(), alle.end(), k), alle.end());
            const QString satz = h.m(QStringLiteral("S P0=^SELV(1,1,") + k + QStringLiteral(")"));
            if (args.endsWith(QStringLiteral("\"0\"")))
                EXPECT_NE(feld(satz, 4), QStringLiteral("1"));
            else
                EXPECT_EQ(feld(satz, 14).toInt(), 4711);
        }
    }
    // A date range: the dates of what it answers lie in it.
    const QString erster = h.m(QStringLiteral("S P0=$P(^SELV(1,1,") + alle.back() + QStringLiteral("),\"`\",3)"));
    // The date of the last key serves as both bounds, so only records of that day may come back.
    const std::vector<QString> tag = dru1(u'"' + erster + QStringLiteral("\",\"") + erster + QStringLiteral("\",\"\",\"\""));
    ASSERT_FALSE(tag.empty());
    EXPECT_LT(tag.size(), alle.size());
    for (const QString& k : tag)
        EXPECT_EQ(h.m(QStringLiteral("S P0=$P(^SELV(1,1,") + k + QStringLiteral("),\"`\",3)")), erster);
}

TEST(SelvanDruck, TwoPagesWithTheirHeadingsAndEveryRecord)
{
    SelvanHarness h;
    FMVorschau& v = drucken(h);
    const std::vector<QString> keys = dru1(QStringLiteral("\"\",\"\",\"\",\"\""));
    const print::Document& doc = v.dr->document();
    // The demo data fills exactly two pages, and the progress display is hidden once the document
    // is built.
    ASSERT_EQ(doc.page_count(), 2);
    EXPECT_EQ(v.PGScroll->maximum(), 2);
    EXPECT_EQ(v.SEIT->text(), QStringLiteral("1 von 2"));
    EXPECT_FALSE(h.fm_start.get().druck().fortschritt().isVisible());
    QStringList alles;
    for (int p = 1; p <= 2; ++p) {
        SCOPED_TRACE(p);
        const QStringList t = doc.page(p).texts();
        ASSERT_FALSE(t.isEmpty());
        EXPECT_TRUE(t.front().startsWith(QStringLiteral("ORBISK Selvanorsliste")));
        EXPECT_TRUE(t.front().endsWith(QStringLiteral("   Seite: ") + QString::number(p)));
        EXPECT_TRUE(t.contains(QStringLiteral("Bezeichnung")));
        EXPECT_TRUE(t.contains(QStringLiteral("Korr.-Art")));
        // No selection was made, so no page carries a selection line.
        EXPECT_FALSE(std::any_of(t.begin(), t.end(), [](const QString& s) { return s.contains(u"Selektion"); }));
        alles += t;
    }
    // Every key as the "Nr." cell, the last on page 2.
    for (const QString& k : keys)
        EXPECT_TRUE(alles.contains(k)) << k.toStdString();
    EXPECT_TRUE(doc.page(2).texts().contains(keys.back()));

    // Scrolling and zooming reach the preview object.
    v.PGScroll->setValue(2);
    EXPECT_EQ(v.SEIT->text(), QStringLiteral("2 von 2"));
    EXPECT_EQ(v.dr->preview_page(), 2);
    v.Zoom->setValue(150);
    EXPECT_EQ(v.dr->zoom(), 150);

    // Leaving the preview enables the start window again and drops the preview.
    v.BUAusst_Click();
    h.settle();
    EXPECT_TRUE(h.fm_start.get().isEnabled());
    EXPECT_EQ(h.fm_start.get().druck().vorschau(), nullptr);
}

TEST(SelvanDruck, ASelectionPrintsItsLineAndNoRecordsGiveTheHeaderOnly)
{
    SelvanHarness h;
    FMStart& w = h.load();
    FMDruck& d = w.druck();
    d.SDATVON->set_date_value(QDate(2001, 1, 1));
    d.SDATBIS->set_date_value(QDate(2001, 1, 2));
    d.CHErf->setChecked(true);
    // A range in 2001 holds no demo record, so the page keeps the header with the selection line
    // but has no column headings.
    FMVorschau& v = drucken(h);
    const print::Document& doc = v.dr->document();
    ASSERT_EQ(doc.page_count(), 1);
    const QStringList t = doc.page(1).texts();
    EXPECT_TRUE(t.contains(QStringLiteral("   Selektion:    Von Datum 01.01.2001  bis Datum 02.01.2001,   nur erfaßte Selvanore")));
    EXPECT_FALSE(t.contains(QStringLiteral("Bezeichnung")));
}

TEST(SelvanDruck, PageRangeChecksAndPrintingARange)
{
    SelvanHarness h;
    FMVorschau& v = drucken(h);
    struct Fall {
        QString von, bis;
        bool von_verlassen;
        QStringList meldungen;
    };
    // Each case sets both fields, expects these boxes and then leaves one field. Leaving the from
    // field checks against 1 and against Bis but not against the page count, so 9 to 10 passes;
    // leaving the to field also checks against the page count.
    const Fall faelle[] = {
        {"0", "", true, {"Kann nicht kleiner als 1 sein"}},
        {"", "", true, {}},
        {"2", "1", true, {"Von kann nich größer als Bis sein"}},
        {"9", "10", true, {}},
        {"1", "3", false, {"Kann nicht größer als Seitenanzahl sein"}},
        {"3", "2", false, {"Von kann nich größer als Bis sein"}},
        {"0", "1", true, {"Kann nicht kleiner als 1 sein"}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE((f.von + u'/' + f.bis).toStdString());
        v.PFrom->setText(f.von);
        v.Pto->setText(f.bis);
        for (const QString& m : f.meldungen)
            expect_box(m);
        if (f.von_verlassen)
            v.PFrom_LostFocus();
        else
            v.Pto_LostFocus();
        // Fails if an expected box did not appear.
        script().check_all_used();
    }

    QTemporaryDir ordner;
    // No printer and the temporary folder as target: printing pages 2 to 2 writes one PDF there,
    // and the box that follows names the file.
    print::set_print_routing({[] { return QPrinterInfo(); }, [&] { return ordner.path(); }});
    v.PFrom->setText(QStringLiteral("2"));
    v.Pto->setText(QStringLiteral("2"));
    ExpectedBox datei;
    datei.text = QStringLiteral(".pdf");
    datei.text_contains = true;
    expect_box(datei);
    v.BUDRUCK_Click();
    // The routing is reset before any assertion can return from the test.
    print::set_print_routing({});
    const QStringList pdfs = QDir(ordner.path()).entryList({QStringLiteral("*.pdf")});
    ASSERT_EQ(pdfs.size(), 1);
    ASSERT_FALSE(script().boxes().empty());
    EXPECT_TRUE(script().boxes().back().text.contains(pdfs.front()));
}

// A from or to date that is no date would print without that bound: it is named, the focus stays
// in it, nothing is printed.
TEST(SelvanDruck, AnImpossibleDateIsNamedAndPrintsNothing)
{
    SelvanHarness h;
    FMStart& w = h.load();
    w.show();
    h.settle();
    w.BUDRU_Click();
    FMDruck& d = w.druck();
    // Each pass clears both dates and sets one of them to 31 February, which does not exist. The
    // print button must then show the box, open no preview, and leave the dialog open and usable.
    for (controls::GTMaskDate* feld : {d.SDATVON, d.SDATBIS}) {
        SCOPED_TRACE(feld == d.SDATVON ? "from" : "to");
        d.SDATVON->clear();
        d.SDATBIS->clear();
        feld->setText(QStringLiteral("31.02.26"));
        ExpectedBox b;
        b.text = QStringLiteral("Ungültiges Datum");
        b.title = QStringLiteral("Hinweis");
        expect_box(b);
        d.BUDRU->click();
        h.settle();
        script().check_all_used();
        EXPECT_EQ(d.vorschau(), nullptr);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.BUDRU->isEnabled());
    }
}
