// The position editor: the arithmetic as tables, and the editor against the test server: a new
// position saved and listed, the statuses after a save, deleting marked positions, the article
// lookup's answers, the valuation kinds, a position number given twice, a changed article.

#include "ReturnsFixture.h"

#include "cacheapi.h"
#include "positions/FMPos.h"
#include "positions/PosRechnen.h"
#include "positions/Verhalten.h"

#include "platform/testing/TestSupport.h"

#include "client_library/controls/tests/Typing.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>

#include <gtest/gtest.h>

using namespace orbisk;
using namespace orbisk::returns;
using namespace orbisk::returns::positions;
using namespace orbisk::platform::testing;
using namespace orbisk::controls::typing;

namespace {

Dezimal d(const char* s) { return Dezimal::parse(s); }
std::string t(const Dezimal& v) { return v.to_string(); }

// ---- arithmetic -----------------------------------------------------------------------------

TEST(PosRechnen, Div0)
{
    const struct {
        const char *a, *b;
        bool nk;
        const char* q;
    } cases[] = {
        {"7", "2", false, "3"},   {"7", "2.5", false, "3"},  {"10", "3", false, "3"},
        {"10", "3", true, "3.333333333333333333"},           {"5", "0", true, "0"},
        {"5", "0", false, "0"},   {"2.5", "1", false, "2"},  {"3.5", "1", false, "4"},
        {"-7", "2", false, "-3"}, {"7", ".4", false, "18"},  {"0", "7", false, "0"},
        // Beyond 32 bits: no overflow.
        {"90000000000", "3", false, "30000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t(div0(d(c.a), d(c.b), c.nk)), c.q) << c.a << " / " << c.b << " " << c.nk;
}

TEST(PosRechnen, QuantitiesFollowTheFieldThatChanged)
{
    // Factors: VPI 12, VRM 2.5, EVM 10, VPM 100, EPM 1 (differing price quantities).
    const struct {
        const char* name;
        MengenFeld feld;
        bool nk;
        Mengen in;
        const char *vke, *vpe, *vre, *ere;
    } cases[] = {
        {"VKE", MengenFeld::MEVKE, false, {d("30"), {}, {}, {}, d("12"), d("2.5"), d("10"), d("100"), d("1"), {}},
         "30", "2", "75", "0"},
        {"VKE decimals", MengenFeld::MEVKE, true, {d("30"), {}, {}, {}, d("12"), d("2.5"), d("10"), d("100"), d("1"), {}},
         "30", "2.5", "75", ".075"},
        {"VPE", MengenFeld::MEVPE, false, {{}, d("3"), {}, {}, d("12"), d("2.5"), d("10"), d("100"), d("1"), {}},
         "36", "3", "90", "0"},
        {"VRE", MengenFeld::MEVRE, false, {{}, {}, d("80"), {}, d("12"), d("2.5"), d("10"), d("100"), d("1"), {}},
         "32", "2", "80", "0"},
        {"ERE", MengenFeld::MEERE, false, {{}, {}, {}, d("2"), d("12"), d("2.5"), d("10"), d("100"), d("1"), {}},
         "800", "66", "2000", "2"},
        {"ERE with EPM 0", MengenFeld::MEERE, false, {d("5"), d("5"), d("5"), d("2"), d("1"), d("1"), d("1"), d("1"), d("0"), {}},
         "0", "0", "0", "2"},
        {"VPI keeps VPE", MengenFeld::TXTVPI, false, {d("7"), d("3"), {}, {}, d("2"), d("1"), d("1"), d("1"), d("1"), {}},
         "6", "3", "6", "6"},
        {"VPM row uses EVM only", MengenFeld::TXTVPM, false, {{}, d("2"), {}, {}, d("12"), d("2.5"), d("10"), d("100"), d("1"), {}},
         "24", "2", "60", "6"},
        {"factor 0", MengenFeld::MEVKE, false, {d("9"), {}, {}, {}, d("0"), d("1"), d("0"), d("1"), d("1"), {}},
         "9", "0", "9", "0"},
        {"large", MengenFeld::MEVKE, false, {d("3000000000"), {}, {}, {}, d("7"), d("1"), d("1"), d("1"), d("1"), {}},
         "3000000000", "428571428", "3000000000", "3000000000"},
    };
    for (auto c : cases) {
        neu_rechnen(c.in, c.feld, c.nk);
        EXPECT_EQ((std::vector<std::string>{t(c.in.vke), t(c.in.vpe), t(c.in.vre), t(c.in.ere)}),
                  (std::vector<std::string>{c.vke, c.vpe, c.vre, c.ere}))
            << c.name;
    }
}

TEST(PosRechnen, ValuesAreExactAndRoundHalfToEven)
{
    Mengen m;
    m.vre = d("50");
    m.vpm = d("100");
    m.est = d("4.99");
    EXPECT_EQ(t(positionswert(m)), "2.5");  // 50 of 100 at 4.99: 2.495, to the even cent
    m.vpm = d("0");
    EXPECT_EQ(t(positionswert(m)), "0");
    EXPECT_EQ(t(warenwert_anteil(d("10"), d("2"), d("1"))), "-20");
    EXPECT_EQ(t(runden(d("0.125"), 2)), ".12");
    EXPECT_EQ(t(runden(d("0.135"), 2)), ".14");
    EXPECT_EQ(t(fuehrende_zahl(QStringLiteral(" 1 2.50kg"))), "12.5");
    EXPECT_EQ(t(fuehrende_zahl(QStringLiteral("x1"))), "0");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(zahl_text(d("-1234567.125"), 2), "-1.234.567,12");
    EXPECT_EQ(eur_text(d("0")), "0,00 EUR");
    EXPECT_EQ(t(feld_zahl(QStringLiteral("1.234,5"))), "1234.5");
    EXPECT_EQ(FMPos::blank(QStringLiteral(" 12 3 ")), "123");
}

// ---- the editor against the test server -------------------------------------------------------

class PositionenTest : public ::testing::Test, public returns::testing::ReturnsHarness {
protected:
    FMStart& start()
    {
        FMStart& w = load(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));
        advance_ms(10);
        return w;
    }

    // The editor on the main window's document, its list loaded and first position shown.
    std::unique_ptr<FMPos> editor(FMStart& w)
    {
        auto e = std::make_unique<FMPos>(state, w);
        e->load();
        advance_ms(12);
        return e;
    }

    // The editor shown and active, so that keys reach its fields and Tab moves the focus.
    std::unique_ptr<FMPos> aktiver_editor(FMStart& w)
    {
        auto e = editor(w);
        e->show();
        e->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(e.get()));
        return e;
    }

    void artikel(FMPos& e, const QString& anr)
    {
        e.TXTAnr->setText(anr);
        e.TXTAnr_LostFocus();
    }

    QString pos_feld(const QString& id, int pos, int n)
    {
        return m(QStringLiteral("S P0=$P($G(^MALVP(%1,%2)),\"`\",%3)").arg(id).arg(pos).arg(n));
    }

    // The save's error box ("Caché Zugriffsfehler" naming the save) is the next box.
    void fehlerbox_beim_speichern()
    {
        ExpectedBox fehler;
        fehler.text = QStringLiteral("FMPos.pos_speichern");
        fehler.text_contains = true;
        expect_box(fehler);
    }

    // Marks exactly these rows and deletes them; a kept row is announced by a message.
    void loeschen(FMPos& e, std::initializer_list<int> zeilen, bool behalten)
    {
        for (int r = 0; r < e.Lipos->row_count(); ++r)
            e.Lipos->select_row(r, false);
        for (const int r : zeilen)
            e.Lipos->select_row(r);
        expect_box(QStringLiteral("Markierte Positionen wirklich löschen"), MsgAnswer::yes);
        if (behalten) {
            ExpectedBox box;
            box.text = QStringLiteral("bleiben bestehen");
            box.text_contains = true;
            expect_box(box);
        }
        e.ctToolBar1->click_button(FMPos::tb_loeschen);
    }

    // The editor on a new document with one saved position of 5 sales units of the article.
    std::unique_ptr<FMPos> mit_position(FMStart& w, QString& id, const char* anr)
    {
        id = neuer_beleg(w);
        auto e = editor(w);
        artikel(*e, QString::fromLatin1(anr));
        e->MEVKE->setText(QStringLiteral("5"));
        e->ctToolBar1->click_button(FMPos::tb_speichern);
        return e;
    }
};

TEST_F(PositionenTest, NewPositionWithALookedUpArticleIsSavedListedAndValued)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    auto e = editor(w);
    EXPECT_EQ(e->TXTPos->text(), "NEU");
    EXPECT_EQ(e->Lipos->row_count(), 0);
    EXPECT_EQ(e->Lipos->title(), "Warenwert excl. = 0,00 EUR");

    artikel(*e, QStringLiteral("4009000000016"));  // the EAN of 900001: cartons of 12, 8,40 each
    EXPECT_EQ(e->TXTAnr->text(), "900001");
    EXPECT_TRUE(e->zustand().artikel_ok);
    EXPECT_EQ(e->LIVPE->text(), "KAR");
    EXPECT_TRUE(e->geaendert());
    e->MEVKE->setText(QStringLiteral("24"));
    EXPECT_EQ(e->MEVPE->text(), "2,000");
    EXPECT_EQ(e->MEERE->text(), "2,000");
    EXPECT_EQ(e->Poswert->text(), "201,60");

    e->ctToolBar1->click_button(FMPos::tb_speichern);
    EXPECT_EQ(e->TXTPos->text(), "1");
    ASSERT_EQ(e->Lipos->row_count(), 1);
    EXPECT_EQ(e->Lipos->row_key(0), "1");
    EXPECT_EQ(e->Lipos->cell_text(0, 3), "24,00 ST");
    EXPECT_EQ(e->Lipos->title(), "Warenwert excl. = -201,60 EUR");
    EXPECT_FALSE(e->geaendert());
    EXPECT_EQ(pos_feld(id, 1, 4), "900001");
    EXPECT_EQ(pos_feld(id, 1, 16), "24");
    EXPECT_EQ(m(QStringLiteral("S P0=$P(^MALVK(%1),\"`\",15)_\"/\"_$P(^MALVK(%1),\"`\",16)").arg(id)), "1/-201.6");
    EXPECT_EQ(journal().last(), "900001 24");
}

// The list takes the height the window has; a resize must never ratchet the window's minimum up.
TEST_F(PositionenTest, TheWindowShrinksBackAfterItWasMadeTaller)
{
    FMStart& w = start();
    neuer_beleg(w);
    auto e = editor(w);
    e->show();
    const QSize anfang = e->size();
    for (const QSize s : {QSize(1400, 1300), anfang, QSize(1400, 1500), anfang}) {
        e->resize(s);
        advance_ms(1);
    }
    EXPECT_EQ(e->size(), anfang);
    EXPECT_GT(e->Lipos->height(), anfang.height() / 2);
}

// The quantity fields as a clerk types them: Tab in (the text selected), keys one by one, Tab
// out. The field typed in keeps what was typed; the others follow at once; a save stores it.
TEST_F(PositionenTest, QuantitiesAreTypedKeyByKey)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    auto e = aktiver_editor(w);
    enum Feld { VKE, VPE, VRE, ERE };
    const std::array<controls::GTMaskNum*, 4> felder{e->MEVKE, e->MEVPE, e->MEVRE, e->MEERE};
    const struct {
        const char* anr;  // 900001: cartons of 12, ERE cartons; 900009: cheese by the kg, decimals
        Feld feld;
        const char* tasten;
        const char* beim_tippen;  // the field while the focus is in it
        const char* verlassen;    // the field once left
        const char* vke;          // "Menge VKE" once left
        const char* vpe;          // "Menge VPE" once left
        const char* gespeichert;  // MEVKE stored by "Speichern"
    } faelle[] = {
        {"900001", VKE, "24", "24", "24,000", "24,000", "2,000", "24"},
        {"900009", VKE, "1,5", "1,5", "1,500", "1,500", "0,300", "1.5"},
        {"900001", VKE, "{END}{BS}", "1,00", "1,000", "1,000", "0,000", "1"},
        {"900001", VKE, "{ALL}{BS}36", "36", "36,000", "36,000", "3,000", "36"},
        {"900001", VPE, "3", "3", "3,000", "36,000", "3,000", "36"},
        {"900009", VPE, "0,5", "0,5", "0,500", "2,500", "0,500", "2.5"},
        {"900001", VRE, "24", "24", "24,000", "24,000", "2,000", "24"},
        {"900001", ERE, "2", "2", "2,000", "24,000", "2,000", "24"},
    };
    int pos = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(::testing::Message() << f.anr << " field " << f.feld << " keys " << f.tasten);
        e->ctToolBar1->click_button(FMPos::tb_neu);
        artikel(*e, QString::fromLatin1(f.anr));
        controls::GTMaskNum* feld = felder[f.feld];
        tab_into(feld);
        type_keys(feld, QString::fromLatin1(f.tasten));
        EXPECT_EQ(feld->text(), f.beim_tippen);
        tab_out(feld);
        EXPECT_EQ(feld->text(), f.verlassen);
        EXPECT_EQ(e->MEVKE->text(), f.vke);
        EXPECT_EQ(e->MEVPE->text(), f.vpe);
        EXPECT_TRUE(e->geaendert());
        e->ctToolBar1->click_button(FMPos::tb_speichern);
        ASSERT_EQ(e->TXTPos->text(), QString::number(++pos));
        EXPECT_EQ(pos_feld(id, pos, 16), f.gespeichert);
        EXPECT_EQ(journal().last(), QString::fromLatin1(f.anr) + u' ' + QString::fromLatin1(f.gespeichert));
    }
}

// Holding a key down in a number field: the field takes its digits and refuses the rest, the
// arithmetic behind it stays in range, and the largest values are saved as typed.
TEST_F(PositionenTest, HeldDownKeysStayInTheFieldsRange)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    auto e = aktiver_editor(w);
    artikel(*e, QStringLiteral("900001"));
    const auto boxen_vorher = boxes().size();
    fill_in(e->txtest, QString(70, u'9'));
    EXPECT_EQ(e->txtest->text(), "999.999.999,00");
    fill_in(e->MEVKE, QStringLiteral("{ALL}") + QString(70, u'9'));
    EXPECT_EQ(e->MEVKE->text(), "999.999.999,000");
    fill_in(e->MEERE, QStringLiteral("{ALL}") + QString(70, u'9'));
    EXPECT_EQ(e->MEERE->text(), "999.999.999,000");
    EXPECT_EQ(e->MEVRE->text(), "11.999.999.988,000");
    EXPECT_EQ(e->Poswert->text(), "11.999.999.976.000.000.010,00");
    EXPECT_EQ(boxes().size(), boxen_vorher);
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    EXPECT_EQ(e->TXTPos->text(), "1");
    EXPECT_EQ(pos_feld(id, 1, 23), "999999999");
    EXPECT_EQ(pos_feld(id, 1, 19), "999999999");
}

TEST_F(PositionenTest, SaveSetsPositionSubDocumentsAndDocumentStatus)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    auto e = editor(w);
    artikel(*e, QStringLiteral("900003"));
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    e.reset();
    // The document in status 4, the position printed (2) on customer sub-document 1 (2) and
    // supplier sub-document 2, which is booked (4).
    m(QStringLiteral("S $P(^MALVK(%1),\"`\",14)=4,$P(^MALVP(%1,1),\"`\",1)=2,$P(^MALVP(%1,1),\"`\",5)=1,"
                     "$P(^MALVP(%1,1),\"`\",6)=2,^MALVB(%1,1)=\"2`K`1\",^MALVB(%1,2)=\"4`L`2\"")
          .arg(id));
    w.LIStatus->set_current_index(4);
    e = editor(w);
    advance_ms(1);
    EXPECT_EQ(e->LIStatus->current_index(), 2);
    e->TXTNotiz->setText(QStringLiteral("Karton beschädigt"));
    ASSERT_TRUE(e->geaendert());
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    EXPECT_EQ(pos_feld(id, 1, 1), "1");
    EXPECT_EQ(m(QStringLiteral("S P0=$P(^MALVK(%1),\"`\",14)").arg(id)), "3");
    EXPECT_EQ(w.LIStatus->current_index(), 3);
    EXPECT_EQ(m(QStringLiteral("S P0=$P(^MALVB(%1,1),\"`\",1)_$P(^MALVB(%1,2),\"`\",1)").arg(id)), "14");
    EXPECT_EQ(m(QStringLiteral("S P0=^MALVP(%1,1,\"NOTIZ\")").arg(id)), "Karton besch\xe4" "digt");
}

TEST_F(PositionenTest, DeletingMarkedPositionsKeepsBookedOnesAndBooksTheOthersBack)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    auto e = editor(w);
    for (const char* anr : {"900001", "900003", "900004"}) {
        e->ctToolBar1->click_button(FMPos::tb_neu);
        artikel(*e, QString::fromLatin1(anr));
        e->MEVKE->setText(QStringLiteral("2"));
        e->ctToolBar1->click_button(FMPos::tb_speichern);
    }
    ASSERT_EQ(e->Lipos->row_count(), 3);
    m(QStringLiteral("S $P(^MALVP(%1,2),\"`\",1)=4").arg(id));
    e->Lipos->set_current_row(2);
    advance_ms(1);
    loeschen(*e, {0, 1}, true);

    EXPECT_EQ(m(QStringLiteral("S P0=$D(^MALVP(%1,1))_$D(^MALVP(%1,2))_$D(^MALVP(%1,3))").arg(id)), "01111");
    ASSERT_EQ(e->Lipos->row_count(), 2);
    EXPECT_EQ(e->Lipos->row_key(0), "2");
    EXPECT_EQ(journal().last(), "900001 -2");
    EXPECT_EQ(e->Lipos->title(), QStringLiteral("Warenwert excl. = ") +
                                     eur_text(aus_server(m(QStringLiteral("S P0=$P(^MALVK(%1),\"`\",16)").arg(id)))));
}

TEST_F(PositionenTest, ArticleLookupAnswers)
{
    FMStart& w = start();
    neuer_beleg(w);
    auto e = editor(w);
    m(QStringLiteral("S $P(^MALVPARA(1),\"`\",3)=8"));  // loose goods need group 8: EXP has 7
    const QString fenster = QString::fromLatin1(FMPos::titel);
    const struct {
        const char* typed;
        const char* text;
        const char* title;
        const char* left;
    } cases[] = {
        {"900002", "Berechtigung für diesen Artikel zu gering", "", ""},
        {"4009000000099", "EAN nicht gefunden", "window", "4009000000099"},
        {"999999", "Artikel nicht gespeichert", "window", "999999"},
        {"900011", "Artikel nicht aktiv", "", ""},
        {"900012", "Artikel nicht aktiv", "", ""},
    };
    for (const auto& c : cases) {
        ExpectedBox box;
        box.text = QString::fromUtf8(c.text);
        box.title = QString::fromLatin1(c.title) == QLatin1String("window") ? fenster : QString();
        box.icon = MsgIcon::information;
        expect_box(box);
        artikel(*e, QString::fromLatin1(c.typed));
        EXPECT_FALSE(e->zustand().artikel_ok) << c.typed;
        EXPECT_EQ(e->TXTAnr->text(), QString::fromLatin1(c.left)) << c.typed;
    }
    // Saving after a refusal looks the number up again and stores nothing.
    e->TXTAnr->setText(QStringLiteral("999999"));
    expect_box(QStringLiteral("Artikel nicht gespeichert"));
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    EXPECT_EQ(e->TXTPos->text(), "NEU");
    EXPECT_EQ(e->Lipos->row_count(), 0);

    m(QStringLiteral("S $P(^MALVPARA(1),\"`\",3)=5"));
    // A collective article: kind "K", no option, units and factors editable.
    artikel(*e, QStringLiteral("900007"));
    EXPECT_TRUE(e->zustand().artikel_ok);
    EXPECT_EQ(e->zustand().pos_bewart, "K");
    EXPECT_FALSE(e->OPBewAkt->isChecked() || e->OPBewDurch->isChecked() || e->OPBewLetzt->isChecked());
    EXPECT_TRUE(e->TXTVPI->isEnabled());
    // A normal article keeps the kind chosen before; decimals as the article says.
    artikel(*e, QStringLiteral("900009"));
    EXPECT_EQ(e->zustand().pos_bewart, "K");
    EXPECT_TRUE(e->zustand().nachkomma_erlaubt);
    EXPECT_FALSE(e->TXTVPI->isEnabled());
}

TEST_F(PositionenTest, ValuationKindsFetchTheirCostPrice)
{
    FMStart& w = start();
    neuer_beleg(w);
    auto e = editor(w);
    e->OPBewLetzt->setChecked(true);  // no article yet: nothing changes, the option shows the kind
    EXPECT_EQ(e->zustand().pos_bewart, state.beleg.kopf_bewart);
    EXPECT_FALSE(e->OPBewLetzt->isChecked());
    artikel(*e, QStringLiteral("900001"));
    const struct {
        controls::OptionButton* option;
        const char* kind;
        const char* est;
    } cases[] = {{e->OPBewLetzt, "L", "8,90"}, {e->OPBewDurch, "D", "8,65"}, {e->OPBewAkt, "A", "8,40"}};
    for (const auto& c : cases) {
        c.option->setChecked(true);
        EXPECT_EQ(e->zustand().pos_bewart, c.kind);
        EXPECT_EQ(e->txtest->text(), c.est);
    }
}

TEST_F(PositionenTest, APositionNumberStoredMeanwhileIsNeverOverwritten)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    auto e = editor(w);
    artikel(*e, QStringLiteral("900001"));
    // Another workstation stores position 1 between this one's reading of Poscnt and its save.
    m(QStringLiteral("S ^MALVP(%1,1)=\"1`1``900003\",^MALVP(%1,1,\"BEZ1\")=\"von Kasse 2\"").arg(id));
    fehlerbox_beim_speichern();
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    EXPECT_EQ(m(QStringLiteral("S P0=^MALVP(%1,1,\"BEZ1\")").arg(id)), "von Kasse 2");
    EXPECT_EQ(pos_feld(id, 1, 4), "900003");
    EXPECT_EQ(e->TXTPos->text(), "NEU");
    EXPECT_TRUE(e->geaendert());
    EXPECT_TRUE(journal().isEmpty() || journal().last() != "900001 1");
}

// A save the server refuses leaves nothing open in the session: the corrected position is saved,
// and so is another one.
TEST_F(PositionenTest, ASaveAfterARefusedSaveWorks)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    auto e = editor(w);
    artikel(*e, QStringLiteral("900001"));
    e->TXTKnr->setText(QStringLiteral("12`3"));  // the server's field delimiter
    fehlerbox_beim_speichern();
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    ASSERT_EQ(e->TXTPos->text(), "NEU");
    e->TXTKnr->setText(QStringLiteral("123"));
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    EXPECT_EQ(e->TXTPos->text(), "1");
    EXPECT_EQ(pos_feld(id, 1, 3), "123");
    e->ctToolBar1->click_button(FMPos::tb_neu);
    artikel(*e, QStringLiteral("900003"));
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    EXPECT_EQ(e->TXTPos->text(), "2");
    EXPECT_EQ(pos_feld(id, 2, 4), "900003");
    EXPECT_EQ(m(QStringLiteral("S P0=$P(^MALVK(%1),\"`\",15)").arg(id)), "2");
}

// A position booked by another workstation since it was loaded: the save names the new status,
// shows the stored position and books nothing.
TEST_F(PositionenTest, SavingAPositionBookedMeanwhileSaysSoAndBooksNothing)
{
    FMStart& w = start();
    QString id;
    auto e = mit_position(w, id, "900001");
    const QStringList vorher = journal();
    e->MEVKE->setText(QStringLiteral("10"));
    ASSERT_TRUE(e->geaendert());
    m(QStringLiteral("S $P(^MALVP(%1,1),\"`\",1)=4").arg(id));  // booked elsewhere
    ExpectedBox box;
    box.text = QStringLiteral("Position 1 ist inzwischen \"gebucht\"");
    box.text_contains = true;
    box.title = QStringLiteral("ORBISK Tavelund Einkauf - Position");
    expect_box(box);
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    EXPECT_EQ(pos_feld(id, 1, 1), "4");
    EXPECT_EQ(pos_feld(id, 1, 16), "5");
    EXPECT_EQ(journal(), vorher);
    EXPECT_EQ(e->LIStatus->current_index(), 4);
    EXPECT_EQ(e->MEVKE->text(), "5,000");
    EXPECT_FALSE(e->geaendert());
}

// Deleting a position of a document settled elsewhere meanwhile: the server refuses the delete
// and nothing is booked back; a delete that goes through books its quantity back.
TEST_F(PositionenTest, ARefusedDeleteBooksNothing)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    auto e = editor(w);
    for (const char* anr : {"900001", "900003"}) {
        e->ctToolBar1->click_button(FMPos::tb_neu);
        artikel(*e, QString::fromLatin1(anr));
        e->MEVKE->setText(QStringLiteral("4"));
        e->ctToolBar1->click_button(FMPos::tb_speichern);
    }
    const QStringList vorher = journal();
    m(QStringLiteral("S $P(^MALVK(%1),\"`\",14)=5").arg(id));  // settled elsewhere; the box still says 1
    loeschen(*e, {0}, true);
    EXPECT_EQ(m(QStringLiteral("S P0=$D(^MALVP(%1,1))").arg(id)), "11");
    EXPECT_EQ(journal(), vorher);
    EXPECT_EQ(e->Lipos->row_count(), 2);

    m(QStringLiteral("S $P(^MALVK(%1),\"`\",14)=1").arg(id));
    loeschen(*e, {1}, false);
    EXPECT_EQ(m(QStringLiteral("S P0=$D(^MALVP(%1,2))").arg(id)), "0");
    EXPECT_EQ(journal(), vorher + QStringList{"900003 -4"});
}

// A settled document without positions shows no position to edit and takes none; one settled
// since the editor opened refuses the new position's save with a message.
TEST_F(PositionenTest, ASettledDocumentTakesNoNewPosition)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    m(QStringLiteral("S $P(^MALVK(%1),\"`\",14)=5").arg(id));
    w.LIStatus->set_current_index(5);
    {
        auto e = editor(w);
        EXPECT_TRUE(e->Frame1->isHidden());
        EXPECT_FALSE(e->ctToolBar1->button_enabled(FMPos::tb_neu));
        EXPECT_FALSE(e->ctToolBar1->button_enabled(FMPos::tb_mde));
        EXPECT_FALSE(e->geaendert());
    }
    m(QStringLiteral("S $P(^MALVK(%1),\"`\",14)=1").arg(id));
    w.LIStatus->set_current_index(1);
    auto e = editor(w);
    ASSERT_FALSE(e->Frame1->isHidden());
    artikel(*e, QStringLiteral("900001"));
    m(QStringLiteral("S $P(^MALVK(%1),\"`\",14)=5").arg(id));
    ExpectedBox box;
    box.text = QStringLiteral("Der Beleg ist inzwischen \"erledigt\"");
    box.text_contains = true;
    expect_box(box);
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    EXPECT_EQ(m(QStringLiteral("S P0=$D(^MALVP(%1,1))_$P(^MALVK(%1),\"`\",14)").arg(id)), "05");
    EXPECT_TRUE(journal().isEmpty() || !journal().last().startsWith(QLatin1String("900001")));
    EXPECT_EQ(w.LIStatus->current_index(), 5);
    EXPECT_TRUE(e->Frame1->isHidden());
    EXPECT_FALSE(e->ctToolBar1->button_enabled(FMPos::tb_neu));
}

TEST_F(PositionenTest, AChangedArticleBooksTheOldOneBackAndTheNewOne)
{
    FMStart& w = start();
    QString id;
    auto e = mit_position(w, id, "900001");
    artikel(*e, QStringLiteral("900003"));
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    const QStringList j = journal();
    ASSERT_GE(j.size(), 3);
    EXPECT_EQ(j.mid(j.size() - 3), (QStringList{"900001 5", "900001 -5", "900003 5"}));
    EXPECT_EQ(pos_feld(id, 1, 4), "900003");
}

TEST_F(PositionenTest, PositionenOpensTheEditorOnTheDocumentShown)
{
    FMStart& w = start();
    positions::einrichten(state, [this]() -> FMStart& { return fm_start.get(); });
    int typ_l = 0;
    while (typ_l < w.LIRetTyp->item_count() && !w.LIRetTyp->item_key(typ_l).startsWith(QLatin1String("L|")))
        ++typ_l;
    neuer_beleg(w, typ_l);  // return type L: a delivery-note number is required
    bool geoeffnet = false;
    on_modal<FMPos>([&](FMPos& e) {
        geoeffnet = true;
        advance_ms(12);
        artikel(e, QStringLiteral("900001"));
        expect_box(QStringLiteral("LS-Nummr muss eingegeben werden"));
        e.ctToolBar1->click_button(FMPos::tb_speichern);
        e.TXTKLsnr->setText(QStringLiteral("LS-4711"));
        e.ctToolBar1->click_button(FMPos::tb_speichern);
        EXPECT_EQ(e.TXTPos->text(), "1");
        EXPECT_FALSE(e.geaendert());
        e.ctToolBar1->click_button(FMPos::tb_kopf);
    });
    w.Tool2->click_button(FMStart::tool2_positionen);
    EXPECT_TRUE(geoeffnet);
    EXPECT_TRUE(state.beleg.ls_pflicht);
    EXPECT_EQ(state.beleg.pos_anz, 1);
}

// ---- behaviour flags and customer fields --------------------------------------------------------

class VerhaltenTest : public PositionenTest {
protected:
    void SetUp() override { verhalten_einrichten(); }

    // A new document with one position per article, saved from the editor; the editor is closed.
    QString beleg_mit(FMStart& w, std::initializer_list<const char*> artikelnummern)
    {
        const QString id = neuer_beleg(w);
        auto e = editor(w);
        for (const char* anr : artikelnummern) {
            e->ctToolBar1->click_button(FMPos::tb_neu);
            artikel(*e, QString::fromLatin1(anr));
            e->MEVKE->setText(QStringLiteral("1"));
            e->ctToolBar1->click_button(FMPos::tb_speichern);
        }
        return id;
    }

    void setze(const QString& id, int pos, int piece, const QString& wert)
    {
        m(QStringLiteral("S $P(^MALVP(%1,%2),\"`\",%3)=\"%4\"").arg(id).arg(pos).arg(piece).arg(wert));
    }
    QString verhalten(const QString& id, int pos) { return pos_feld(id, pos, 22); }
    static constexpr int status_piece = 1;
    static constexpr int verhalten_piece = 22;
};

// The frame's check boxes are an expert's; the list's cells serve everyone and store at once;
// a box marks the position modified only below status 3.
TEST_F(VerhaltenTest, FlagBoxesFollowExpertAndStatusCellsStoreForEveryone)
{
    FMStart& w = start();
    const QString id = beleg_mit(w, {"900001"});
    const struct {
        bool experte;
        int status;
        bool speichern;  // "Speichern" after a box was ticked
    } faelle[] = {{true, 1, true}, {true, 2, true}, {true, 3, false}, {true, 4, false},
                  {false, 1, true}, {false, 4, false}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(::testing::Message() << "experte " << f.experte << " status " << f.status);
        setze(id, 1, status_piece, QString::number(f.status));
        setze(id, 1, verhalten_piece, QStringLiteral("000000"));
        state.stamm.bercode_experte = f.experte ? 7 : 8;  // EXP is in group 7
        auto e = editor(w);
        advance_ms(1);
        ASSERT_EQ(e->LIStatus->current_index(), f.status);
        for (const controls::ctCheck* c :
             {e->CHLager, e->CHReparatur, e->CHGarantie, e->CHAustausch, e->CHKundbeleg, e->CHLiefBeleg})
            EXPECT_EQ(c->isEnabled(), f.experte);
        EXPECT_FALSE(e->geaendert());
        e->CHGarantie->set_value(1);  // by code, as a box an expert ticks
        EXPECT_EQ(e->geaendert(), f.speichern);

        // A cell click stores that flag of that position whatever the status and the user, and
        // reloads the frame from the stored position.
        e->Lipos_CellClick(0, 8);
        advance_ms(2);
        EXPECT_EQ(verhalten(id, 1), "000010");
        EXPECT_EQ(e->CHKundbeleg->value(), 1);
        EXPECT_EQ(e->CHGarantie->value(), 0);
        EXPECT_FALSE(e->geaendert());
    }
}

TEST_F(VerhaltenTest, ColumnMenuStoresTheColumnOfEveryPositionAtAnyStatus)
{
    FMStart& w = start();
    const QString id = beleg_mit(w, {"900001", "900003", "900004"});
    setze(id, 1, verhalten_piece, QStringLiteral("110000"));
    setze(id, 2, verhalten_piece, QStringLiteral("010000"));
    setze(id, 3, verhalten_piece, QStringLiteral("000001"));
    setze(id, 2, status_piece, QStringLiteral("4"));  // booked
    state.stamm.bercode_experte = 8;                  // and no expert
    auto e = editor(w);
    advance_ms(1);
    const QList<QAction*> items = e->m_pullup2->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Alle setzen");
    EXPECT_EQ(items[1]->text(), "Alle löschen");
    EXPECT_EQ(items[2]->text(), "Alle umkehren");

    // Only the flag columns' headings open the menu.
    for (int spalte : {1, 3, 10}) {
        e->Lipos_HeaderRightClick(spalte);
        EXPECT_FALSE(e->m_pullup2->isVisible()) << spalte;
    }
    const struct {
        int spalte;
        int item;
        const char* p1;
        const char* p2;
        const char* p3;
    } schritte[] = {
        {5, 3, "100000", "000000", "010001"},  // "Alle umkehren": each cell on its own
        {4, 1, "100000", "100000", "110001"},  // "Alle setzen"
        {9, 2, "100000", "100000", "110000"},  // "Alle löschen"
    };
    for (const auto& s : schritte) {
        SCOPED_TRACE(::testing::Message() << "spalte " << s.spalte << " item " << s.item);
        e->Lipos_HeaderRightClick(s.spalte);
        EXPECT_TRUE(e->m_pullup2->isVisible());
        e->m_pullup2->hide();
        items[s.item - 1]->trigger();
        EXPECT_EQ(verhalten(id, 1), s.p1);
        EXPECT_EQ(verhalten(id, 2), s.p2);
        EXPECT_EQ(verhalten(id, 3), s.p3);
        advance_ms(2);
        EXPECT_FALSE(e->geaendert());
    }
    // The frame shows the stored flags of the current position.
    EXPECT_EQ(e->CHLager->value(), 1);
    EXPECT_EQ(e->CHReparatur->value(), 0);
}

// A position deleted by another workstation meanwhile: the error box, and no flag is stored.
TEST_F(VerhaltenTest, ColumnMenuStoresNothingWhenAPositionIsGone)
{
    FMStart& w = start();
    const QString id = beleg_mit(w, {"900001", "900003"});
    for (int pos : {1, 2})
        setze(id, pos, verhalten_piece, QStringLiteral("000000"));
    auto e = editor(w);
    advance_ms(1);
    m(QStringLiteral("K ^MALVP(%1,2)").arg(id));
    ExpectedBox fehler;
    fehler.text = QStringLiteral("nicht mehr gespeichert");
    fehler.text_contains = true;
    expect_box(fehler);
    e->Lipos_HeaderRightClick(4);
    e->m_pullup2->hide();
    e->m_pullup2->actions()[0]->trigger();
    EXPECT_EQ(verhalten(id, 1), "000000");
    EXPECT_EQ(m(QStringLiteral("S P0=$D(^MALVP(%1,2))").arg(id)), "0");
    // The failed step closed the header and the position it had reached: what is stored now is
    // what the list shows, not the state the session held with its unsaved flags.
    m(QStringLiteral("S ^MALVP(%1,1,\"BEZ1\")=\"von Kasse 2\"").arg(id));
    e->Timer1_Timer();
    ASSERT_EQ(e->Lipos->row_count(), 1);
    EXPECT_EQ(e->Lipos->cell_text(0, 2), "von Kasse 2");
    e->Lipos_HeaderRightClick(4);
    e->m_pullup2->hide();
    e->m_pullup2->actions()[0]->trigger();
    EXPECT_EQ(verhalten(id, 1), "100000");
}

// Opening the list costs the same few round trips however many positions there are (the header,
// the keys, the positions, the header's save, one close of them all), and each opening shows
// what is stored then: no position stays open in the session.
TEST_F(VerhaltenTest, TheListOpensInFiveRoundTripsAndLeavesNoPositionOpen)
{
    FMStart& w = start();
    const QString id = beleg_mit(w, {"900001", "900003", "900004"});
    auto e = editor(w);
    advance_ms(1);
    for (const char* bez : {"zweiter Stand", "dritter Stand"}) {
        SCOPED_TRACE(bez);
        m(QStringLiteral("S ^MALVP(%1,2,\"BEZ1\")=\"%2\"").arg(id, QString::fromLatin1(bez)));
        const std::uint64_t vorher = cacheapi::client().round_trips();
        e->Timer1_Timer();
        EXPECT_EQ(cacheapi::client().round_trips() - vorher, 5u);
        ASSERT_EQ(e->Lipos->row_count(), 3);
        EXPECT_EQ(e->Lipos->cell_text(1, 2), QString::fromLatin1(bez));
    }
}

// A clerk's list while its document changes elsewhere: the save of a position deleted meanwhile
// gives the error box and the list opened again shows what is stored (nothing of the failed save
// stayed open in the session); after a server restart a flag cell and a typed quantity are saved.
TEST_F(VerhaltenTest, AListSurvivesAPositionDeletedElsewhereAndAServerRestart)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FMStart& w = start();
    const QString id = beleg_mit(w, {"900001", "900003", "900004"});
    auto e = aktiver_editor(w);
    ASSERT_EQ(e->Lipos->row_count(), 3);
    // The row's position shown in the frame, its quantity typed over.
    auto menge_tippen = [&](int row, const char* pos, const char* tasten) {
        e->Lipos->set_current_row(row);
        advance_ms(1);
        ASSERT_EQ(e->TXTPos->text(), pos);
        tab_into(e->MEVKE);
        type_keys(e->MEVKE, QString::fromLatin1(tasten));
        tab_out(e->MEVKE);
        ASSERT_TRUE(e->geaendert());
    };

    menge_tippen(1, "2", "{ALL}{BS}7");
    m(QStringLiteral("K ^MALVP(%1,2)").arg(id));
    m(QStringLiteral("S ^MALVP(%1,1,\"BEZ1\")=\"von Kasse 2\"").arg(id));
    fehlerbox_beim_speichern();
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    EXPECT_EQ(m(QStringLiteral("S P0=$D(^MALVP(%1,2))").arg(id)), "0");
    e->Timer1_Timer();
    ASSERT_EQ(e->Lipos->row_count(), 2);
    EXPECT_EQ(e->Lipos->cell_text(0, 2), "von Kasse 2");
    EXPECT_EQ(e->Lipos->row_key(1), "3");

    const QString vorher = verhalten(id, 3);
    server.restart();
    e->Lipos_CellClick(1, 4);
    advance_ms(2);
    EXPECT_EQ(verhalten(id, 3), QString(vorher).replace(0, 1, vorher.startsWith(u'1') ? u'0' : u'1'));
    EXPECT_EQ(e->Lipos->check_cell(1, 4), vorher.startsWith(u'1') ? 0 : 1);

    server.restart();
    menge_tippen(1, "3", "{ALL}{BS}3");
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    EXPECT_EQ(pos_feld(id, 3, 16), "3");
    EXPECT_FALSE(e->geaendert());
    EXPECT_EQ(e->Lipos->row_count(), 2);
}

TEST_F(VerhaltenTest, AlleMarkierenSelectsEveryRowAndStoresTheListsFlags)
{
    FMStart& w = start();
    const QString id = beleg_mit(w, {"900001", "900003"});
    setze(id, 2, status_piece, QStringLiteral("3"));
    for (int pos : {1, 2})
        setze(id, pos, verhalten_piece, QStringLiteral("000000"));
    auto e = editor(w);
    advance_ms(1);
    // Cells changed without storing, as the list shows them.
    e->Lipos->set_check_cell(0, 6, 1);
    e->Lipos->set_check_cell(1, 7, 1);
    e->Lipos_RowRightClick(1);
    advance_ms(2);
    ASSERT_TRUE(e->m_pullup1->isVisible());
    e->m_pullup1->hide();
    e->m_pullup1_alle->trigger();
    EXPECT_TRUE(e->Lipos->is_row_selected(0));
    EXPECT_TRUE(e->Lipos->is_row_selected(1));
    EXPECT_TRUE(e->ctToolBar1->button_enabled(FMPos::tb_loeschen));
    EXPECT_EQ(verhalten(id, 1).mid(2, 2), "10");
    EXPECT_EQ(verhalten(id, 2).mid(2, 2), "01");
}

TEST_F(VerhaltenTest, CustomerNumberIsLookedUpWhenLeftAndAnUnknownOneKeepsTheFocus)
{
    FMStart& w = start();
    beleg_mit(w, {"900001"});
    auto e = editor(w);
    advance_ms(1);
    e->show();
    const auto boxen_vorher = boxes().size();

    e->TXTKnr->setText(QString());
    kunde_pruefen(*e);  // empty: never looked up
    EXPECT_EQ(boxes().size(), boxen_vorher);

    e->Lipos->setFocus();
    for (const char* unbekannt : {"100", "12,1", "abc"}) {
        SCOPED_TRACE(unbekannt);
        e->TXTKnr->setText(QString::fromLatin1(unbekannt));
        ExpectedBox box;
        box.text = QStringLiteral("Kunde nicht gespeichert");
        box.title = w.windowTitle();
        expect_box(box);
        kunde_pruefen(*e);
        EXPECT_EQ(e->TXTKnr->text(), unbekannt);
        EXPECT_EQ(e->focusWidget(), e->TXTKnr);
    }
    ASSERT_EQ(boxes().back().icon, MsgIcon::information);

    // A known customer marks the position modified; nothing else shows.
    e->TXTKnr->setText(m(QStringLiteral("S P0=$O(^B(1,\"K\",\"\"))")));
    e->ctToolBar1->set_button_enabled(FMPos::tb_speichern, false);
    kunde_pruefen(*e);
    EXPECT_TRUE(e->geaendert());
    EXPECT_EQ(boxes().size(), boxen_vorher + 3);
    e->hide();
}

}  // namespace
