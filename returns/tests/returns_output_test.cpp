// The output and booking dialogs of the returns program against the test server: a document
// with positions printed on a server printer, faxed, booked, and what the main window shows.

#include "ReturnsFixture.h"

#include "FMDruck.h"
#include "FMFinger.h"
#include "FMQXFax.h"
#include "FMVerbuch.h"
#include "Unterbelege.h"
#include "platform/testing/TestSupport.h"
#include "platform/print/Printing.h"
#include "windowpos.h"
#include "server/testing/StandInPrinter.h"

#include <QDir>

#include <fstream>

#include <gtest/gtest.h>

using namespace orbisk;
using namespace orbisk::returns;
using namespace orbisk::platform::testing;

namespace {

// Drives the returns program's output, booking and information dialogs against the test server and
// checks what lands in the database, the spool folder and the main window. The fixture first
// builds a real document through the main window, then writes its positions straight into the
// globals with m() and reloads. Each dialog test registers its handler with on_modal before the
// call that opens the dialog, because the handler runs inside that modal call. Print results are
// read back through feld() and kopf_status(). Pure formatting helpers such as fax_flag, info_zeile
// and fax_ausdruck are checked by tables without a window.
class OutputTest : public ::testing::Test, public returns::testing::ReturnsHarness {
protected:
    // The expert's main window on a new document of supplier 70001 whose three positions want a
    // supplier sub-document.
    FMStart& mit_beleg()
    {
        FMStart& w = load(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));
        advance_ms(10);
        // The lambda calls fm_start.get() each time the output window needs the main window,
        // instead of holding a reference taken now.
        ausgabe_fenster_einsetzen(state, [this]() -> FMStart& { return fm_start.get(); });
        w.Tool1_ButtonClick(FMStart::tool1_neu);
        w.txtLnr->setText(QStringLiteral("70001"));
        // setText raises no focus event, so the supplier lookup that fills the header is triggered
        // by hand.
        w.txtLnr_LostFocus();
        w.LIRetart->set_current_index(1);
        w.LIRetTyp->set_current_index(1);
        // Saving assigns beleg_id; the positions below need it as their key.
        w.Tool2->click_button(FMStart::tool2_speichern);
        id = state.beleg.beleg_id;
        for (int p = 1; p <= 3; ++p) {
            // Backtick-separated record: position number in the second piece, article 100001 in
            // the fourth, quantity -2 in the sixteenth; the information list shows this -2 as
            // 2,00.
            m(QStringLiteral("S ^MALVP(%1,%2)=\"1`%2``100001```1`1`1`1`1`ST`ST`ST`ST`-2`-2`-2`-2`0`0`000001`5`A\"")
                  .arg(id)
                  .arg(p));
            m(QStringLiteral("S ^MALVP(%1,%2,\"BEZ1\")=\"Schraube %2\"").arg(id).arg(p));
        }
        // The window sees positions written behind its back only after a reload.
        w.beleg_hol(id);
        return w;
    }
    // $G yields an empty string for a missing node, so an absent record reads as an empty field
    // rather than an error.
    QString feld(const QString& node, int n) { return m(QStringLiteral("S P0=$P($G(%1),\"`\",%2)").arg(node).arg(n)); }
    // Opens the output dialog, runs its set-up and chooses the entry of that key.
    void drucken_mit(const QString& key, std::function<void(FMDruck&)> action)
    {
        on_modal<FMDruck>([key, action](FMDruck& d) {
            // Lets the dialog's timed set-up fill its list before the key is looked for.
            advance_ms(5);
            // The key matches exactly or as a prefix ending in '|', so "L" takes "L|1" too. With
            // no break, the last matching entry stays chosen.
            for (int i = 0; i < d.lisub->item_count(); ++i)
                if (d.lisub->item_key(i) == key || d.lisub->item_key(i).startsWith(key + QLatin1Char('|')))
                    d.lisub->set_current_index(i);
            action(d);
        });
        state.fenster.drucken();
    }

    QString id;
};

TEST_F(OutputTest, PrintedOnAServerPrinterThenBooked)
{
    FMStart& w = mit_beleg();
    const QString belnr = w.TXTBelnr->text();
    drucken_mit(QStringLiteral("L"), [&](FMDruck& d) {
        ASSERT_EQ(d.lisub->item_count(), 1);
        EXPECT_EQ(d.lisub->item_text(0), QStringLiteral("Neuer Lieferantenbeleg"));
        EXPECT_EQ(d.BUDruck[1]->text(), QStringLiteral("Laser Einkauf"));
        EXPECT_EQ(d.BUDruck[3]->text(), QStringLiteral("Fax"));
        EXPECT_TRUE(d.BUDruck[1]->isEnabled());
        EXPECT_FALSE(d.liKund->isEnabled());
        // Meanwhile the list has another row chosen: the printed document is the one reloaded.
        w.LIBeleg->set_current_row(w.LIBeleg->row_count() - 1);
        d.BUDruck_Click(1);
    });
    // The first piece of the sub-document record moves to 2 on printing, the status the info list
    // names "gedruckt".
    EXPECT_EQ(feld(QStringLiteral("^MALVB(%1,1)").arg(id), 1), QStringLiteral("2"));
    EXPECT_EQ(state.beleg.beleg_id, id);
    EXPECT_EQ(w.kopf_status(), 2);
    // The server printer spools one PDF per printout under its own name in the server's data
    // folder.
    const QDir spool(QString::fromStdString((server.data_dir() / "spool" / "LASER1").string()));
    EXPECT_EQ(spool.entryList({QStringLiteral("*.pdf")}).size(), 1);

    // Booking offers the printed supplier document and shows the booked status.
    on_modal<FMVerbuch>([&](FMVerbuch& v) {
        ASSERT_EQ(v.lisub->item_count(), 1);
        // Sub-documents are named document number, slash, kind letter and counter.
        EXPECT_EQ(v.lisub->item_text(0), belnr + QStringLiteral("/L1"));
        // Booking stays disabled until a sub-document is chosen.
        EXPECT_FALSE(v.BUSpeich->isEnabled());
        v.lisub->set_current_index(0);
        EXPECT_TRUE(v.BUSpeich->isEnabled());
        expect_box(QStringLiteral("Ohne Fehler verbucht"));
        v.BUSpeich_Click();
    });
    state.fenster.verbuchen();
    // Booking raises the header status to 4 and fills the eighth piece of the sub-document record.
    EXPECT_EQ(w.kopf_status(), 4);
    EXPECT_NE(feld(QStringLiteral("^MALVB(%1,1)").arg(id), 8), QString());

    // The information window: the whole document, then the supplier sub-document.
    on_modal<FMFinger>([&](FMFinger& f) {
        advance_ms(10);
        ASSERT_EQ(f.lisub->row_count(), 2);
        EXPECT_EQ(f.lisub->cell_text(0, 1), QStringLiteral("Alle Positionen"));
        EXPECT_EQ(f.lisub->cell_text(1, 1), belnr + QStringLiteral("/L1"));
        EXPECT_EQ(f.lisub->cell_text(1, 3), QStringLiteral("gebucht"));
        EXPECT_TRUE(f.lisub->cell_text(1, 6).startsWith(QStringLiteral("gebucht ")));
        ASSERT_EQ(f.lier->row_count(), 3);
        // Info rows are newline-joined fields; the empty ones keep their places.
        EXPECT_EQ(f.lier->row_text(0), QStringLiteral("1\nSchraube 1\n2,00 ST\n\n\n\ngebucht\n\n") + belnr +
                                           QStringLiteral("/L1"));
        f.lisub->set_current_row(1);
        EXPECT_EQ(f.lier->row_count(), 3);
        f.BUClose_Click();
    });
    state.fenster.info();

    // Settled: nothing can be printed any more.
    m(QStringLiteral("S $P(^MALVK(%1),\"`\",14)=5").arg(id));
    w.beleg_hol(id);
    drucken_mit(QStringLiteral("L|1"), [&](FMDruck& d) {
        EXPECT_FALSE(d.BUDruck[1]->isEnabled());
        d.BUClose_Click();
    });
}

// A print queue that refuses the printout: the clerk is told that the sub-document counts as
// printed and is to be printed again; the output dialog offers it for that.
TEST_F(OutputTest, APrintThePrinterRefusesIsNamedSoAndOfferedAgain)
{
    orbisk::testing::StandInPrinter lp(server.data_dir(), "echo 'lp: printer stopped' >&2\nexit 1");
    std::ofstream(server.data_dir() / "printers.conf") << "LASER1 = ORB_PDF\n";
    FMStart& w = mit_beleg();
    const QString belnr = w.TXTBelnr->text();
    drucken_mit(QStringLiteral("L"), [&](FMDruck& d) {
        expect_box(QStringLiteral("Beleg als gedruckt vermerkt, aber vom Drucker nicht angenommen.\n"
                                  "Bitte den Beleg erneut drucken, sobald der Drucker bereit ist."));
        d.BUDruck_Click(1);
    });
    // The status still reads printed although the queue refused the job.
    EXPECT_EQ(w.kopf_status(), 2);
    // The refused sub-document is offered again under its "L|1" key.
    drucken_mit(QStringLiteral("L|1"), [&](FMDruck& d) {
        ASSERT_EQ(d.lisub->item_count(), 1);
        EXPECT_TRUE(d.lisub->item_text(0).startsWith(belnr + QStringLiteral("/L1")));
        d.BUClose_Click();
    });
}

TEST_F(OutputTest, FaxedThroughTheFaxDialog)
{
    FMStart& w = mit_beleg();
    drucken_mit(QStringLiteral("L"), [&](FMDruck& d) {
        on_modal<FMQXFax>([&](FMQXFax& f) {
            // The subject is prefilled as "TL" plus the document number.
            EXPECT_EQ(f.TXTBetreff->text(), QStringLiteral("TL ") + w.TXTBelnr->text());
            f.TXTFaxnr->setText(QStringLiteral("0251 12345"));
            expect_box(QStringLiteral("Dokument dem Faxsystem fehlerfrei übergeben"));
            f.BUFax_Click();
        });
        d.BUDruck_Click(3);
    });
    // Faxing marks the sub-document printed just as paper does, and the number is stored under the
    // fax globals.
    EXPECT_EQ(feld(QStringLiteral("^MALVB(%1,1)").arg(id), 1), QStringLiteral("2"));
    EXPECT_EQ(m(QStringLiteral("S P0=$G(^DRU(\"FAX\",1,\"NR\"))")), QStringLiteral("0251 12345"));
    EXPECT_EQ(w.kopf_status(), 2);
}

TEST_F(OutputTest, UnsavedHeaderEditsAreKeptOrDroppedAsTheClerkAnswersAfterPrinting)
{
    FMStart& w = mit_beleg();
    const QString gespeichert = w.TXTKnr->text();
    const QString knr = m(QStringLiteral("S P0=$O(^B(1,\"K\",\"\"))"));
    ASSERT_NE(knr, gespeichert);
    struct Fall {
        platform::MsgAnswer antwort;
        QString kunde_danach;
    } const faelle[] = {{MsgAnswer::no, knr}, {MsgAnswer::yes, gespeichert}};
    for (const Fall& fall : faelle) {
        w.TXTKnr->setText(knr);
        ASSERT_TRUE(state.beleg.kopf_geaendert);
        ExpectedBox frage;
        frage.text = QStringLiteral("Änderungen wirklich verwerfen");
        frage.title = w.windowTitle();
        frage.answer = fall.antwort;
        expect_box(frage);
        drucken_mit(QStringLiteral("L"), [&](FMDruck& d) { d.BUDruck_Click(1); });
        // Printing set the status; the typed customer stays only when the clerk keeps it.
        EXPECT_EQ(w.kopf_status(), 2);
        EXPECT_EQ(w.TXTKnr->text(), fall.kunde_danach);
        EXPECT_EQ(state.beleg.kopf_geaendert, fall.antwort == MsgAnswer::no);
    }
    // Without edits nothing is asked.
    drucken_mit(QStringLiteral("L|1"), [&](FMDruck& d) { d.BUDruck_Click(1); });
    EXPECT_FALSE(state.beleg.kopf_geaendert);
}

TEST_F(OutputTest, AnyNonZeroFaxFlagFaxes)
{
    mit_beleg();
    // Workstation printer list as name|label|fax-flag triples; the flags -1, 2 and 0 fill
    // drucker_fax[1] to [3].
    m(QStringLiteral("S ^DRU(\"WS\",\"*\")=\"LASER1|Eins|-1|LASER2|Zwei|2|LASER3|Drei|0\""));
    drucken_mit(QStringLiteral("L"), [&](FMDruck& d) {
        EXPECT_TRUE(ausgabe_daten().drucker_fax[1]);
        EXPECT_TRUE(ausgabe_daten().drucker_fax[2]);
        EXPECT_FALSE(ausgabe_daten().drucker_fax[3]);
        d.BUClose_Click();
    });
    struct Fall {
        const char* feld;
        bool fax;
    } const faelle[] = {{"1", true}, {"-1", true}, {"2", true}, {" -1 ", true}, {"0.5", true}, {"true", true},
                        {"TRUE", true}, {"0", false}, {"", false}, {"-0", false}, {"false", false}, {"ja", false}};
    for (const Fall& f : faelle)
        EXPECT_EQ(fax_flag(QString::fromLatin1(f.feld)), f.fax) << f.feld;
}

TEST_F(OutputTest, ASavedSizeOfThePrintDialogWins)
{
    mit_beleg();
    {
        // The scope destroys the pattern widget before the dialog opens; only the geometry saved
        // under "FMDruck" is left.
        QWidget muster;
        muster.setGeometry(40, 60, 900, 520);
        client::windowpos_speich(muster, QStringLiteral("FMDruck"));
    }
    drucken_mit(QStringLiteral("L"), [&](FMDruck& d) {
        EXPECT_EQ(d.size(), QSize(900, 520));
        d.BUClose_Click();
    });
}

TEST_F(OutputTest, InfoPrintingSaysWhereItWentOrThatItFailed)
{
    mit_beleg();
    // Without a printer into a PDF file, or, in a folder that cannot be written, nothing: the
    // clerk is told either way, in a box titled with the window's caption.
    struct Fall {
        QString ordner;
        QString meldung;  // a part of the box's text
    } const faelle[] = {{temp_dir(), QStringLiteral(".pdf")}, {QStringLiteral("/proc/kein-ordner"), QString()}};
    for (const Fall& fall : faelle) {
        // A null QPrinterInfo means no printer, so the report goes to a PDF file in the routed
        // folder.
        print::set_print_routing({[] { return QPrinterInfo(); }, [&fall] { return fall.ordner; }});
        ExpectedBox box;
        box.text = fall.meldung;
        box.text_contains = true;
        box.title = QStringLiteral("ORBISK Tavelund Einkauf - Info");
        expect_box(box);
        on_modal<FMFinger>([&](FMFinger& f) {
            advance_ms(10);
            f.BUDruck->click();
            // As the Part gives it: date and time, no time zone.
            const QString titel = QStringLiteral("Tavelund Einkauf - Information  02.03.26  08:00:");
            EXPECT_TRUE(f.lier->report_title.startsWith(titel)) << f.lier->report_title.toStdString();
            // Two characters more than the prefix: the seconds of the time.
            EXPECT_EQ(f.lier->report_title.size(), titel.size() + 2) << f.lier->report_title.toStdString();
            f.BUClose_Click();
        });
        state.fenster.info();
    }
    // Routing is reset for later tests; just one PDF exists because the unwritable folder took
    // none.
    print::set_print_routing({});
    EXPECT_EQ(QDir(temp_dir()).entryList({QStringLiteral("*.pdf")}).size(), 1);
}

TEST(InfoZeile, QuantityNegatedStatusNamedSubDocumentsNamed)
{
    // The German locale gives the decimal comma in "1,00".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Stammdaten stamm;
    stamm.status_text = status_namen();
    // Quantity -1 is shown negated with two decimals as 1,00; the tenth field moves to fourth
    // place; status 2 is named "gedruckt"; the eighth field's 1 is shown as 4711/K1.
    EXPECT_EQ(info_zeile(QStringLiteral("3|Bohrer|-1|ST|LS9|ER7|2|1||12345"), QStringLiteral("4711"), stamm),
              QStringLiteral("3\nBohrer\n1,00 ST\n12345\nLS9\nER7\ngedruckt\n4711/K1\n"));
    // A quantity that is no number is shown as it stands; status 9 has no name and gives an empty
    // field.
    EXPECT_EQ(info_zeile(QStringLiteral("3|Bohrer|x|ST|||9|||"), QStringLiteral("4711"), stamm),
              QStringLiteral("3\nBohrer\nx ST\n\n\n\n\n\n"));
}

TEST(FaxAusdruck, QuotesAreDoubledAndNumbersChecked)
{
    FaxFelder f{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("4711"), QStringLiteral("M\"UE"),
                QStringLiteral("K1"), QStringLiteral("2"), QStringLiteral("12345"), true, false, QDate(2024, 12, 1)};
    // The double quote in the name is doubled inside the M string literal; the customer variant
    // ends with the customer number.
    EXPECT_EQ(fax_ausdruck(f),
              QStringLiteral("$$DruckenKu^QXTLUtils(1,0,4711,54,\"M\"\"UE\",\"K1\",0,1,\"2\",67175,12345)"));
    f.lieferant = true;
    // The supplier variant calls DruckenLi and drops the trailing customer number.
    EXPECT_EQ(fax_ausdruck(f), QStringLiteral("$$DruckenLi^QXTLUtils(1,0,4711,54,\"M\"\"UE\",\"K1\",0,1,\"2\",67175)"));
    f.lieferant = false;
    // Customer, document number and company go into the expression unquoted, so a comma or
    // parenthesis in any of them yields an empty expression.
    for (QString FaxFelder::*field : {&FaxFelder::kunde, &FaxFelder::belnr, &FaxFelder::firma}) {
        FaxFelder g = f;
        g.*field = QStringLiteral("1,2)");
        EXPECT_EQ(fax_ausdruck(g), QString());
    }
}

}  // namespace
