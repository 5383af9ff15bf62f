// The sale search FMSuKomm against the test server: the first showing searches with the
// editor's article and customer, later showings keep criteria and hits; each criterion; the
// take-over into a position with and without an article; a refused article ends the take-over;
// typos in the criteria; the window outlives the editor and keeps its position until Ende.

#include "ReturnsFixture.h"

#include "positions/FMPos.h"
#include "positions/FMSuKomm.h"

#include "platform/Settings.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

using namespace orbisk;
using namespace orbisk::returns;
using namespace orbisk::returns::positions;
using namespace orbisk::platform::testing;

namespace {

// 95 characters; the 7-bit "|" is an o-umlaut.
const char* const lange_bezeichnung =
    "Gartenm|bel Set Tisch rund und vier St}hle, wetterfest lackiert, Farbe anthrazit, Lieferung frei Haus";

// The fixture combines gtest with the returns harness. Its constructor prepares the sale search
// and then stores extra sales on the test server through m().
class VerkaufTest : public ::testing::Test, public returns::testing::ReturnsHarness {
protected:
    VerkaufTest()
    {
        verkauf_einrichten();
        // Sales of customer 10033, whom no demo sale names. The fake clock stands at 2 March 2026:
        // the first showing searches from 13 August 2025.
        for (const QString& line : {
                 QStringLiteral("S ^AU(1,\"A\",990001)=\"1260115`10033`0\""),
                 QStringLiteral("S ^AU(1,\"A\",990001,1)=\"900001`%1`24`7.5`R-11`LR-12`LS-13`BE-14\"")
                     .arg(QString::fromLatin1(lange_bezeichnung)),
                 QStringLiteral("S ^AU(1,\"A\",990001,2)=\"999901`Artikel ausgelistet`1`2``````\""),
                 QStringLiteral("S ^AU(1,\"A\",990001,3)=\"900011`Auslaufartikel`1`6.5`````\""),
                 QStringLiteral("S ^AU(1,\"A\",990002)=\"1250601`10033`0\""),
                 QStringLiteral("S ^AU(1,\"A\",990002,1)=\"900003`Blumenerde alt`3`.09`````\""),
                 QStringLiteral("S ^AU(1,\"B\",990003)=\"1260210`10033`0\""),
                 QStringLiteral("S ^AU(1,\"B\",990003,1)=\"900003`Blumenerde`2.5`.09`R-31````\""),
             })
            m(line);
    }

    // Loads the main window and creates a new document with the server's first supplier and the
    // second return kind and type, then saves it, so each test starts from a saved document.
    FMStart& start()
    {
        FMStart& w = load(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));
        advance_ms(10);
        w.Tool1_ButtonClick(FMStart::tool1_neu);
        // The supplier number is the first key under ^B(1,"L") on the server.
        w.txtLnr->setText(m(QStringLiteral("S P0=$O(^B(1,\"L\",\"\"))")));
        w.txtLnr_LostFocus();
        w.LIRetart->set_current_index(1);
        w.LIRetTyp->set_current_index(1);
        w.Tool2->click_button(FMStart::tool2_speichern);
        return w;
    }

    // The customer is typed while an EreignisSperre on state.beleg is held. The default 10033 is
    // the customer of the sales added above.
    std::unique_ptr<FMPos> editor(FMStart& w, const QString& knr = QStringLiteral("10033"))
    {
        auto e = std::make_unique<FMPos>(state, w);
        e->load();
        advance_ms(12);
        {
            EreignisSperre sperre(state.beleg);
            e->TXTKnr->setText(knr);
        }
        return e;
    }

    // Opens the sale search from the editor and runs the action in it.
    void suche(FMPos& e, const std::function<void(FMSuKomm&)>& action)
    {
        // The action is registered before the click, which opens the search window.
        on_modal<FMSuKomm>(action);
        e.BULSu_Click();
    }

    // The row of a sale line, -1 when the list does not show it.
    static int zeile(const FMSuKomm& s, const char* belnr, const char* pos)
    {
        // Column 1 holds the sale number and column 4 the line number; the other columns follow in
        // the order row_text shows them.
        for (int row = 0; row < s.liau->row_count(); ++row)
            if (s.liau->cell_text(row, 1) == QLatin1String(belnr) && s.liau->cell_text(row, 4) == QLatin1String(pos))
                return row;
        return -1;
    }

    // Selects the line and double-clicks it. A successful take-over hides the search window.
    // ASSERT_GE ends only this helper, not the test.
    static void uebernehmen(FMSuKomm& s, const char* belnr, const char* pos)
    {
        const int row = zeile(s, belnr, pos);
        ASSERT_GE(row, 0) << belnr << "/" << pos;
        s.liau->set_current_row(row);
        s.liau_DblClick();
        EXPECT_FALSE(s.isVisible());
    }

    static QStringList referenzen(const FMPos& e)
    {
        return {e.TXTKAunr->text(), e.TXTKBnr->text(), e.TXTKRechnr->text(), e.TXTKLiefRechnr->text(),
                e.TXTKLsnr->text()};
    }
};

// The first showing takes the customer from the editor, leaves the article empty, presets the
// start date and chooses orders.
TEST_F(VerkaufTest, FirstShowingSearchesLaterShowingsKeepCriteriaAndHits)
{
    FMStart& w = start();
    auto e = editor(w);
    suche(*e, [](FMSuKomm& s) {
        EXPECT_EQ(s.windowTitle(), "ORBISK Tavelund Einkauf - Suche Beleg");
        EXPECT_EQ(s.TXTKnr->text(), "10033");
        EXPECT_EQ(s.TXTAnr->text(), "");
        EXPECT_EQ(s.TXTDatum->date_value(), QDate(2025, 8, 14));
        EXPECT_TRUE(s.OPA->isChecked());
        // Orders only, from the start date: the three lines of 990001.
        ASSERT_EQ(s.liau->row_count(), 3);
        EXPECT_EQ(s.liau->row_text(0),
                  QStringLiteral("990001\n2026-01-15\n10033\n1\n900001\n%1\nLS-13\nR-11\nLR-12")
                      .arg(QString::fromLatin1(lange_bezeichnung).replace(QLatin1Char('|'), QChar(0xf6)).replace(
                          QLatin1Char('}'), QChar(0xfc))));
        s.TXTAunr->setText(QStringLiteral("4711"));
        s.BUClose_Click();
    });
    // geladen() gives the loaded search window. It has no parent widget, which lets it live on
    // after the editor is destroyed.
    FMSuKomm* erste = FMSuKomm::geladen();
    ASSERT_NE(erste, nullptr);
    EXPECT_EQ(erste->parentWidget(), nullptr);

    // The editor goes; the search stays with its criteria and hits, and searches no more.
    e.reset();
    auto e2 = editor(w, QStringLiteral("10001"));
    e2->TXTAnr->setText(QStringLiteral("900003"));
    suche(*e2, [](FMSuKomm& s) {
        EXPECT_EQ(s.TXTKnr->text(), "10033");
        EXPECT_EQ(s.TXTAunr->text(), "4711");
        EXPECT_EQ(s.liau->row_count(), 3);
        s.close();  // the close box only hides
    });
    // The same window object is reused.
    EXPECT_EQ(FMSuKomm::geladen(), erste);
}

// Each case sets all four criteria and the orders or receipts option, then searches. Worked
// through: article 900001 leaves one of the three order lines; a start date of 01.01.2025 also
// reaches the June 2025 sale, giving 4 lines; receipts find only 990003.
TEST_F(VerkaufTest, EachCriterionNarrowsTheHits)
{
    FMStart& w = start();
    auto e = editor(w);
    suche(*e, [&](FMSuKomm& s) {
        const struct {
            const char *anr, *aunr, *knr, *datum;
            bool kassabon;
            int rows;
        } cases[] = {
            {"", "", "10033", "13.08.2025", false, 3},
            {"900001", "", "10033", "13.08.2025", false, 1},
            {"", "990002", "", "", false, 1},         // no start date: the old sale too
            {"", "990002", "", "01.01.2026", false, 0},
            {"", "", "10033", "01.01.2025", false, 4},
            {"9000O1", "", "10033", "", false, 0},     // a typo finds nothing
            {"", "", "10033", "13.08.2025", true, 1},  // cash receipts
        };
        for (const auto& c : cases) {
            s.TXTAnr->setText(QString::fromLatin1(c.anr));
            s.TXTAunr->setText(QString::fromLatin1(c.aunr));
            s.TXTKnr->setText(QString::fromLatin1(c.knr));
            s.TXTDatum->setText(QString::fromLatin1(c.datum));
            (c.kassabon ? s.OPK : s.OPA)->setChecked(true);
            s.BUSuch_Click();
            EXPECT_EQ(s.liau->row_count(), c.rows) << c.anr << "/" << c.aunr << "/" << c.knr << "/" << c.datum;
        }
        // After the last case, the single row is the receipt line of 990003.
        EXPECT_EQ(s.liau->cell_text(0, 1), "990003");
        EXPECT_EQ(s.liau->cell_text(0, 6), "Blumenerde");
        s.BUClose_Click();
    });
}

// Sale 990004 carries a date that does not read as a date. It still shows, with an empty date
// column and its customer 10034. The editor has no customer, so only the sale number filters.
TEST_F(VerkaufTest, ASaleWithoutAReadableDateStillShows)
{
    m(QStringLiteral("S ^AU(1,\"A\",990004)=\"1261341`10034`0\",^AU(1,\"A\",990004,1)=\"900003`Erde`1`1`````\""));
    FMStart& w = start();
    auto e = editor(w, QString());
    suche(*e, [](FMSuKomm& s) {
        s.TXTAunr->setText(QStringLiteral("990004"));
        s.TXTDatum->clear();
        s.BUSuch_Click();
        ASSERT_EQ(s.liau->row_count(), 1);
        EXPECT_EQ(s.liau->cell_text(0, 2), "");
        EXPECT_EQ(s.liau->cell_text(0, 3), "10034");
        s.BUClose_Click();
    });
}

// Each bad date raises "Ungültiges Datum", keeps the earlier three hits and leaves the typed text
// in the field. An unknown customer raises an information box with the main window's title and
// also keeps its text.
TEST_F(VerkaufTest, TypoInTheDateOrCustomerIsNamedAndLosesNothing)
{
    FMStart& w = start();
    auto e = editor(w);
    suche(*e, [&](FMSuKomm& s) {
        ASSERT_EQ(s.liau->row_count(), 3);
        for (const char* datum : {"31.02.2026", "1.13.2025", "x"}) {
            s.TXTDatum->setText(QString::fromLatin1(datum));
            // The box is expected before the click because it appears during the search.
            expect_box(QStringLiteral("Ungültiges Datum"));
            s.BUSuch_Click();
            EXPECT_EQ(s.liau->row_count(), 3) << datum;
            EXPECT_EQ(s.TXTDatum->text(), QString::fromLatin1(datum));
        }
        ExpectedBox box;
        box.text = QStringLiteral("Kunde nicht gespeichert");
        box.title = w.windowTitle();
        box.icon = MsgIcon::information;
        expect_box(box);
        s.TXTKnr->setText(QStringLiteral("1OO33"));
        s.TXTKnr_LostFocus();
        EXPECT_EQ(s.TXTKnr->text(), "1OO33");
        s.TXTKnr->clear();
        s.TXTKnr_LostFocus();  // an empty field is not looked up
        s.BUClose_Click();
    });
    // Three date boxes plus one customer box; the cleared customer field adds none.
    EXPECT_EQ(boxes().size(), 4u);
}

// Without an article in the editor, the take-over fills article, description, quantity, packs,
// price and valuation "K", besides the references.
TEST_F(VerkaufTest, TakeOverIntoAPositionWithoutArticle)
{
    FMStart& w = start();
    auto e = editor(w);
    suche(*e, [&](FMSuKomm& s) {
        // With no current row, the double-click does nothing and the window stays open.
        s.liau->set_current_row(-1);
        s.liau_DblClick();  // no current row: nothing
        EXPECT_TRUE(s.isVisible());
        uebernehmen(s, "990001", "1");
    });
    EXPECT_EQ(referenzen(*e), (QStringList{"990001", "BE-14", "R-11", "LR-12", "LS-13"}));
    EXPECT_EQ(e->TXTKnr->text(), "10033");  // the sale's customer is not taken over
    EXPECT_EQ(e->TXTAnr->text(), "900001");
    EXPECT_TRUE(e->zustand().artikel_ok);
    EXPECT_EQ(state.beleg.getartikel_jn, "J");
    const QString text =
        QString::fromLatin1(lange_bezeichnung).replace(QLatin1Char('|'), QChar(0xf6)).replace(QLatin1Char('}'), QChar(0xfc));
    // The 95-character description is split into 30 characters for Bez1 and the next 60 for Bez2,
    // so its last 5 characters are not taken.
    EXPECT_EQ(e->TXTBez1->text(), text.left(30));
    EXPECT_EQ(e->TXTBez2->text(), text.mid(30, 60));
    EXPECT_EQ(e->MEVKE->text(), "24,000");
    EXPECT_EQ(e->MEVPE->text(), "2,000");  // recomputed from the quantity: cartons of 12
    EXPECT_EQ(e->zustand().pos_bewart, "K");
    EXPECT_FALSE(e->OPBewAkt->isChecked() || e->OPBewDurch->isChecked() || e->OPBewLetzt->isChecked());
    EXPECT_EQ(e->txtest->text(), "7,50");
    // The value is quantity times price: 24 × 7,50 = 180,00.
    EXPECT_EQ(e->Poswert->text(), "180,00");
    EXPECT_TRUE(e->geaendert());

    // The save makes the line position 1. The server record then holds "K" in piece 24, the price
    // in piece 23, the quantity in piece 16 and the sale number under "KAU".
    e->ctToolBar1->click_button(FMPos::tb_speichern);
    EXPECT_EQ(e->TXTPos->text(), "1");
    const QString id = state.beleg.beleg_id;
    EXPECT_EQ(m(QStringLiteral("S P0=$P(^MALVP(%1,1),\"`\",24)_\"/\"_$P(^MALVP(%1,1),\"`\",23)_\"/\"_"
                               "$P(^MALVP(%1,1),\"`\",16)_\"/\"_^MALVP(%1,1,\"KAU\")")
                  .arg(id)),
              "K/7.5/24/990001");
}

// The editor's article is set first. The first search uses it: 990001 lacks 900003, 990002 is
// older than the start date and 990003 is a receipt, so no line shows until the article is
// cleared.
TEST_F(VerkaufTest, TakeOverIntoAPositionWithArticleCopiesOnlyTheReferences)
{
    FMStart& w = start();
    auto e = editor(w);
    e->TXTAnr->setText(QStringLiteral("900003"));
    e->TXTAnr_LostFocus();
    e->MEVKE->setText(QStringLiteral("5"));
    const QString bez1 = e->TXTBez1->text(), est = e->txtest->text(), art = e->zustand().pos_bewart;
    const QString menge = e->MEVKE->text();
    suche(*e, [&](FMSuKomm& s) {
        // The first showing searched with the editor's article: no order of 10033 holds it.
        EXPECT_EQ(s.TXTAnr->text(), "900003");
        EXPECT_EQ(s.liau->row_count(), 0);
        s.TXTAnr->clear();
        s.BUSuch_Click();
        uebernehmen(s, "990001", "1");
    });
    EXPECT_EQ(referenzen(*e), (QStringList{"990001", "BE-14", "R-11", "LR-12", "LS-13"}));
    EXPECT_EQ(e->TXTAnr->text(), "900003");
    EXPECT_EQ(e->TXTBez1->text(), bez1);
    EXPECT_EQ(e->MEVKE->text(), menge);
    EXPECT_EQ(e->txtest->text(), est);
    EXPECT_EQ(e->zustand().pos_bewart, art);
}

TEST_F(VerkaufTest, ARefusedArticleEndsTheTakeOverAfterTheReferences)
{
    FMStart& w = start();
    const struct {
        const char* pos;
        const char* box;
    } cases[] = {
        {"2", "Artikel nicht gespeichert"},
        {"3", "Artikel nicht aktiv"},
    };
    for (const auto& c : cases) {
        auto e = editor(w);
        e->MEVKE->setText(QStringLiteral("1"));
        const QString est = e->txtest->text(), menge = e->MEVKE->text();
        // The box is expected before the take-over that raises it.
        expect_box(QString::fromUtf8(c.box));
        suche(*e, [&](FMSuKomm& s) { uebernehmen(s, "990001", c.pos); });
        EXPECT_EQ(e->TXTKAunr->text(), "990001") << c.pos;
        EXPECT_EQ(e->TXTAnr->text(), "") << c.pos;
        EXPECT_FALSE(e->zustand().artikel_ok) << c.pos;
        EXPECT_EQ(state.beleg.getartikel_jn, "J");
        // Nothing of the sale line beyond the references: no description, quantity, price or "K".
        EXPECT_EQ(e->TXTBez1->text(), "") << c.pos;
        EXPECT_EQ(e->MEVKE->text(), menge) << c.pos;
        EXPECT_NE(e->zustand().pos_bewart, "K") << c.pos;
        EXPECT_EQ(e->txtest->text(), est) << c.pos;
        // Another line of the sale can be taken over next.
        suche(*e, [&](FMSuKomm& s) { uebernehmen(s, "990001", "1"); });
        EXPECT_EQ(e->TXTAnr->text(), "900001") << c.pos;
        EXPECT_EQ(e->zustand().pos_bewart, "K") << c.pos;
    }
}

// Neither the close button nor destroying the editor stores the window position. Only
// cacheapi::Ende does, after which no search window is loaded.
TEST_F(VerkaufTest, WindowPositionIsSavedOnlyByTheOrderlyEnd)
{
    FMStart& w = start();
    auto e = editor(w);
    suche(*e, [](FMSuKomm& s) {
        s.move(120, 90);
        s.BUClose_Click();
    });
    const QString app = QStringLiteral("Malvorin"), section = QStringLiteral("Windowpos"), key = QStringLiteral("FMSuKomm");
    e.reset();
    EXPECT_FALSE(platform::settings::contains(app, section, key));
    cacheapi::Ende();
    EXPECT_TRUE(process_ended());
    EXPECT_TRUE(platform::settings::contains(app, section, key));
    EXPECT_EQ(FMSuKomm::geladen(), nullptr);
}

}  // namespace
