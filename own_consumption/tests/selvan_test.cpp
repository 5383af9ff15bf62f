// Selvan against the test server: start-up, the paged list (page boundaries, the idle reconnect),
// the record entry's article lookup and prices, save, load and delete with the server's refusals.

#include "SelvanFixture.h"

#include "FMPass.h"

#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace orbisk;
using namespace orbisk::selvan;
using namespace orbisk::platform::testing;
using orbisk::selvan::testing::SelvanHarness;

namespace {

// Scrolls the list to its end until no further page comes; the row counts it passed through.
std::vector<int> bis_zum_ende(SelvanHarness& h)
{
    FMStart& w = h.fm_start.get();
    std::vector<int> counts{w.LIST->row_count()};
    for (int i = 0; i < 2000; ++i) {
        w.LIST->scrollToBottom();
        h.settle();
        if (w.LIST->row_count() == counts.back() && w.state().liste_anz == w.LIST->row_count())
            break;
        if (w.LIST->row_count() != counts.back())
            counts.push_back(w.LIST->row_count());
    }
    return counts;
}

FMStart& gestartet(SelvanHarness& h, const QString& code = QStringLiteral("4711"),
                   const QString& password = QStringLiteral("Selvan-4711"))
{
    return h.started(code, password);
}

QString zelle(FMStart& w, int row, int column)
{
    return w.LIST->model()->index(row - 1, column - 1).data().toString();
}

// The check digit as the demo data computes it.
char pruefziffer(const std::string& digits)
{
    int sum = 0, weight = digits.size() % 2 == 0 ? 3 : 1;
    for (char d : digits) {
        sum += (d - '0') * weight;
        weight = 4 - weight;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

QString ean(const std::string& digits) { return QString::fromStdString(digits + pruefziffer(digits)); }

// A stored record of branch 0: its 18 fields from the ones given (field number, value).
void satz(SelvanHarness& h, int nr, std::initializer_list<std::pair<int, QString>> felder)
{
    QStringList f(18);
    f[0] = QStringLiteral("100001");
    f[1] = QStringLiteral("1");
    f[2] = QStringLiteral("1260301");
    f[3] = QStringLiteral("0");
    f[12] = QStringLiteral("ST");
    f[13] = QStringLiteral("4711");
    f[15] = QStringLiteral("0");
    f[16] = QStringLiteral("4711");
    for (const auto& [n, v] : felder)
        f[n - 1] = v;
    h.m(QStringLiteral("S ^SELV(1,1,%1)=\"%2\"").arg(nr).arg(f.join(QChar(96))));
}

}  // namespace

TEST(SelvanStart, LogsInLoadsCodesAndTypesAndShowsTheFirstPage)
{
    SelvanHarness h;
    FMStart& w = gestartet(h);
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("ORBISK Selvanorserfassung              Firma: 1     Filiale: 0")));
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("Benutzer: G\u00fcnter Strau\u00df")));
    EXPECT_TRUE(w.BUVERB->isEnabled());
    EXPECT_TRUE(w.daten().BULOE->isEnabled());
    EXPECT_EQ(w.state().korrart_anz(), 8);
    EXPECT_EQ(w.SPCODE->count(), 5) << "an empty item and four personnel codes";
    EXPECT_EQ(w.SPCODE->itemText(0), QString());
    EXPECT_EQ(w.daten().PCODE->count(), 4);
    // As many pages as the list shows rows; its row count 20 % ahead.
    EXPECT_GE(w.state().liste_anz, 10);
    EXPECT_EQ(w.state().liste_anz % 10, 0);
    EXPECT_EQ(w.LIST->row_count(), w.state().liste_anz * 6 / 5);
    EXPECT_EQ(zelle(w, 1, 1), w.state().liste_zeilen[1].nr());
}

TEST(SelvanStart, BelowGroupEightNeitherBookingNorDeleting)
{
    SelvanHarness h;
    FMStart& w = gestartet(h, QStringLiteral("4712"), QStringLiteral("Selvan-4712"));
    EXPECT_FALSE(w.BUVERB->isEnabled());
    EXPECT_FALSE(w.daten().BULOE->isEnabled());
}

TEST(SelvanStart, StartFieldsThatFailHandTheLoginToTheDialog)
{
    SelvanHarness h;
    expect_box(QStringLiteral("Passwort Falsch oder Benutzer nicht Aktiv."));
    on_modal("FMPass", [](platform::Window& w) { static_cast<client::FMPass&>(w).BuAusst_Click(); });
    h.load(QStringLiteral("4711"), QStringLiteral("falsch"));
    EXPECT_TRUE(process_ended());
}

TEST(SelvanListe, PagesAtTheirBoundaries)
{
    struct Case {
        int records;
        std::vector<int> counts;  // the list's row counts as it is scrolled to the end
    };
    for (const Case& c : {Case{0, {0}}, Case{9, {9}}, Case{10, {12, 10}}, Case{11, {12, 11}}, Case{20, {12, 24, 20}},
                          Case{21, {12, 24, 21}}, Case{25, {12, 24, 25}}}) {
        SCOPED_TRACE(c.records);
        SelvanHarness h;
        h.m(QStringLiteral("K ^SELV(1,1)"));
        for (int i = 1; i <= c.records; ++i)
            satz(h, i, {{5, QStringLiteral("Teil %1").arg(i)}});
        FMStart& w = gestartet(h);
        std::vector<int> counts = bis_zum_ende(h);
        counts.erase(counts.begin(), counts.begin() + (counts.size() > 1 && counts[0] == 1 ? 1 : 0));
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(w.state().liste_anz, c.records);
        EXPECT_EQ(w.LIST->current_row(), c.records);
        for (int r = 1; r <= c.records; ++r)
            ASSERT_EQ(w.state().liste_zeilen[r].nr(), QString::number(c.records + 1 - r)) << "newest first";
    }
}

// Window events run while a page is on its way: a row asked for meanwhile must not load the
// next page before it.
TEST(SelvanListe, ATallListLoadsItsPagesInOrder)
{
    SelvanHarness h;
    FMStart& w = h.load();
    w.resize(900, 1200);
    w.show();
    h.settle();
    bis_zum_ende(h);
    ASSERT_EQ(w.state().liste_anz, 34);
    for (int r = 1; r <= 34; ++r) {
        ASSERT_EQ(w.state().liste_zeilen[r].nr(), QString::number(35 - r)) << r;
        ASSERT_EQ(zelle(w, r, 1), QString::number(35 - r)) << r;
    }
}

// Data that ends a few rows past the first screen: the last row becomes current, the newest rows
// stay in sight at the top and the scroll bar says so.
TEST(SelvanListe, DataEndingPastTheFirstScreenKeepsTheTop)
{
    for (int records : {26, 28, 29}) {
        SCOPED_TRACE(records);
        SelvanHarness h;
        h.m(QStringLiteral("K ^SELV(1,1)"));
        for (int i = 1; i <= records; ++i)
            satz(h, i, {{5, QStringLiteral("Teil %1").arg(i)}});
        FMStart& w = h.load();
        w.resize(732, 560);
        w.show();
        h.settle();
        ASSERT_EQ(w.state().liste_anz, records);
        ASSERT_GT(w.LIST->verticalScrollBar()->maximum(), 0) << "more rows than the screen shows";
        EXPECT_EQ(w.LIST->current_row(), records);
        EXPECT_EQ(w.LIST->verticalScrollBar()->value(), 0);
        EXPECT_EQ(w.LIST->rowAt(0), 0);
        EXPECT_EQ(zelle(w, 1, 1), QString::number(records)) << "the newest record on top";
    }
}

// A from-date typed but no date is named; the list keeps what it shows and the field its text.
TEST(SelvanListe, AnUnreadableFromDateIsNamedAndLoadsNothing)
{
    SelvanHarness h;
    FMStart& w = gestartet(h);
    const int geladen = w.state().liste_anz;
    auto hinweis = [&] {
        ExpectedBox b;
        b.text = QStringLiteral("Ungültiges Datum");
        b.title = QStringLiteral("Hinweis");
        expect_box(b);
    };
    for (const char* datum : {"31.02.26", "31.02.2026", "1.13.25", "29.02.25"}) {
        SCOPED_TRACE(datum);
        w.SDATUM->setText(QString::fromLatin1(datum));
        hinweis();
        w.Command1->click();
        h.settle();
        script().check_all_used();
        EXPECT_EQ(w.state().liste_anz, geladen);
        EXPECT_EQ(w.SDATUM->text(), QString::fromLatin1(datum));
    }
    hinweis();
    w.CHErf->click();
    h.settle();
    script().check_all_used();
    EXPECT_FALSE(w.CHErf->isChecked()) << "the tick says what the list shows";
    EXPECT_EQ(w.state().liste_anz, geladen);

    // The newest demo record is of 12 December 2026: from the 12th on it is the only one.
    w.SDATUM->setText(QStringLiteral("12.12.26"));
    w.Command1->click();
    h.settle();
    EXPECT_EQ(w.state().liste_anz, 1);
}

TEST(SelvanListe, PagingGoesOnAfterTheIdleReconnect)
{
    SelvanHarness h;
    FMStart& w = gestartet(h);
    ASSERT_LT(w.state().liste_anz, 34);
    advance_ms(61000);  // the idle timer closes the connection
    EXPECT_FALSE(cacheapi::is_connected());
    bis_zum_ende(h);
    EXPECT_EQ(w.state().liste_anz, 34) << "every record of branch 0";
}

TEST(SelvanListe, CellsOfARecordWithoutDateOrCorrectionType)
{
    SelvanHarness h;
    h.m(QStringLiteral("K ^SELV(1,1)"));
    satz(h, 1, {{2, QStringLiteral("1234.5")}, {3, QString()}, {5, QStringLiteral("Ohne Datum")}});
    satz(h, 2, {{4, QStringLiteral("1")}, {8, QStringLiteral("Grund")}, {9, QStringLiteral("12")},
                {10, QStringLiteral("3")}, {15, QStringLiteral("7")}});
    FMStart& w = gestartet(h);
    ASSERT_EQ(w.state().liste_anz, 2);
    EXPECT_EQ(zelle(w, 2, 2), QString());
    EXPECT_EQ(zelle(w, 2, 5), QStringLiteral("1.234,50"));
    EXPECT_EQ(zelle(w, 2, 8), QString()) << "not \"/\"";
    EXPECT_EQ(zelle(w, 1, 2), QStringLiteral("01.03.26"));
    EXPECT_EQ(zelle(w, 1, 8), QStringLiteral("12/3"));
    EXPECT_EQ(zelle(w, 1, 9), QStringLiteral("7"));

    // Only unbooked records; a typed code with a double quote goes to the server doubled.
    w.CHErf->setChecked(true);
    w.CHErf_Click();
    h.settle();
    EXPECT_EQ(w.state().liste_anz, 1);
    w.SPCODE->setEditText(QStringLiteral("47\"11"));
    w.Command1_Click();
    h.settle();
    EXPECT_EQ(w.state().liste_anz, 0);
    EXPECT_TRUE(boxes().empty());
}

// Texts with the server's 7-bit letters and empty fields, in pages of ten and a short last one,
// scrolled through with the keys a clerk uses: every row shows its own record's fields in the
// window's letters, and Enter opens the record of the current row.
TEST(SelvanListe, ScrolledWithTheKeysEveryRowShowsItsOwnRecord)
{
    SelvanHarness h;
    h.m(QStringLiteral("K ^SELV(1,1)"));
    const int records = 23;
    auto bez = [](int i) { return i % 3 == 0 ? QString() : QStringLiteral("T{il|%1").arg(i); };
    auto grund = [](int i) { return i % 2 ? QStringLiteral("K}che~") : QString(); };
    auto vke = [](int i) { return i % 5 ? QStringLiteral("ST") : QString(); };
    for (int i = 1; i <= records; ++i)
        satz(h, i, {{2, QString::number(i)}, {5, bez(i)}, {8, grund(i)}, {9, QStringLiteral("1")},
                    {10, QString::number(i % 4)}, {13, vke(i)}});
    FMStart& w = gestartet(h);
    ASSERT_LT(w.state().liste_anz, records);
    w.LIST->setFocus();
    for (int i = 0; i < 20 && (w.state().liste_anz < records || w.LIST->row_count() != records); ++i) {
        QTest::keyClick(w.LIST, i % 2 ? Qt::Key_End : Qt::Key_PageDown);
        h.settle();
    }
    ASSERT_EQ(w.state().liste_anz, records);
    ASSERT_EQ(w.LIST->row_count(), records);
    auto fenster = [](QString t) {
        return t.replace(u'{', QChar(0xe4)).replace(u'|', QChar(0xf6)).replace(u'}', QChar(0xfc)).replace(u'~', QChar(0xdf));
    };
    for (int r = 1; r <= records; ++r) {
        const int i = records + 1 - r;
        SCOPED_TRACE(i);
        EXPECT_EQ(zelle(w, r, 1), QString::number(i));
        EXPECT_EQ(zelle(w, r, 2), QStringLiteral("01.03.26"));
        EXPECT_EQ(zelle(w, r, 3), QStringLiteral("100001"));
        EXPECT_EQ(zelle(w, r, 4), fenster(bez(i)));
        EXPECT_EQ(zelle(w, r, 5), QLocale().toString(double(i), 'f', 2));
        EXPECT_EQ(zelle(w, r, 6), vke(i));
        EXPECT_EQ(zelle(w, r, 7), fenster(grund(i)));
        EXPECT_EQ(zelle(w, r, 8), QStringLiteral("1/%1").arg(i % 4));
        EXPECT_EQ(zelle(w, r, 9), QString());
    }
    QTest::keyClick(w.LIST, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w.LIST, Qt::Key_Down);
    h.settle();
    ASSERT_EQ(w.LIST->current_row(), 4);
    QString geoeffnet, bezeichnung;
    on_modal<FMDaten>([&](FMDaten& d) {
        geoeffnet = d.EVNR->text();
        bezeichnung = d.BEZ1->text();
        d.BUEND_Click();
    });
    QTest::keyClick(w.LIST, Qt::Key_Return);
    h.settle();
    script().check_all_used();
    EXPECT_EQ(geoeffnet, QString::number(records - 3));
    EXPECT_EQ(bezeichnung, fenster(bez(records - 3)));
}

TEST(SelvanDaten, ArticlesAndEansAsATable)
{
    SelvanHarness h;
    FMStart& w = gestartet(h);
    FMDaten& d = w.daten();
    const QString teil2 = h.m(QStringLiteral("S P0=^AA(1,100001,2)"));
    struct Case {
        QString typed;
        QString anr;        // ANR afterwards
        QString box;        // the message shown, if any
        bool article;
    };
    const Case cases[] = {
        {QStringLiteral("100001"), QStringLiteral("100001"), {}, true},
        {QStringLiteral(" 100002 "), QStringLiteral("100002"), {}, true},
        {QStringLiteral("10003"), QStringLiteral("10003"), QStringLiteral("Artikel nicht gespeichert"), false},
        {QStringLiteral("1234567"), QStringLiteral("1234567"), QStringLiteral("Art.-Nr/EAN kann nur 6,8 oder 13-stellig sein"), false},
        {ean("400001000000"), QStringLiteral("100001"), {}, true},               // main EAN
        {ean("401002000001"), QStringLiteral("100002"), {}, true},               // further EAN
        {QStringLiteral("2010000500001"), QStringLiteral("100005"), {}, true},  // in store: characters 3-8
        {QStringLiteral("4000099999990"), QStringLiteral("4000099999990"), QStringLiteral("EAN nicht gefunden"), false},
        {QString(), QStringLiteral("0"), {}, false},
        {QStringLiteral("999999"), QStringLiteral("999999"), QStringLiteral("Artikel nicht gespeichert"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        if (!c.box.isEmpty())
            expect_box(c.box);
        d.anr_alt.clear();
        d.BEZ1->clear();
        d.ANR->setText(c.typed);
        const bool found = d.artikel_lesen();
        EXPECT_EQ(found, c.article);
        EXPECT_EQ(d.ANR->text(), c.anr);
        if (c.article) {
            EXPECT_FALSE(d.BEZ1->text().isEmpty());
        }
    }
    script().check_all_used();

    // Prices, VAT and cost price of article 100001 as the server holds them.
    d.anr_alt.clear();
    d.ANR->setText(QStringLiteral("100001"));
    ASSERT_TRUE(d.artikel_lesen());
    EXPECT_DOUBLE_EQ(d.VKEXCL->value(), feld(teil2, 5).toDouble());
    EXPECT_DOUBLE_EQ(d.VKINCL->value(), feld(teil2, 6).toDouble());
    EXPECT_DOUBLE_EQ(d.EST->value(), feld(teil2, 2).toDouble());
    EXPECT_DOUBLE_EQ(d.mwst_satz, feld(teil2, 10) == QLatin1String("2") ? 7 : 19);

    // The same article again leaves the fields as they are.
    d.ANR_GotFocus();
    d.BEZ1->setText(QStringLiteral("eigene Bezeichnung"));
    d.artikel_lesen();
    EXPECT_EQ(d.BEZ1->text(), QStringLiteral("eigene Bezeichnung"));
}

TEST(SelvanDaten, PricesWithTwentyPercent)
{
    SelvanHarness h;
    FMStart& w = gestartet(h);
    FMDaten& d = w.daten();
    d.mwst_satz = 20;
    d.ANR->setText(QStringLiteral("100001"));
    d.VKEXCL_GotFocus();
    d.VKEXCL->set_value(10.4167);
    d.VKEXCL_LostFocus();
    EXPECT_DOUBLE_EQ(d.VKINCL->value(), 12.5);
    d.VKINCL_GotFocus();
    d.VKINCL->set_value(24);
    d.VKINCL_LostFocus();
    EXPECT_DOUBLE_EQ(d.VKEXCL->value(), 20);

    // A record opened with net 2.075 shows its gross price rounded to one decimal.
    QStringList f(25);
    f[0] = QStringLiteral("100001");
    f[1] = QStringLiteral("30");
    f[10] = QStringLiteral("2.075");
    f[17] = QStringLiteral("12");
    f[18] = QStringLiteral("1");
    f[22] = QStringLiteral("20");
    d.satz_anzeigen(f.join(QChar(96)));
    EXPECT_DOUBLE_EQ(d.VKINCL->value(), 2.5);
    EXPECT_DOUBLE_EQ(d.MEVKE1->value(), 6);
    EXPECT_DOUBLE_EQ(d.MEVPE->value(), 2);
    EXPECT_DOUBLE_EQ(d.MEVRE->value(), 30);
    EXPECT_FALSE(d.DATUM->date_value().isValid()) << "a record without a date";
}

TEST(SelvanDaten, SaveLoadAndDeleteAgainstTheServer)
{
    SelvanHarness h;
    FMStart& w = gestartet(h);
    const QString letzte = h.m(QStringLiteral("S P0=^SELV(1,0)"));

    // A new record: "neu", the number from the answer, the list again from its first page.
    on_modal<FMDaten>([&](FMDaten& d) {
        EXPECT_EQ(d.EVNR->text(), QStringLiteral("neu"));
        d.ANR->setText(QStringLiteral("100001"));
        d.artikel_lesen();
        d.BEZ2->setText(QStringLiteral("Zoll 3\" mit `Akzent"));
        d.MEVKE->set_value(3);
        d.KART->setText(QStringLiteral("12/3"));
        d.BUSpeich_Click();
    });
    w.BUNEU_Click();
    const QString nr = QString::number(letzte.toInt() + 1);
    const QString gespeichert = h.m(QStringLiteral("S P0=^SELV(1,1,%1)").arg(nr));
    EXPECT_EQ(feld(gespeichert, 1), QStringLiteral("100001"));
    EXPECT_EQ(feld(gespeichert, 2), QStringLiteral("3"));
    EXPECT_EQ(feld(gespeichert, 6), QStringLiteral("Zoll 3\" mit 'Akzent"));
    EXPECT_EQ(feld(gespeichert, 9), QStringLiteral("12"));
    EXPECT_EQ(feld(gespeichert, 10), QStringLiteral("3"));
    EXPECT_EQ(feld(gespeichert, 14), QStringLiteral("4711"));
    EXPECT_EQ(w.daten().EVNR->text(), nr);
    EXPECT_EQ(w.daten().letzte_korrart, QStringLiteral("12/3`Muster f\u00fcr Kunden"));
    h.settle();
    EXPECT_EQ(w.state().liste_zeilen[1].nr(), nr);

    // Loaded by number: changed and saved; the list row follows.
    FMDaten& d = w.daten();
    d.EVNR_GotFocus();
    d.EVNR->setText(nr);
    d.evnr_alt = QStringLiteral("neu");
    d.EVNR_LostFocus();
    EXPECT_EQ(d.BEZ2->text(), QStringLiteral("Zoll 3\" mit 'Akzent"));
    EXPECT_EQ(d.KART->text(), QStringLiteral("12/3"));
    EXPECT_TRUE(d.BUSpeich->isEnabled());
    d.GRUND->setText(QStringLiteral("ge\u00e4ndert"));
    d.BUSpeich_Click();
    EXPECT_EQ(feld(h.m(QStringLiteral("S P0=^SELV(1,1,%1)").arg(nr)), 8), QStringLiteral("ge{ndert"));
    EXPECT_EQ(w.state().liste_zeilen[1].grund(), QStringLiteral("ge\u00e4ndert"));

    // A booked record: "Speichern" is off, and the server refuses it all the same.
    const QString gebucht = h.m(QStringLiteral("S P0=^SELV(1,1,1)"));
    ASSERT_EQ(feld(gebucht, 4), QStringLiteral("1"));
    d.evnr_alt.clear();
    d.EVNR->setText(QStringLiteral("1"));
    d.EVNR_LostFocus();
    EXPECT_FALSE(d.BUSpeich->isEnabled());
    EXPECT_TRUE(d.CHVerb->isChecked());
    expect_box(QStringLiteral("Selvanor nicht gespeichert"));
    d.BUSpeich_Click();
    EXPECT_EQ(h.m(QStringLiteral("S P0=^SELV(1,1,1)")), gebucht);

    // A number the server does not know.
    d.evnr_alt.clear();
    d.EVNR->setText(QStringLiteral("99999"));
    expect_box(QStringLiteral("Selvanor nicht gespeichert"));
    d.EVNR_LostFocus();

    // Deleting removes the record and its row.
    d.evnr_alt.clear();
    d.EVNR->setText(nr);
    d.EVNR_LostFocus();
    const int vorher = w.state().liste_anz;
    d.BULOE_Click();
    EXPECT_EQ(h.m(QStringLiteral("S P0=$D(^SELV(1,1,%1))").arg(nr)), QStringLiteral("0"));
    EXPECT_EQ(w.state().liste_anz, vorher - 1);
    EXPECT_NE(w.state().liste_zeilen[1].nr(), nr);

    d.EVNR->setText(QStringLiteral("neu"));
    expect_box(QStringLiteral("Neu oder löschen ?"));
    d.BULOE_Click();
}

TEST(SelvanDaten, TheServerRefusesDeletingBelowGroupEight)
{
    SelvanHarness h;
    FMStart& w = gestartet(h, QStringLiteral("4712"), QStringLiteral("Selvan-4712"));
    FMDaten& d = w.daten();
    d.EVNR->setText(QStringLiteral("5"));
    ExpectedBox box;
    box.title = QStringLiteral("Caché Zugriffsfehler");
    box.text = QStringLiteral("needs permission group 8");
    box.text_contains = true;
    expect_box(box);
    d.BULOE_Click();  // as if the button were enabled
    EXPECT_EQ(h.m(QStringLiteral("S P0=$D(^SELV(1,1,5))")), QStringLiteral("1"));
    EXPECT_TRUE(d.BULOE->isVisible() || !d.isVisible());
}

TEST(SelvanDaten, CorrectionTypesAndPersonnelCodes)
{
    SelvanHarness h;
    FMStart& w = gestartet(h);
    FMDaten& d = w.daten();
    d.GRUND->clear();
    d.KART->setText(QStringLiteral("12/3"));
    d.KART_LostFocus();
    EXPECT_EQ(d.KARTBEZ->text(), QStringLiteral("Muster f\u00fcr Kunden"));
    EXPECT_EQ(d.GRUND->text(), d.KARTBEZ->text());
    EXPECT_EQ(d.KARTS->value(), 1 + [&] {
        for (int i = 0; i < w.state().korrart_anz(); ++i)
            if (w.state().korrart_liste[i].code == QLatin1String("12/3"))
                return i;
        return -1;
    }());
    d.KART->setText(QStringLiteral("99/9"));
    expect_box(QStringLiteral("Korrekturart nicht gespeichert"));
    d.KART_LostFocus();

    d.PCODE->setEditText(QStringLiteral("4712"));
    d.PCODE_LostFocus();
    EXPECT_EQ(d.PCODE->currentText(), QStringLiteral("4712"));
    d.PCODE->setEditText(QStringLiteral("1"));
    expect_box(QStringLiteral("Personalnummer nicht gespeichert"));
    d.PCODE_LostFocus();
}

// Every record of the list opened in turn after its neighbour, down the list and up again: the
// quantity line is the record's own, also where its quantity reads as the last record's did.
TEST(SelvanDaten, EveryRecordOpenedAfterItsNeighbourShowsItsOwnQuantityLine)
{
    SelvanHarness h;
    FMStart& w = gestartet(h);
    bis_zum_ende(h);
    const int n = w.state().liste_anz;
    ASSERT_EQ(n, 34);
    std::vector<int> folge;
    for (int r = 1; r <= n; ++r)
        folge.push_back(r);
    for (int r = n; r >= 1; --r)
        folge.push_back(r);
    int geprueft = 0;
    for (int r : folge) {
        const QString nr = w.state().liste_zeilen[r].nr();
        SCOPED_TRACE(nr.toStdString());
        const QString satz = h.m(QStringLiteral("S P0=^SELV(1,1,%1)").arg(nr));
        const QString artikel = h.m(QStringLiteral("S P0=^AA(1,%1,1)").arg(feld(satz, 1)));
        const double menge = feld(satz, 2).toDouble();
        const double f = faktor_eins(feld(artikel, 13).toDouble());
        const double packs = std::trunc(menge / f);
        on_modal<FMDaten>([&](FMDaten& d) {
            EXPECT_DOUBLE_EQ(d.MEVKE->value(), menge);
            EXPECT_DOUBLE_EQ(d.MEVPE->value(), packs);
            EXPECT_NEAR(d.MEVKE1->value(), menge - packs * f, 0.005);
            EXPECT_NEAR(d.MEVRE->value(), menge * feld(artikel, 14).toDouble(), 0.005);
            d.BUEND_Click();
        });
        w.LIST->set_current_row(r);
        w.satz_oeffnen();
        ++geprueft;
    }
    script().check_all_used();
    EXPECT_EQ(geprueft, 2 * n);
}

// The entry window's date: a text that is no date is named as the start window names it, the
// focus stays, and the save stores nothing.
TEST(SelvanDaten, AnImpossibleDateIsNamedAndNothingIsStored)
{
    SelvanHarness h;
    FMStart& w = gestartet(h);
    const QString letzte = h.m(QStringLiteral("S P0=^SELV(1,0)"));
    auto hinweis = [] {
        ExpectedBox b;
        b.text = QStringLiteral("Ungültiges Datum");
        b.title = QStringLiteral("Hinweis");
        expect_box(b);
    };
    on_modal<FMDaten>([&](FMDaten& d) {
        d.ANR->setText(QStringLiteral("100001"));
        d.artikel_lesen();
        d.DATUM->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QTest::keyClicks(d.DATUM, QStringLiteral("31.02.26"));
        hinweis();
        QTest::keyClick(d.DATUM, Qt::Key_Tab);
        QApplication::processEvents();
        script().check_all_used();
        EXPECT_EQ(QApplication::focusWidget(), d.DATUM);
        EXPECT_EQ(d.DATUM->text(), QStringLiteral("31.02.26"));
        hinweis();
        d.BUSpeich_Click();
        script().check_all_used();
        EXPECT_TRUE(d.isVisible()) << "the window stays with what was typed";
        d.BUEND_Click();
    });
    w.BUNEU_Click();
    EXPECT_EQ(h.m(QStringLiteral("S P0=^SELV(1,0)")), letzte) << "nothing stored";
}

// "nur Erfaßte anzeigen" clicked while the next page is on its way (window events run at the end
// of every server call): the page of the old selection is dropped, the list is the new one alone.
TEST(SelvanListe, AReloadWhileAPageIsOnItsWayDropsThatPage)
{
    for (const bool per_haken : {true, false}) {
        SCOPED_TRACE(per_haken ? "CHErf" : "Aktualisieren");
        SelvanHarness h;
        FMStart& w = gestartet(h);
        ASSERT_LT(w.state().liste_anz, 34);
        if (!per_haken)
            w.CHErf->setChecked(true);  // the tick alone reloads nothing
        // The list asks for the next page; the click waits in the queue behind it and runs at the
        // end of that page's server call.
        w.LIST_GetData(w.state().liste_anz + 1);
        QMetaObject::invokeMethod(per_haken ? static_cast<QAbstractButton*>(w.CHErf) : w.Command1, "click",
                                  Qt::QueuedConnection);
        h.settle();
        bis_zum_ende(h);
        const int n = w.state().liste_anz;
        ASSERT_GT(n, 0);
        for (int r = 1; r <= n; ++r) {
            const ListeEintrag& e = w.state().liste_zeilen[r];
            EXPECT_TRUE(e.lknr().isEmpty()) << "row " << r << ", record " << e.nr().toStdString() << " is booked";
            if (r > 1) {
                EXPECT_LT(e.nr().toInt(), w.state().liste_zeilen[r - 1].nr().toInt()) << "row " << r;
            }
        }
        int offen = 0;
        for (QString i = QStringLiteral("\"\""); ;) {
            i = h.m(QStringLiteral("S P0=$O(^SELV(1,1,%1))").arg(i));
            if (i.isEmpty())
                break;
            const QString satz = h.m(QStringLiteral("S P0=^SELV(1,1,%1)").arg(i));
            offen += feld(satz, 4) != QLatin1String("1") && feld(satz, 16) == QLatin1String("0");
        }
        EXPECT_EQ(n, offen) << "every unbooked record of the branch once";
    }
}
