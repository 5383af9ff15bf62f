// The main window against the test server: the start-up with start fields, new, load, save and
// delete of a header, the discard questions, refused expert actions and the login loop.

#include "ReturnsFixture.h"

#include "controls/MaskedFields.h"
#include "controls/tests/ColumnChecks.h"
#include "frmProgrammverlauf.h"
#include "db/Factory.h"
#include "platform/Picture.h"
#include "platform/print/Printing.h"
#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QGroupBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace orbisk;
using namespace orbisk::returns;
using namespace orbisk::platform::testing;

namespace {

// The discard question's text. Tests pass it to expect_box together with a yes or no answer, and
// that answer decides what the window does next.
const QString verwerfen = QStringLiteral("Änderungen wirklich verwerfen");

// Helpers here build on the harness's login, server access (m), client state and expected-box
// queue. They create and save a header, find its list row, read its stored pieces straight from
// the server, and check a refused delete.
class RegisterTest : public ::testing::Test, public returns::testing::ReturnsHarness {
protected:
    // The first test shows that the title, list and boxes are filled only after timers run. This
    // helper therefore advances 10 ms after the start-field login, so the window it returns is
    // ready to use.
    FMStart& start(const QString& code = QStringLiteral("EXP"), const QString& password = QStringLiteral("Retouren-Exp1"))
    {
        FMStart& w = load(code, password);
        advance_ms(10);
        return w;
    }

    // $O returns the first subscript under that supplier index, which gives the tests a supplier
    // number that is present on the server.
    QString lieferant() { return m(QStringLiteral("S P0=$O(^B(1,\"L\",\"\"))")); }

    // A new header with a supplier, the first return kind and type, saved.
    QString neuer_beleg(FMStart& w)
    {
        // The order matters. The supplier is confirmed through its lost-focus handler before kind
        // and type are chosen, and save is expected to be enabled only once all three are set. The
        // next test shows that a supplier alone leaves save disabled.
        w.Tool1_ButtonClick(FMStart::tool1_neu);
        w.txtLnr->setText(lieferant());
        w.txtLnr_LostFocus();
        w.LIRetart->set_current_index(1);
        w.LIRetTyp->set_current_index(1);
        EXPECT_TRUE(w.Tool2->button_enabled(FMStart::tool2_speichern));
        w.Tool2->click_button(FMStart::tool2_speichern);
        // After saving, the client state holds the id of the new header. Callers use it as the row
        // key in LIBeleg.
        return state.beleg.beleg_id;
    }

    // Linear search over the row keys. It returns -1 when no row has the id, which the delete test
    // uses to show that a row is gone.
    int zeile_von(FMStart& w, const QString& id)
    {
        for (int row = 0; row < w.LIBeleg->row_count(); ++row)
            if (w.LIBeleg->row_key(row) == id)
                return row;
        return -1;
    }

    // Reads piece n of the stored header node, with the backtick as the piece delimiter, so tests
    // compare what was written rather than what the window shows. The tests show that piece 3
    // holds the number shown in list column 1, piece 14 the status index and piece 12 the letter A
    // or D of the checked option.
    QString feld(const QString& id, int n)
    {
        return m(QStringLiteral("S P0=$P(^MALVK(%1),\"`\",%2)").arg(id).arg(n));
    }

    // "Löschen" refused by the server: the error box, and the row and the frame stay.
    void loeschen_verweigert(FMStart& w)
    {
        // The row count is taken before the click so the refusal can be shown to leave the list
        // alone. With text_contains set, the error box only needs to contain the method name in
        // its text.
        const int rows = w.LIBeleg->row_count();
        ExpectedBox fehler;
        fehler.title = QStringLiteral("Caché Zugriffsfehler");
        fehler.text = QStringLiteral("FMStart.Tool2_ButtonClick Löschen");
        fehler.text_contains = true;
        expect_box(fehler);
        w.Tool2->click_button(FMStart::tool2_loeschen);
        EXPECT_EQ(w.LIBeleg->row_count(), rows);
        EXPECT_TRUE(w.Frame1->isVisibleTo(&w));
    }

    // A stored document that has positions.
    QString mit_positionen() { return m(QStringLiteral("S P0=$O(^MALVP(\"\"))")); }
};

TEST_F(RegisterTest, StartUpWithStartFieldsFillsTitleListAndBoxes)
{
    // Before any timer runs, the title is still the bare program name and the frame is hidden. The
    // 10 ms advance then fills the title, the boxes and the list.
    FMStart& w = load(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));
    EXPECT_EQ(w.windowTitle(), "ORBISK");
    EXPECT_FALSE(w.Frame1->isVisibleTo(&w));
    advance_ms(10);

    EXPECT_EQ(w.windowTitle(),
              "ORBISK Tavelund Einkauf             Firma: 1     Filiale: 0     Benutzer:  Björn Köhler");
    EXPECT_EQ(state.stamm.bercode_experte, 7);
    EXPECT_EQ(state.beleg.getartikel_jn, "J");
    EXPECT_TRUE(w.Tool1->button_enabled(FMStart::tool1_parameter));
    // Six status entries: index 1 is "erfasst" and index 5 is "erledigt".
    ASSERT_EQ(w.LIStatus->item_count(), 6);
    EXPECT_EQ(w.LIStatus->item_text(1), "erfasst");
    EXPECT_EQ(w.LIStatus->item_text(5), "erledigt");
    EXPECT_EQ(w.LIRetart->item_count(), 5);  // the empty item and the kinds P, B, S, A
    EXPECT_EQ(w.LIRetart->item_key(0), "");
    // The second |-separated part of the first type key has exactly seven characters.
    EXPECT_EQ(w.LIRetTyp->item_key(1).section('|', 1).size(), 7);
    EXPECT_GT(state.stamm.einh_anz, 0);
    EXPECT_FALSE(state.stamm.einh_code[1].isEmpty());

    // Counts the numbers stored under the ^MALVI("BNR",1,0) index by calling $O until it returns
    // an empty string. The list must show exactly that many rows.
    int stored = 0;
    for (QString nr = m(QStringLiteral("S P0=$O(^MALVI(\"BNR\",1,0,\"\"))")); !nr.isEmpty();
         nr = m(QStringLiteral("S P0=$O(^MALVI(\"BNR\",1,0,%1))").arg(nr)))
        ++stored;
    ASSERT_GT(stored, 0);
    EXPECT_EQ(w.LIBeleg->row_count(), stored);
    // The newest first; the value in the money format; the key is the header id.
    const QString id = w.LIBeleg->row_key(0);
    EXPECT_EQ(w.LIBeleg->cell_text(0, 1), feld(id, 3));
    // Column 6 holds a value with a decimal comma. The look tests show that this column is hidden.
    EXPECT_TRUE(w.LIBeleg->cell_text(0, 6).contains(QLatin1Char(','))) << w.LIBeleg->cell_text(0, 6).toStdString();
}

TEST_F(RegisterTest, UserBelowTheExpertLevelGetsNoParameterTables)
{
    FMStart& w = start(QStringLiteral("SAB"), QStringLiteral("Verkauf-Sab1"));
    EXPECT_FALSE(w.Tool1->button_enabled(FMStart::tool1_parameter));
    int geoeffnet = 0;
    // Replaces the opener of the return-kind window with a counter, so any window that opens
    // despite the refusal would show up as a count above zero.
    state.fenster.retart = [&] { ++geoeffnet; };
    // Each of the three parameter entries must raise its own information box. One box is queued
    // per click, so a click that gives no box leaves the queue unused.
    for (int entry : {FMStart::tool1_retart, FMStart::tool1_rettyp, FMStart::tool1_allgemein}) {
        ExpectedBox box;
        box.text = QStringLiteral("Berechtigung zu gering");
        box.title = w.windowTitle();
        box.icon = MsgIcon::information;
        expect_box(box);
        w.Tool1_ButtonClick(entry);
    }
    EXPECT_EQ(geoeffnet, 0);
}

TEST_F(RegisterTest, NewHeaderShowsItsDefaultsAndSavedAppearsInTheList)
{
    FMStart& w = start();
    w.Tool1_ButtonClick(FMStart::tool1_neu);
    EXPECT_TRUE(w.Frame1->isVisibleTo(&w));
    EXPECT_EQ(w.TXTBelnr->text(), "NEU");
    // A new header takes the date the tests run at, 2 March 2026. The entry date shows the same
    // day as dd.MM.yyyy.
    EXPECT_EQ(w.TXTDatum->date_value(), QDate(2026, 3, 2));
    EXPECT_EQ(w.TXTErfPers->text(), "EXP");
    EXPECT_EQ(w.TXTErfDatum->text(), "02.03.2026");
    EXPECT_EQ(w.LIStatus->current_index(), 0);
    EXPECT_EQ(w.TXTKnr->text(), "99999");
    EXPECT_FALSE(w.TXTKName->text().isEmpty());
    EXPECT_TRUE(w.OPBewAkt->isChecked());  // the company's default "A"
    // A new header starts with one empty package row to type into.
    EXPECT_EQ(w.lipaketnr->row_count(), 1);
    // The defaults alone do not mark the header as changed, so save and delete both stay disabled.
    EXPECT_FALSE(state.beleg.kopf_geaendert);
    EXPECT_FALSE(w.Tool2->button_enabled(FMStart::tool2_speichern));
    EXPECT_FALSE(w.Tool2->button_enabled(FMStart::tool2_loeschen));

    // The supplier fills the article-data supplier too.
    w.txtLnr->setText(lieferant());
    // The lost-focus handler copies the supplier number and its name into the article-data
    // supplier fields.
    w.txtLnr_LostFocus();
    EXPECT_EQ(w.TXTLnr1->text(), w.txtLnr->text());
    EXPECT_FALSE(w.TXTLName1->text().isEmpty());
    EXPECT_FALSE(w.Tool2->button_enabled(FMStart::tool2_speichern));
    w.LIRetart->set_current_index(1);
    w.LIRetTyp->set_current_index(1);
    w.lipaketnr->set_cell_text(0, 0, QStringLiteral("PK-1"));
    w.Tool2->click_button(FMStart::tool2_speichern);

    const QString id = state.beleg.beleg_id;
    ASSERT_FALSE(id.isEmpty());
    EXPECT_NE(w.TXTBelnr->text(), "NEU");
    // After the first save, the status moves from index 0 to index 1, and the changed flag is
    // cleared.
    EXPECT_EQ(w.LIStatus->current_index(), 1);
    EXPECT_FALSE(state.beleg.kopf_geaendert);
    const int row = zeile_von(w, id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(w.LIBeleg->cell_text(row, 1), w.TXTBelnr->text());
    EXPECT_EQ(feld(id, 3), w.TXTBelnr->text());
    EXPECT_EQ(feld(id, 14), "1");
    EXPECT_EQ(feld(id, 12), "A");
    // The package numbers are stored under the header's "P" subnode.
    EXPECT_EQ(m(QStringLiteral("S P0=$G(^MALVK(%1,\"P\"))").arg(id)), "PK-1");
}

TEST_F(RegisterTest, LoadedHeaderEditedAndSavedIsStored)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    const QString nummer = w.TXTBelnr->text();
    w.Tool2->click_button(FMStart::tool2_verwerfen);
    EXPECT_FALSE(w.Frame1->isVisibleTo(&w));

    // Opening by number (Enter in the number field).
    w.TXTSuBelnr->setText(nummer);
    EXPECT_TRUE(w.BUEinzel->isEnabled());
    // 13 is the Enter key code. Enter in the number field opens the header just as the BUEinzel
    // button would.
    int key = 13;
    w.TXTSuBelnr_KeyPress(key);
    EXPECT_TRUE(w.Frame1->isVisibleTo(&w));
    EXPECT_EQ(state.beleg.beleg_id, id);
    // A successful open clears the search field. An unknown number keeps it, as the next test
    // shows.
    EXPECT_TRUE(w.TXTSuBelnr->text().isEmpty());
    EXPECT_FALSE(state.beleg.kopf_geaendert);

    w.TXTDatum->set_date_value(QDate(2026, 2, 14));
    w.OPBewDurch->setChecked(true);
    w.lipaketnr->set_cell_text(0, 0, QStringLiteral("A1"));
    w.lipaketnr->add_row(QStringLiteral("B2"));
    w.LIStatus->set_current_index(2);
    // Each of the edits above, including the option and the package rows, sets the changed flag.
    // Checking the D option sets the stored letter to D.
    EXPECT_TRUE(state.beleg.kopf_geaendert);
    EXPECT_EQ(state.beleg.kopf_bewart, "D");
    w.Tool2->click_button(FMStart::tool2_speichern);

    // The date is stored as a $H day count, whose day 0 is 31 December 1840. For 14 February 2026,
    // that is the daysTo value computed here.
    EXPECT_EQ(feld(id, 4), QString::number(QDate(1840, 12, 31).daysTo(QDate(2026, 2, 14))));
    EXPECT_EQ(feld(id, 12), "D");
    // Status 2 is stored because the user is an expert. For a non-expert, the status stays 1 (see
    // the test below).
    EXPECT_EQ(feld(id, 14), "2");  // an expert's status is taken
    // Package rows are joined with "|" in row order: the edited first row, then the added one.
    EXPECT_EQ(m(QStringLiteral("S P0=$G(^MALVK(%1,\"P\"))").arg(id)), "A1|B2");
    EXPECT_EQ(feld(id, 3), nummer);
}

TEST_F(RegisterTest, UnknownNumberKeepsTheHeaderShown)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    w.TXTSuBelnr->setText(QStringLiteral("999999"));
    ExpectedBox box;
    box.text = QStringLiteral("Beleg nicht gespeichert");
    box.title = w.windowTitle();
    expect_box(box);
    // The number is unknown, so the box comes up, and the header loaded before stays current with
    // its id unchanged.
    w.BUEinzel->click();
    EXPECT_EQ(state.beleg.beleg_id, id);
    EXPECT_EQ(w.TXTSuBelnr->text(), "999999");
}

TEST_F(RegisterTest, DeletingRemovesTheRowAndTheHeader)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    const int rows = w.LIBeleg->row_count();
    ASSERT_TRUE(w.Tool2->button_enabled(FMStart::tool2_loeschen));
    w.Tool2->click_button(FMStart::tool2_loeschen);
    EXPECT_EQ(w.LIBeleg->row_count(), rows - 1);
    EXPECT_EQ(zeile_von(w, id), -1);
    EXPECT_FALSE(w.Frame1->isVisibleTo(&w));
    // $D returns 0 only when the node has neither a value nor subnodes, so the header is fully
    // removed.
    EXPECT_EQ(m(QStringLiteral("S P0=$D(^MALVK(%1))").arg(id)), "0");
}

TEST_F(RegisterTest, ServerRefusalsLeaveRowFrameAndModifiedFlag)
{
    // A stale position count: the server refuses to delete a header that has positions.
    FMStart& w = start();
    const QString id = mit_positionen();
    ASSERT_FALSE(id.isEmpty());
    // beleg_hol loads the header without the list, so the frame has to be shown by hand.
    ASSERT_TRUE(w.beleg_hol(id));
    w.Frame1->show();
    // Forcing the position count to 0 lets the client enable delete. The server still sees the
    // positions and refuses.
    state.beleg.pos_anz = 0;
    w.TXTKnr->setText(w.TXTKnr->text());
    w.lipaketnr->set_cell_text(0, 0, QStringLiteral("geändert"));
    // The edit handler is called directly after setting the cell text, and the assertion that
    // follows shows that this marks the header as changed.
    w.lipaketnr_CellEdited(0, 0);
    ASSERT_TRUE(state.beleg.kopf_geaendert);
    loeschen_verweigert(w);
    EXPECT_TRUE(state.beleg.kopf_geaendert);
    EXPECT_EQ(state.beleg.beleg_id, id);
    // $D(...)#2 is 1 when the node holds a value, so the header is still stored after the refusal.
    EXPECT_EQ(m(QStringLiteral("S P0=$D(^MALVK(%1))#2").arg(id)), "1");
}

TEST_F(RegisterTest, NonExpertDeleteRefusedByTheServer)
{
    // The client thinks the user an expert; the server, which knows the binding, does not.
    FMStart& w = start(QStringLiteral("SAB"), QStringLiteral("Verkauf-Sab1"));
    const QString id = neuer_beleg(w);
    // Setting the client's expert threshold to 5 and recomputing the buttons enables delete for
    // this user on the client only.
    state.stamm.bercode_experte = 5;
    w.set_buttons();
    ASSERT_TRUE(w.Tool2->button_enabled(FMStart::tool2_loeschen));
    loeschen_verweigert(w);
    EXPECT_EQ(m(QStringLiteral("S P0=$D(^MALVK(%1))#2").arg(id)), "1");

    // Nor does a status the user chose reach the server.
    w.LIStatus->set_current_index(5);
    w.Tool2->click_button(FMStart::tool2_speichern);
    // The status chosen in the box is not stored. Piece 14 keeps the 1 written at the first save.
    EXPECT_EQ(feld(id, 14), "1");
}

TEST_F(RegisterTest, DeferredDiscardQuestionNoKeepsTheHeaderYesLoadsTheRow)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    const int eigene = zeile_von(w, id);
    ASSERT_GE(eigene, 0);
    w.LIBeleg->set_current_row(eigene);
    ASSERT_EQ(state.beleg.beleg_id, id);
    const int andere = eigene == 0 ? 1 : 0;
    const QString andere_id = w.LIBeleg->row_key(andere);

    w.TXTKnr->setText(QStringLiteral("12"));
    ASSERT_TRUE(state.beleg.kopf_geaendert);
    // Changing the row while the header has unsaved edits does not load anything yet. The question
    // is raised by a deferred step that runs only when advance_ms lets timers run.
    w.LIBeleg->set_current_row(andere);
    EXPECT_EQ(state.beleg.beleg_id, id);  // nothing loaded before the question
    expect_box(verwerfen, MsgAnswer::no);
    advance_ms(1);
    // "No" moves the selection back to the header's own row and keeps the unsaved edit and the
    // changed flag.
    EXPECT_EQ(w.LIBeleg->current_row(), eigene);
    EXPECT_EQ(state.beleg.beleg_id, id);
    EXPECT_EQ(w.TXTKnr->text(), "12");
    EXPECT_TRUE(state.beleg.kopf_geaendert);

    w.LIBeleg->set_current_row(andere);
    expect_box(verwerfen, MsgAnswer::yes);
    advance_ms(1);
    // "Yes" loads the clicked row's header, which clears the edit and the changed flag.
    EXPECT_EQ(state.beleg.beleg_id, andere_id);
    EXPECT_EQ(w.TXTBelnr->text(), w.LIBeleg->cell_text(andere, 1));
    EXPECT_FALSE(state.beleg.kopf_geaendert);
}

TEST_F(RegisterTest, NewUnsavedHeaderAnsweredNoKeepsTheClickedRow)
{
    FMStart& w = start();
    w.Tool1_ButtonClick(FMStart::tool1_neu);
    w.txtLnr->setText(lieferant());
    w.LIBeleg->set_current_row(2);
    expect_box(verwerfen, MsgAnswer::no);
    advance_ms(1);
    // The new header was never saved, so it has no row to return to. After "No" the clicked row
    // stays selected while the form keeps "NEU" and an empty id.
    EXPECT_EQ(w.LIBeleg->current_row(), 2);
    EXPECT_EQ(w.TXTBelnr->text(), "NEU");
    EXPECT_TRUE(state.beleg.beleg_id.isEmpty());
}

TEST_F(RegisterTest, DoubleClickWithAPendingQuestionOpensNoEditorOnAMix)
{
    FMStart& w = start();
    int geoeffnet = 0;
    QString geoeffnet_fuer;
    // Counts how often the positions editor opens and records which header id is loaded at that
    // moment. This shows whether the editor ever opens on a header other than the clicked row's.
    state.fenster.positionen = [&] {
        ++geoeffnet;
        geoeffnet_fuer = state.beleg.beleg_id;
    };
    const QString id = neuer_beleg(w);
    w.LIBeleg->set_current_row(zeile_von(w, id));
    w.TXTKnr->setText(QStringLiteral("12"));
    const int andere = zeile_von(w, id) == 0 ? 1 : 0;

    // The click starts the question; the double click that follows makes it decide first.
    w.LIBeleg->set_current_row(andere);
    expect_box(verwerfen, MsgAnswer::no);
    // The double click makes the pending question be answered first. With "No" the editor does not
    // open, and the later advance raises no second question, so exactly one box was shown.
    w.LIBeleg_DblClick();
    EXPECT_EQ(geoeffnet, 0);
    advance_ms(1);
    EXPECT_EQ(boxes().size(), 1u);

    w.LIBeleg->set_current_row(andere);
    expect_box(verwerfen, MsgAnswer::yes);
    w.LIBeleg_DblClick();
    // With "Yes" the clicked row is loaded before the editor opens, so the editor opens once, for
    // that row's header.
    EXPECT_EQ(geoeffnet, 1);
    EXPECT_EQ(geoeffnet_fuer, w.LIBeleg->row_key(andere));
}

TEST_F(RegisterTest, DiscardAndNewAskOnlyBelowStatusThree)
{
    FMStart& w = start();
    neuer_beleg(w);
    w.TXTKnr->setText(QStringLiteral("12"));
    expect_box(verwerfen, MsgAnswer::no);
    w.Tool2->click_button(FMStart::tool2_verwerfen);
    EXPECT_TRUE(w.Frame1->isVisibleTo(&w));
    expect_box(verwerfen, MsgAnswer::no);
    w.Tool1_ButtonClick(FMStart::tool1_neu);
    // "No" to "Neu" keeps the saved header on show, so the number field does not switch back to
    // "NEU".
    EXPECT_NE(w.TXTBelnr->text(), "NEU");

    w.LIStatus->set_current_index(3);
    // No box is queued here. From status 3 on, discarding closes the frame without asking.
    w.Tool2->click_button(FMStart::tool2_verwerfen);  // no question from status 3 on
    EXPECT_FALSE(w.Frame1->isVisibleTo(&w));
}

TEST_F(RegisterTest, EndAsksOnlyFromTheToolbarAndSavesThePosition)
{
    FMStart& w = start();
    neuer_beleg(w);
    w.TXTKnr->setText(QStringLiteral("12"));
    expect_box(verwerfen, MsgAnswer::no);
    // Only the toolbar's "Ende" asks the discard question. "No" keeps the program running.
    w.Tool1_ButtonClick(FMStart::tool1_ende);
    EXPECT_FALSE(process_ended());

    // The history window opens from the menu, and its singleton is then loaded and visible.
    w.mProgrammverlauf_Click();
    ASSERT_NE(client::history_window().if_loaded(), nullptr);
    EXPECT_TRUE(client::history_window().if_loaded()->isVisible());

    // The menu's "&Beenden" ends without a question.
    w.Beenden_Click();
    // Ending saves the window position under the Malvorin settings and closes the server
    // connection.
    EXPECT_TRUE(process_ended());
    EXPECT_TRUE(platform::settings::contains(QStringLiteral("Malvorin"), QStringLiteral("Windowpos"),
                                             QStringLiteral("FMStart")));
    EXPECT_FALSE(cacheapi::is_connected());
}

TEST_F(RegisterTest, FailingStartFieldsFallBackToTheLoginDialog)
{
    // The wrong password makes the start-field login fail with the box below, and the window then
    // falls back to the modal login dialog.
    FMStart& w = load(QStringLiteral("EXP"), QStringLiteral("falsch"));
    (void)w;
    expect_box(QStringLiteral("Passwort Falsch oder Benutzer nicht Aktiv."));
    // The stored connection profile names this server as the default.
    const QString profil = QStringLiteral("Login");
    // The connection profile points the dialog at this test server on the loop-back address and
    // its port.
    platform::settings::save(cacheapi::settings_application, profil, QStringLiteral("ServerObjekt"), QStringLiteral("0"));
    platform::settings::save(cacheapi::settings_application, profil, QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    platform::settings::save(cacheapi::settings_application, profil, QStringLiteral("Port"), QString::number(server.port()));
    // The dialog's close box ends the program: the loop does not go round again.
    on_modal("FMPass", [](platform::Window& pass) { pass.close(); });
    advance_ms(10);
    EXPECT_TRUE(process_ended());
}

TEST_F(RegisterTest, ListRollsTheFilterForwardAndPrints)
{
    // The stored filter's second date is 01.03.26. Start-up moves it forward to today, written
    // with a four-digit year, and the list then holds only documents up to that day.
    platform::settings::save(QStringLiteral("Malvorin"), QStringLiteral("Filter"), QStringLiteral("Filter"),
                             QStringLiteral("|01.01.00|01.03.26|||||"));
    FMStart& w = start();
    EXPECT_EQ(platform::settings::get(QStringLiteral("Malvorin"), QStringLiteral("Filter"), QStringLiteral("Filter")),
              "|01.01.00|02.03.2026|||||");
    EXPECT_GT(w.LIBeleg->row_count(), 0);
    for (int row = 0; row < w.LIBeleg->row_count(); ++row)
        EXPECT_LE(controls::read_short_date(w.LIBeleg->cell_text(row, 2)), QDate(2026, 3, 2));

    // Without a printer the list goes into a PDF file, and the user is told where.
    print::set_print_routing({[] { return QPrinterInfo(); }, [] { return temp_dir(); }});
    ExpectedBox box;
    box.text = QStringLiteral(".pdf");
    box.text_contains = true;
    box.title = w.windowTitle();
    expect_box(box);
    w.BUDruck->click();
    print::set_print_routing({});
    // The report title is made of the name, 42 spaces, and the date and time down to the minute.
    // The seconds are not compared.
    EXPECT_TRUE(w.LIBeleg->report_title.startsWith(QStringLiteral("Belege Tavelund") + QString(42, QLatin1Char(' '))
                                                   + QStringLiteral("02.03.26  08:00:")));
    EXPECT_FALSE(QDir(temp_dir()).entryList({QStringLiteral("*.pdf")}).isEmpty());
}

// How the window looks, at the default font and a quarter larger: the list's cells that fit
// stay whole, the window keeps its size when a document is shown, display-only fields are
// read-only, and the tab goes from each number field to its search button.
class LookTest : public RegisterTest, public ::testing::WithParamInterface<double> {
protected:
    // The application font is set before start creates the window, so the whole window is built at
    // the parameter size. TearDown restores the old font for the tests that follow.
    void SetUp() override
    {
        alte_schrift = QApplication::font();
        QFont f = alte_schrift;
        f.setPointSizeF(GetParam());
        QApplication::setFont(f);
    }
    void TearDown() override { QApplication::setFont(alte_schrift); }

    // The widget the tab key goes to from this one.
    static QWidget* naechster_tab(QWidget* von)
    {
        // Walks the focus chain and skips widgets without tab focus. If no other widget takes tab
        // focus, the loop stops on coming back round and returns the start widget.
        QWidget* w = von->nextInFocusChain();
        while (w != von && !(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
        return w;
    }

    QFont alte_schrift;
};

TEST_P(LookTest, ShowingADocumentKeepsTheWindowsSize)
{
    FMStart& w = start();
    w.show();
    platform::settle_layout(w);
    // This is the size with no document shown. Showing row 0's header, and later a new one, must
    // not change it.
    const QSize size = w.size();
    w.LIBeleg->set_current_row(0);
    platform::settle_layout(w);
    ASSERT_TRUE(w.Frame1->isVisible());
    EXPECT_EQ(w.size(), size);
    // Every field of the frame shows whole: nothing is squeezed below what it needs.
    for (QWidget* feld : w.Frame1->findChildren<QWidget*>()) {
        if (feld->isVisible() && feld->minimumSizeHint().isValid()) {
            // Each visible child of the frame must be at least as wide as its minimum size hint,
            // capped at its maximum width, so that a widget kept narrower on purpose is not
            // flagged.
            EXPECT_GE(feld->width(), std::min(feld->minimumSizeHint().width(), feld->maximumWidth()))
                << feld->objectName().toStdString();
        }
    }
    w.Tool2->click_button(FMStart::tool2_verwerfen);
    w.Tool1_ButtonClick(FMStart::tool1_neu);
    platform::settle_layout(w);
    EXPECT_EQ(w.size(), size);

    for (controls::TextBox* anzeige : {w.TXTBelnr, w.TXTErfPers, w.TXTErfDatum, w.TXTLName, w.TXTLName1, w.TXTKName})
        EXPECT_TRUE(controls::is_display_only(*anzeige)) << anzeige->objectName().toStdString();
    for (QLineEdit* eingabe : std::initializer_list<QLineEdit*>{w.TXTDatum, w.txtLnr, w.TXTLnr1, w.TXTKnr})
        EXPECT_FALSE(eingabe->isReadOnly()) << eingabe->objectName().toStdString();
    // Tab goes from each number field to its own search button.
    EXPECT_EQ(naechster_tab(w.txtLnr), w.BULSu);
    EXPECT_EQ(naechster_tab(w.TXTLnr1), w.BUL1Su);
    EXPECT_EQ(naechster_tab(w.TXTKnr), w.BUKuSu);
}

TEST_P(LookTest, ListCellsThatFitStayWholeAtALargerFont)
{
    FMStart& w = start();
    w.show();
    platform::settle_layout(w);
    ASSERT_GT(w.LIBeleg->row_count(), 0);
    const auto passt = controls::testing::fitting_cells(*w.LIBeleg);
    // At this font every demo document's cells fit.
    EXPECT_EQ(passt.size(), w.LIBeleg->row_count() * 6);
    EXPECT_TRUE(controls::testing::cut_headings(*w.LIBeleg->view()->header()).isEmpty());
    EXPECT_TRUE(w.LIBeleg->view()->isColumnHidden(6));

    QFont groesser = w.font();
    // The window's font is made a quarter larger. Every cell that fit before must still fit, and
    // no heading may be cut.
    groesser.setPointSizeF(groesser.pointSizeF() * 1.25);
    w.setFont(groesser);
    platform::settle_layout(w);
    const auto danach = controls::testing::fitting_cells(*w.LIBeleg);
    for (const auto& zelle : passt)
        EXPECT_TRUE(danach.contains(zelle)) << w.LIBeleg->cell_text(zelle.first, zelle.second).toStdString();
    EXPECT_TRUE(controls::testing::cut_headings(*w.LIBeleg->view()->header()).isEmpty());
}

// The two font sizes are 9 pt and 11.25 pt, which is a quarter larger than 9 pt.
INSTANTIATE_TEST_SUITE_P(Schrift, LookTest, ::testing::Values(9.0, 11.25));

}  // namespace

// Without a valid document date the header is not saved: a message, the focus on the field.
TEST_F(RegisterTest, AHeaderWithoutAValidDateIsNotSaved)
{
    FMStart& w = start();
    w.show();
    // Two bad dates are tried: an empty field and a date without a year.
    for (const char* text : {"", "12.03."}) {
        SCOPED_TRACE(text);
        // From the second pass on, the unsaved header from the first pass is still changed, so
        // "Neu" asks first and "Yes" has to be queued.
        if (state.beleg.kopf_geaendert)
            expect_box(verwerfen, MsgAnswer::yes);  // "Neu" drops the unsaved one
        w.Tool1_ButtonClick(FMStart::tool1_neu);
        w.txtLnr->setText(lieferant());
        w.txtLnr_LostFocus();
        w.LIRetart->set_current_index(1);
        w.LIRetTyp->set_current_index(1);
        w.TXTDatum->setText(QString::fromUtf8(text));
        const int rows = w.LIBeleg->row_count();
        expect_box(QStringLiteral("Bitte geben Sie ein gültiges Belegdatum ein."));
        w.Tool2->click_button(FMStart::tool2_speichern);
        // check_all_used confirms that every queued box was actually shown.
        script().check_all_used();
        EXPECT_TRUE(state.beleg.beleg_id.isEmpty());
        EXPECT_EQ(w.LIBeleg->row_count(), rows);
        EXPECT_TRUE(state.beleg.kopf_geaendert);
        // The focus only moves if the window is shown, which is why the test shows it first.
        EXPECT_EQ(w.focusWidget(), w.TXTDatum);
    }
}

// One mouse click on a row (press, then release) loads its header once: a document with two
// unknown suppliers says so once per field, not twice.
TEST_F(RegisterTest, OneMouseClickOnARowLoadsItsHeaderOnce)
{
    FMStart& w = start();
    w.show();
    ASSERT_GE(w.LIBeleg->row_count(), 2);
    const QString id = w.LIBeleg->row_key(1);
    // Writes 987654 into pieces 7 and 8 of row 1's header. The two boxes expected below show that
    // no supplier is stored under that number.
    m(QStringLiteral("S $P(^MALVK(%1),\"`\",7)=987654,$P(^MALVK(%1),\"`\",8)=987654").arg(id));
    QTreeWidget* view = w.LIBeleg->view();
    // The centre of row 1 in viewport coordinates, so the press and release both land on that row.
    const QPoint at = view->visualItemRect(view->topLevelItem(1)).center();
    ExpectedBox box;
    box.text = QStringLiteral("Lieferant nicht gespeichert");
    expect_box(box);
    expect_box(box);
    // Server round trips are counted around the click so its cost can be compared with one load
    // through the selection.
    const std::uint64_t before = client->round_trips();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    script().check_all_used();
    EXPECT_EQ(boxes().size(), 2u);
    EXPECT_EQ(state.beleg.beleg_id, id);
    const std::uint64_t one_click = client->round_trips() - before;

    // The same count as one load through the list's selection.
    const QString other = w.LIBeleg->row_key(0);
    (void)other;
    const std::uint64_t before_code = client->round_trips();
    w.LIBeleg->set_current_row(0);
    const std::uint64_t one_load = client->round_trips() - before_code;
    // Loading by selection uses row 0, whose header the test has not changed. The click is allowed
    // at most two trips more, for the two name lookups that found nothing.
    EXPECT_LE(one_click, one_load + 2) << "two name lookups that found nothing cost no more";
}

// After "Neu" the position count of the document shown before is gone: the new document,
// saved and empty, may be deleted by an expert.
TEST_F(RegisterTest, NewDocumentStartsWithoutPositions)
{
    FMStart& w = start();
    const QString mit = mit_positionen();
    ASSERT_FALSE(mit.isEmpty());
    ASSERT_TRUE(w.beleg_hol(mit));
    // The header loaded here has positions. neuer_beleg must reset the count to 0, and that is
    // what lets an expert delete the new, empty header.
    ASSERT_GT(state.beleg.pos_anz, 0);
    neuer_beleg(w);
    EXPECT_EQ(state.beleg.pos_anz, 0);
    EXPECT_TRUE(w.Tool2->button_enabled(FMStart::tool2_loeschen));
}
