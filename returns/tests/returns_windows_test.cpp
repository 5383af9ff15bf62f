// The register's working windows against the test server: the list filter dialog, the
// return-kind and return-type editors, the company parameters and the about box.

#include "ReturnsFixture.h"

#include "FMFilter.h"
#include "FMMdepar.h"
#include "FMRetart.h"
#include "FMRettyp.h"
#include "FilterSatz.h"
#include "frmAbout.h"

#include "FMArtsu.h"
#include "FMKnrsu.h"
#include "OrbiskSu.h"

#include "platform/ProgramStart.h"
#include "platform/Settings.h"
#include "platform/testing/TestSupport.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QClipboard>
#include <QApplication>
#include <QScrollBar>
#include <QHeaderView>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbisk;
using namespace orbisk::returns;
using namespace orbisk::platform::testing;

namespace {

// Application name under which the tests read and write the register's settings; the helpers below
// and the about-box tests use it too.
const QString app = QStringLiteral("Malvorin");

// Fixture for the window tests: each test logs in through the harness, drives a window opened from
// the main window's toolbar or menu, and then checks what reached the server or the settings.
class WindowsTest : public ::testing::Test, public returns::testing::ReturnsHarness {
protected:
    // Loads the main window as the given user and lets 10 ms pass before a test uses it. With no
    // arguments it logs in as the expert user that most tests need.
    FMStart& start(const QString& code = QStringLiteral("EXP"), const QString& password = QStringLiteral("Retouren-Exp1"))
    {
        FMStart& w = load(code, password);
        advance_ms(10);
        return w;
    }

    // The filter record as it is saved in the settings; the first test shows it is "" when none
    // has been saved.
    QString gespeichert() { return filter_satz_lesen(); }

    // The main window's title, which the filter dialog's messages carry.
    void box_erwarten(FMStart& w, const QString& text)
    {
        // Registers an information box with this text and the main window's title. It is set up
        // before the action that raises it, because the box comes up while a dialog is still
        // running.
        ExpectedBox b;
        b.text = text;
        b.title = w.windowTitle();
        b.icon = MsgIcon::information;
        expect_box(b);
    }

    // Number of rows that a node's $ORDER walk gives.
    int anzahl(const QString& global)
    {
        // Starts from the empty subscript and asks for each next one until an empty subscript
        // comes back. A node with no children therefore counts 0.
        int n = 0;
        for (QString s = m(QStringLiteral("S P0=$O(%1\"\"))").arg(global)); !s.isEmpty();
             s = m(QStringLiteral("S P0=$O(%1\"%2\"))").arg(global, s)))
            ++n;
        return n;
    }

    // Types a text into a grid cell's editor and ends the edit, as leaving the cell would.
    void zelle_editieren(controls::ctGrid* grid, int row, int column, const QString& text)
    {
        // The cell is made current first, so that end_editing() commits into the right row and
        // column.
        grid->set_current_cell(row, column);
        grid->editItem(grid->item(row, column));
        // Only one line editor is expected inside the grid while a cell is being edited, so the
        // first one found is that cell's editor.
        auto* editor = grid->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        grid->end_editing();
    }

    // $G gives "" for a code with no stored type, so typen() and the checks below can compare
    // plain strings.
    QString typ(const QString& code) { return m(QStringLiteral("S P0=$G(^MALVT(1,0,\"%1\"))").arg(code)); }

    // The return types of company 1, branch 0, as "code=value" in code order.
    QString typen()
    {
        // Walks the codes in order and joins them as "K=Kurz`101;...". The tests take this string
        // before and after a window runs to prove the table was left untouched.
        QStringList out;
        for (QString c = m(QStringLiteral("S P0=$O(^MALVT(1,0,\"\"))")); !c.isEmpty();
             c = m(QStringLiteral("S P0=$O(^MALVT(1,0,\"%1\"))").arg(c)))
            out.append(c + QLatin1Char('=') + typ(c));
        return out.join(QLatin1Char(';'));
    }
};

// ---- filter dialog ------------------------------------------------------------------------------

TEST_F(WindowsTest, FilterFirstUseShowsTheDefaultsAndTheCompanysDepartments)
{
    FMStart& w = start();
    // Removes any saved filter, so the dialog has to fall back on its defaults.
    platform::settings::remove_key(app, QStringLiteral("Filter"), QStringLiteral("Filter"));
    const int abteilungen = anzahl(QStringLiteral("^PA(1,30,"));
    // Company 1 needs at least one department; otherwise the checks on item 1 below would mean
    // nothing.
    ASSERT_GT(abteilungen, 0);
    // Company 1 must not have exactly one department more than company 2. If it did, a list built
    // from company 2 with an extra entry could pass the count check by accident.
    ASSERT_NE(abteilungen, anzahl(QStringLiteral("^PA(2,30,")) + 1);
    // The dialog is modal. The lambda is queued here and runs once the toolbar click below opens
    // the dialog.
    on_modal<FMFilter>([&](FMFilter& f) {
        EXPECT_EQ(f.windowTitle(), "ORBISK Tavelund Einkauf - Filter");
        EXPECT_EQ(f.LIStatus->item_count(), 6);
        EXPECT_EQ(f.LIStatus->current_index(), 0);
        EXPECT_EQ(f.TXTDatumVon->date_value(), QDate(2000, 1, 1));
        EXPECT_EQ(f.TXTDatumBis->date_value(), platform::today());
        // Item 0 is an entry in front of the departments, so item 1 holds the first department
        // code in $O order.
        EXPECT_EQ(f.LIAbt->item_count(), 1 + abteilungen);
        EXPECT_EQ(f.LIAbt->current_index(), -1);
        EXPECT_EQ(f.LIAbt->item_key(1), m(QStringLiteral("S P0=$O(^PA(1,30,\"\"))")));
        for (QLineEdit* t : {static_cast<QLineEdit*>(f.txtLnr), static_cast<QLineEdit*>(f.TXTPaketnr),
                             static_cast<QLineEdit*>(f.TXTKnr), static_cast<QLineEdit*>(f.txtsu)})
            EXPECT_TRUE(t->text().isEmpty());
        // Closing without saving leaves the settings empty, which the check after the click
        // confirms.
        f.BUClose_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_filter);
    EXPECT_EQ(gespeichert(), "");
}

TEST_F(WindowsTest, FilterSavesEveryFieldAndReadsItBack)
{
    FMStart& w = start();
    // Row count taken before the dialog, to show below that saving alone does not refill the list.
    const int zeilen = w.LIBeleg->row_count();
    // The first supplier and customer numbers in the index are taken, so that their name lookups
    // must succeed.
    const QString lnr = m(QStringLiteral("S P0=$O(^B(1,\"L\",\"\"))"));
    const QString knr = m(QStringLiteral("S P0=$O(^B(1,\"K\",\"\"))"));
    QString abt;
    on_modal<FMFilter>([&](FMFilter& f) {
        f.LIStatus->set_current_index(3);
        f.TXTDatumVon->set_date_value(QDate(2000, 1, 1));
        f.TXTDatumBis->set_date_value(QDate(2000, 12, 31));
        // The key is read at the same index, so the expected record uses whatever code item 2
        // holds.
        f.LIAbt->set_current_index(2);
        abt = f.LIAbt->item_key(2);
        f.txtLnr->setText(lnr);
        // The focus handler is called directly to run the supplier name lookup that leaving the
        // field would start.
        f.txtLnr_LostFocus();
        EXPECT_FALSE(f.TXTLName->text().isEmpty());
        f.TXTPaketnr->setText(QStringLiteral("P7"));
        f.TXTKnr->setText(knr);
        f.TXTKnr_LostFocus();
        EXPECT_FALSE(f.TXTKName->text().isEmpty());
        // Two article searches: both numbers, the first one first.
        f.BUAsu_Click();
        f.BUAsu_Click();
        // Each search appends its number with a comma, in the order the searches returned.
        EXPECT_EQ(f.txtsu->text(), "100001,100002");
        f.BUSpeich_Click();
    });
    // Two search windows are queued in the order the two clicks open them. Each one puts its
    // number in the shared search result and hides itself.
    for (const char* anr : {"100001", "100002"})
        on_modal<client::FMArtsu>([anr](client::FMArtsu& s) {
            OrbiskSu::suche().arsu_nr = QString::fromLatin1(anr);
            s.hide_window();
        });
    w.Tool1_ButtonClick(FMStart::tool1_filter);
    // The record has eight '|'-separated fields: status index, date from, date to, department key,
    // supplier, package number, customer and article text.
    const QString erwartet = QStringList{QStringLiteral("3"), filter_datum_text(QDate(2000, 1, 1)),
                                         filter_datum_text(QDate(2000, 12, 31)), abt, lnr, QStringLiteral("P7"), knr,
                                         QStringLiteral("100001,100002")}
                                 .join(QLatin1Char('|'));
    EXPECT_EQ(gespeichert(), erwartet);
    // "Speichern" leaves the list as it was.
    EXPECT_EQ(w.LIBeleg->row_count(), zeilen);

    on_modal<FMFilter>([&](FMFilter& f) {
        EXPECT_EQ(f.LIStatus->current_index(), 3);
        EXPECT_EQ(f.TXTDatumVon->date_value(), QDate(2000, 1, 1));
        EXPECT_EQ(f.TXTDatumBis->date_value(), QDate(2000, 12, 31));
        EXPECT_EQ(f.LIAbt->current_index(), 2);
        EXPECT_EQ(f.txtLnr->text(), lnr);
        EXPECT_FALSE(f.TXTLName->text().isEmpty());
        EXPECT_EQ(f.TXTKnr->text(), knr);
        EXPECT_FALSE(f.TXTKName->text().isEmpty());
        // satz() builds the same string the dialog saves, so reopening the dialog rebuilds an
        // identical record.
        EXPECT_EQ(f.satz(), erwartet);
        // Item 0 and every text empty: an empty record of eight fields.
        f.LIStatus->set_current_index(0);
        f.LIAbt->set_current_index(0);
        for (QLineEdit* t : {static_cast<QLineEdit*>(f.TXTDatumVon), static_cast<QLineEdit*>(f.TXTDatumBis),
                             static_cast<QLineEdit*>(f.txtLnr), static_cast<QLineEdit*>(f.TXTPaketnr),
                             static_cast<QLineEdit*>(f.TXTKnr), static_cast<QLineEdit*>(f.txtsu)})
            t->clear();
        f.BUSpeich_Click();
    });
    // With every field empty, each of the eight fields is empty and only the seven separators
    // remain.
    w.Tool1_ButtonClick(FMStart::tool1_filter);
    EXPECT_EQ(gespeichert(), "|||||||");
}

TEST_F(WindowsTest, FilterDatesKeepTheirCenturyWhenShownSavedAndTyped)
{
    FMStart& w = start();
    // A record with dates outside the dialog's default range, to catch any rewriting of the
    // century on load or save.
    platform::settings::save(app, QStringLiteral("Filter"), QStringLiteral("Filter"),
                             QStringLiteral("|01.01.1950|31.12.2099|||||"));
    // Saved untouched: the dates come back as they were.
    on_modal<FMFilter>([&](FMFilter& f) {
        EXPECT_EQ(f.TXTDatumVon->text(), "01.01.1950");
        EXPECT_EQ(f.TXTDatumBis->text(), "31.12.2099");
        f.BUSpeich_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_filter);
    EXPECT_EQ(gespeichert(), "|01.01.1950|31.12.2099|||||");

    // Typed by the clerk: a four-digit year stands, a two-digit one goes through the century rule.
    on_modal<FMFilter>([&](FMFilter& f) {
        // Shown and activated so that the key clicks reach the date fields as real keyboard input.
        f.show();
        QApplication::setActiveWindow(&f);
        struct Feld {
            controls::GTMaskDate* feld;
            const char* getippt;
            const char* gezeigt;
        } const felder[] = {{f.TXTDatumVon, "1.2.69", "01.02.2069"}, {f.TXTDatumBis, "31.12.2099", "31.12.2099"}};
        for (const Feld& t : felder) {
            t.feld->setFocus(Qt::TabFocusReason);
            // Ctrl+A and Backspace clear the field's mask before typing. Tab then leaves the field
            // and runs its date formatting.
            QTest::keyClick(t.feld, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(t.feld, Qt::Key_Backspace);
            QTest::keyClicks(t.feld, QString::fromLatin1(t.getippt));
            QTest::keyClick(t.feld, Qt::Key_Tab);
            EXPECT_EQ(t.feld->text(), t.gezeigt);
        }
        // The search button also saves the record, as the check after the click shows.
        f.BUSuch_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_filter);
    EXPECT_EQ(gespeichert(), "|01.02.2069|31.12.2099|||||");
}

TEST_F(WindowsTest, NumberFieldsTakeNoMoreDigitsThanTheServerKeeps)
{
    FMStart& w = start();
    // 65 digits, longer than any of the number fields tested, so each field has to cut them down.
    const QString lang = QString(65, QLatin1Char('7'));
    auto einfuegen = [&](QLineEdit* feld) {
        QTest::keyClick(feld, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(feld, Qt::Key_Backspace);
        QApplication::clipboard()->setText(lang);
        // Pasting skips any per-key filtering; the fields still have to cut the text to their
        // lengths.
        QTest::keyClick(feld, Qt::Key_V, Qt::ControlModifier);
    };
    struct Feld {
        QLineEdit* feld;
        int stellen;
    };
    // A new return record is started, so the main window's number fields are open for input.
    w.Tool1_ButtonClick(FMStart::tool1_neu);
    for (const Feld& f : {Feld{w.txtLnr, 9}, Feld{w.TXTLnr1, 9}, Feld{w.TXTKnr, 10}, Feld{w.TXTSuBelnr, 10}}) {
        QSignalBlocker still(f.feld);  // no name lookup here: only what the field takes
        einfuegen(f.feld);
        // For example, txtLnr keeps the first 9 sevens and TXTKnr the first 10.
        EXPECT_EQ(f.feld->text(), lang.left(f.stellen)) << f.feld->objectName().toStdString();
    }
    // The pasted supplier number is looked up as a number the server knows nothing of: the clerk's
    // message, no technical error box.
    box_erwarten(w, QStringLiteral("Lieferant nicht gespeichert"));
    on_modal<FMFilter>([&](FMFilter& f) {
        for (const Feld& t : {Feld{f.txtLnr, 9}, Feld{f.TXTKnr, 10}}) {
            QSignalBlocker still(t.feld);
            einfuegen(t.feld);
            EXPECT_EQ(t.feld->text(), lang.left(t.stellen)) << t.feld->objectName().toStdString();
        }
        // Runs the supplier lookup on the nine sevens. That raises the "not stored" box registered
        // above instead of a server error.
        f.txtLnr_LostFocus();
        f.BUClose_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_filter);
}

TEST_F(WindowsTest, FilterSearchRefillsTheListOrRefusesAnUnknownSupplier)
{
    FMStart& w = start();
    const int alle = w.LIBeleg->row_count();
    // The record saved before this test, to show that a refused search saves nothing.
    const QString vorher = gespeichert();

    box_erwarten(w, QStringLiteral("Lieferant nicht gespeichert"));
    on_modal<FMFilter>([&](FMFilter& f) {
        f.txtLnr->setText(QStringLiteral("9999999"));
        f.TXTDatumBis->set_date_value(QDate(2000, 12, 31));
        f.BUSuch_Click();
        // An unknown supplier keeps the dialog open, so the clerk can correct the number.
        EXPECT_TRUE(f.isVisible());
        f.BUClose_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_filter);
    // Neither the record nor the list is touched after the refused search.
    EXPECT_EQ(gespeichert(), vorher);
    EXPECT_EQ(w.LIBeleg->row_count(), alle);

    on_modal<FMFilter>([&](FMFilter& f) {
        f.TXTDatumVon->set_date_value(QDate(2000, 1, 1));
        f.TXTDatumBis->set_date_value(QDate(2000, 12, 31));
        f.txtsu->setText(QStringLiteral("schraube"));
        f.BUSuch_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_filter);
    // The article text is saved in upper case: "schraube" becomes "SCHRAUBE".
    EXPECT_EQ(filter_satz_felder(gespeichert())[7], "SCHRAUBE");
    EXPECT_LT(w.LIBeleg->row_count(), alle);
    // After the search the list is shorter, and every remaining row has a column 2 ending in "00".
    for (int r = 0; r < w.LIBeleg->row_count(); ++r)
        EXPECT_TRUE(w.LIBeleg->cell_text(r, 2).endsWith(QLatin1String("00"))) << w.LIBeleg->cell_text(r, 2).toStdString();
}

TEST_F(WindowsTest, FilterCustomerCheckOfBothBuilds)
{
    FMStart& w = start();
    const QString knr = m(QStringLiteral("S P0=$O(^B(1,\"K\",\"\"))"));
    // One customer-field input, tried under one of the two program builds. Each case gives the
    // number left in the field, whether the name was filled, and whether a message came up.
    struct Fall {
        client::ProgramVariant build;
        QString text;
        QString bleibt;  // the number afterwards
        bool name;       // the name filled
        bool meldung;    // "Kunde nicht gespeichert"
    };
    const auto neu = client::ProgramVariant::Returns;
    const auto alt = client::ProgramVariant::ReturnsOlderBuild;
    // Current build: empty, "0" and text clear both fields without a message, and only an unknown
    // number gives one. Older build: "0" and text are kept and each gives the message.
    const Fall faelle[] = {
        {neu, QString(), QString(), false, false},     {neu, QStringLiteral("0"), QString(), false, false},
        {neu, QStringLiteral("abc"), QString(), false, false}, {neu, knr, knr, true, false},
        {neu, QStringLiteral("9999998"), QStringLiteral("9999998"), false, true},
        {alt, QString(), QString(), false, false},     {alt, QStringLiteral("0"), QStringLiteral("0"), false, true},
        {alt, QStringLiteral("abc"), QStringLiteral("abc"), false, true}, {alt, knr, knr, true, false},
    };
    // One box is registered per case that expects a message, three in all, in the order of the
    // table.
    for (const Fall& fall : faelle)
        if (fall.meldung)
            box_erwarten(w, QStringLiteral("Kunde nicht gespeichert"));
    on_modal<FMFilter>([&](FMFilter& f) {
        for (const Fall& fall : faelle) {
            SCOPED_TRACE(fall.text.toStdString() + (fall.build == alt ? " (Malvorind)" : ""));
            // Each case runs under its own build, so the table can mix both builds.
            client::ScopedProgramVariant build(fall.build);
            // The name is preset so the test can tell whether the check cleared, filled or left it
            // alone.
            f.TXTKName->setText(QStringLiteral("vorher"));
            f.TXTKnr->setText(fall.text);
            f.TXTKnr_LostFocus();
            EXPECT_EQ(f.TXTKnr->text(), fall.bleibt);
            if (fall.name)
                EXPECT_NE(f.TXTKName->text(), "vorher");
            else
                EXPECT_EQ(f.TXTKName->text(), fall.meldung ? "vorher" : "");
        }
        // An unknown customer is saved all the same.
        f.TXTKnr->setText(QStringLiteral("9999998"));
        // Saving does not check the customer again, so the unknown number reaches field 6 of the
        // record.
        f.BUSpeich_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_filter);
    EXPECT_EQ(filter_satz_felder(gespeichert())[6], "9999998");
}

TEST_F(WindowsTest, FilterFieldsRefuseTheRecordsSeparator)
{
    FMStart& w = start();
    on_modal<FMFilter>([&](FMFilter& f) {
        for (QLineEdit* t : {static_cast<QLineEdit*>(f.txtLnr), static_cast<QLineEdit*>(f.TXTPaketnr),
                             static_cast<QLineEdit*>(f.TXTKnr), static_cast<QLineEdit*>(f.txtsu)}) {
            // '|' separates the saved record's fields, so every text field's validator must refuse
            // it.
            QString text = QStringLiteral("12|3");
            int pos = 0;
            EXPECT_EQ(t->validator()->validate(text, pos), QValidator::Invalid) << t->objectName().toStdString();
        }
        QString umlaut = QStringLiteral("Größe 12");
        int pos = 0;
        // Non-ASCII letters are still allowed in the article search text.
        EXPECT_NE(f.txtsu->validator()->validate(umlaut, pos), QValidator::Invalid);
        f.BUClose_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_filter);
}

// ---- return kinds and types ---------------------------------------------------------------------

TEST_F(WindowsTest, ReturnTypesLoadAndSaveTheirSevenFlags)
{
    FMStart& w = start();
    // A type stored with only three flags, to show that the grid shows the missing ones as blanks.
    m(QStringLiteral("S ^MALVT(1,0,\"K\")=\"Kurz`101\""));
    on_modal<FMRettyp>([&](FMRettyp& t) {
        EXPECT_EQ(t.windowTitle(), "ORBISK Tavelund Einkauf - Retourtypen");
        // Nine columns: the code, the description and the seven flags.
        ASSERT_EQ(t.GRTyp->columnCount(), 9);
        int k = -1;
        for (int r = 0; r < t.GRTyp->row_count(); ++r)
            if (t.GRTyp->cell_text(r, 0) == QLatin1String("K"))
                k = r;
        ASSERT_GE(k, 0);
        // row_text joins the cells with '\n'. The three stored flags are followed by four empty
        // cells.
        EXPECT_EQ(t.GRTyp->row_text(k), QStringLiteral("K\nKurz\n1\n0\n1\n\n\n\n"));
        // A new type, and a row of blanks that is not stored.
        t.GRTyp->add_row(QStringLiteral("N\nNeu\n1\n1\n0\n0\n1\n0\n1"));
        t.GRTyp->add_row(QStringLiteral("   \nohne Code\n1"));
        t.BUSpeich_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_rettyp);
    // Worked example: the flags 1,0,1 plus four blank cells are saved as "1010000", so every blank
    // becomes 0.
    EXPECT_EQ(typ(QStringLiteral("K")), "Kurz`1010000");
    // The new row's seven flags, 1,1,0,0,1,0,1, are stored in column order after the backtick.
    EXPECT_EQ(typ(QStringLiteral("N")), "Neu`1100101");
    EXPECT_EQ(typ(QStringLiteral("G")), "Garantie`0010110");
    // Six types after saving: the new one is added, and the row whose code is only spaces is
    // dropped.
    EXPECT_EQ(anzahl(QStringLiteral("^MALVT(1,0,")), 6);
    // The main window's box is loaded again.
    EXPECT_EQ(w.LIRetTyp->item_count(), 1 + 6);
}

TEST_F(WindowsTest, ReturnTypeGridShowsEveryColumnWholeAtTenAndElevenPoints)
{
    FMStart& w = start();
    const QFont vorher = QApplication::font();
    // Two font sizes, to check that the grid lays out its columns again for each size.
    for (const double punkte : {10.0, 11.25}) {
        SCOPED_TRACE(punkte);
        QFont font = vorher;
        font.setPointSizeF(punkte);
        QApplication::setFont(font);
        on_modal<FMRettyp>([&](FMRettyp& t) {
            // Lets the pending layout events run, so the header sizes are final before they are
            // measured.
            QApplication::processEvents();
            QHeaderView* kopf = t.GRTyp->horizontalHeader();
            const QFontMetrics fm(t.GRTyp->font());
            // No column behind a scroll bar, none narrower than its heading, the descriptions whole.
            EXPECT_EQ(t.GRTyp->horizontalScrollBar()->maximum(), 0);
            // Column 8 is the last of the nine. Its right edge has to fit inside the visible area.
            EXPECT_LE(kopf->sectionPosition(8) + kopf->sectionSize(8), t.GRTyp->viewport()->width());
            for (int c = 0; c < t.GRTyp->columnCount(); ++c)
                EXPECT_GE(kopf->sectionSize(c), kopf->sectionSizeHint(c)) << c;
            for (int r = 0; r < t.GRTyp->row_count(); ++r)
                EXPECT_GT(kopf->sectionSize(1), fm.horizontalAdvance(t.GRTyp->cell_text(r, 1)) + fm.averageCharWidth())
                    << t.GRTyp->cell_text(r, 1).toStdString();
            t.BUClose_Click();
        });
        w.Tool1_ButtonClick(FMStart::tool1_rettyp);
    }
    // The application font is restored, so later tests do not inherit the larger size.
    QApplication::setFont(vorher);
}

TEST_F(WindowsTest, ABadRowIsRefusedBeforeTheTableIsCleared)
{
    FMStart& w = start();
    // The table as stored before the window opens; any refused save must leave it exactly like
    // this.
    const QString vorher = typen();
    struct Fall {
        QString zeile;
        int spalte;  // the cell made current
    };
    // Each bad row names the column of its bad cell: '|' in the code, a backtick in the
    // description, a flag of 2, and 11 in the last column.
    const Fall faelle[] = {
        {QStringLiteral("X|Y\nStrich\n0\n0\n0\n0\n0\n0\n0"), 0},
        {QStringLiteral("X\nAkzent`\n0\n0\n0\n0\n0\n0\n0"), 1},
        {QStringLiteral("X\nZwei\n0\n2\n0\n0\n0\n0\n0"), 3},
        {QStringLiteral("X\nElf\n0\n0\n0\n0\n0\n0\n11"), 8},
    };
    // One box per case, matched only on the "Zeile " prefix of its text.
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        ExpectedBox b;
        b.text = QStringLiteral("Zeile ");
        b.text_contains = true;
        b.title = QStringLiteral("ORBISK Tavelund Einkauf - Retourtypen");
        expect_box(b);
    }
    on_modal<FMRettyp>([&](FMRettyp& t) {
        for (const Fall& fall : faelle) {
            t.GRTyp->add_row(fall.zeile);
            t.BUSpeich_Click();
            // The refused save puts the cursor on the bad cell, in the row just added.
            EXPECT_EQ(t.GRTyp->currentColumn(), fall.spalte) << fall.zeile.toStdString();
            EXPECT_EQ(t.GRTyp->current_row(), t.GRTyp->row_count() - 1);
            // The bad row is removed, so the next case is the only bad row in the grid.
            t.GRTyp->remove_row(t.GRTyp->row_count() - 1);
        }
        t.BUClose_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_rettyp);
    // None of the four refused saves changed the stored table.
    EXPECT_EQ(typen(), vorher);
}

TEST_F(WindowsTest, ReturnKindsDuplicateDeleteAndDiscard)
{
    FMStart& w = start();
    // The first stored kind, compared after closing to show that nothing was written.
    const QString vorher = m(QStringLiteral("S P0=$O(^MALVA(1,0,\"\"))"));
    ExpectedBox doppelt;
    doppelt.text = QStringLiteral("Retourart bereits gespeichert");
    doppelt.title = QStringLiteral("ORBISK Tavelund Einkauf - Retourarten");
    doppelt.icon = MsgIcon::information;
    expect_box(doppelt);
    on_modal<FMRetart>([&](FMRetart& a) {
        EXPECT_EQ(a.GRArt->row_count(), 4);
        const QString dritte = a.GRArt->cell_text(3, 0);
        // Giving row 0 the code of row 1 raises the "already stored" box. Afterwards no row is
        // current.
        zelle_editieren(a.GRArt, 0, 0, a.GRArt->cell_text(1, 0));
        EXPECT_EQ(a.GRArt->current_row(), -1);
        // The row menu deletes the row clicked.
        a.grid_RowRightClick(2);
        EXPECT_EQ(a.mindex, 2);
        // The menu is hidden so the test can go on without clicking it; its delete action is
        // triggered directly instead.
        a.m_popup->hide();
        a.m_loeschen->trigger();
        EXPECT_EQ(a.GRArt->row_count(), 3);
        // The former row 3 moves up to index 2.
        EXPECT_EQ(a.GRArt->cell_text(2, 0), dritte);
        // Closing without saving leaves the server with all four kinds, deleted row included.
        a.BUClose_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_retart);
    EXPECT_EQ(anzahl(QStringLiteral("^MALVA(1,0,")), 4);
    EXPECT_EQ(m(QStringLiteral("S P0=$O(^MALVA(1,0,\"\"))")), vorher);
}

TEST_F(WindowsTest, AnEmptyTableShowsOneRowAndSavingItLeavesItEmpty)
{
    FMStart& w = start();
    // Kills the whole kinds node, so the window loads from an empty table.
    m(QStringLiteral("K ^MALVA(1,0)"));
    on_modal<FMRetart>([&](FMRetart& a) {
        EXPECT_EQ(a.GRArt->row_count(), 1);
        // The single row has two empty cells, joined by '\n'.
        EXPECT_EQ(a.GRArt->row_text(0), "\n");
        a.BUSpeich_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_retart);
    EXPECT_EQ(anzahl(QStringLiteral("^MALVA(1,0,")), 0);
    // After the save the main window's box keeps only one item, since no kinds are stored.
    EXPECT_EQ(w.LIRetart->item_count(), 1);
}

TEST_F(WindowsTest, TheServerRefusesTheTablesToAUserBelowTheExpertLevel)
{
    // A user below the expert level, as the test name says.
    start(QStringLiteral("SAB"), QStringLiteral("Verkauf-Sab1"));
    const QString vorher = typen();
    ExpectedBox fehler;
    // The server's refusal comes as an error box whose text contains the handler's name.
    fehler.title = QStringLiteral("Caché Zugriffsfehler");
    fehler.text = QStringLiteral("FMRettyp.BUSpeich_Click");
    fehler.text_contains = true;
    expect_box(fehler);
    // The main window's entry is closed to him; the window itself goes to the server.
    QPointer<FMRettyp> t = new FMRettyp;
    // load() is called directly, since this user cannot open the window from the main window.
    t->load();
    t->BUSpeich_Click();
    EXPECT_EQ(typen(), vorher);
    // unload() is needed because the window was created with new and never shown modally.
    t->unload();
}

// ---- company parameters -------------------------------------------------------------------------

TEST_F(WindowsTest, ParametersAreSavedAndReadBackByAnExpert)
{
    FMStart& w = start();
    // Creates head text 9, stores its code in piece 6 of the parameter record, then kills the text
    // again. The record now names a head text that no longer exists.
    m(QStringLiteral("S ^PA(1,60,\"9\")=\"Alt\""));
    m(QStringLiteral("S $P(^MALVPARA(1),\"`\",6)=9"));
    m(QStringLiteral("K ^PA(1,60,\"9\")"));
    on_modal<FMMdepar>([&](FMMdepar& p) {
        EXPECT_EQ(p.windowTitle(), "ORBISK Tavelund - Parameter");
        EXPECT_EQ(p.TXTBercexpert->text(), "7");
        EXPECT_EQ(p.TXTBercls->text(), "5");
        EXPECT_EQ(p.co_bewart->currentText(), "Aktueller Einstand");
        // A stored head text that is gone leaves its box without a choice.
        EXPECT_EQ(p.LIKText->current_index(), -1);
        // The stored codes are matched by item key: piece 7 holds 2 and piece 8 holds 3.
        EXPECT_EQ(p.LIKTextHg->item_key(p.LIKTextHg->current_index()), "2");
        EXPECT_EQ(p.LIKTextLief->item_key(p.LIKTextLief->current_index()), "3");
        EXPECT_EQ(p.LIKTextLief->item_count(), 6);
        EXPECT_EQ(p.LIKTextLief->item_text(2, 2), "R\xc3\xbc" "cksendung Hauptlieferant");
        p.TXTProg->setText(QStringLiteral("/usr/bin/mde-transfer --port 1"));
        p.TXTData->setText(QStringLiteral("/tmp/mde.txt"));
        p.TXTBercls->setText(QStringLiteral("9"));
        p.TXTBercb->setText(QStringLiteral("9"));
        // Typed with a leading zero; it is saved as 9.
        p.TXTBercexpert->setText(QStringLiteral("09"));
        // Free text in the valuation box; as the next checks show, it is stored as "L" and read
        // back as "Letzter Einstand".
        p.co_bewart->setEditText(QStringLiteral("Letzter von Hand"));
        // Item 0 of the supplier head-text box stores an empty piece.
        p.LIKTextLief->set_current_index(0);
        p.BUSpeich_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_allgemein);
    // Pieces: company 1, expert 9, LS 9, B 9, valuation L, piece 6 empty (the lost head text),
    // piece 7 is 2, and piece 8 is empty from item 0.
    EXPECT_EQ(m(QStringLiteral("S P0=^MALVPARA(1)")), "1`9`9`9`L``2`");
    // The device program and data file go to the user's local settings under "MDEPar", not to the
    // server.
    EXPECT_EQ(platform::settings::get(app, QStringLiteral("MDEPar"), QStringLiteral("Prog")),
              "/usr/bin/mde-transfer --port 1");
    EXPECT_EQ(platform::settings::get(app, QStringLiteral("MDEPar"), QStringLiteral("Data")), "/tmp/mde.txt");

    on_modal<FMMdepar>([&](FMMdepar& p) {
        EXPECT_EQ(p.TXTBercexpert->text(), "9");
        EXPECT_EQ(p.co_bewart->currentText(), "Letzter Einstand");
        EXPECT_EQ(p.TXTProg->text(), "/usr/bin/mde-transfer --port 1");
        p.BUClose_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_allgemein);
}

TEST_F(WindowsTest, ParameterCodesAreCheckedInOrderBeforeAnythingIsSaved)
{
    FMStart& w = start();
    const QString vorher = m(QStringLiteral("S P0=^MALVPARA(1)"));
    struct Fall {
        QString ls, b, experte, meldung;
    };
    // The codes are checked in the order LS, B*, expert, then a missing code. Each case breaks
    // only the check it names and passes every check before it.
    const Fall faelle[] = {
        {QStringLiteral("10"), QStringLiteral("10"), QStringLiteral("10"),
         QStringLiteral("Berechtigung für Artikeltyp LS muss <10 sein")},
        {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("1"),
         QStringLiteral("Berechtigung für Artikeltyp B* muss <10 sein")},
        {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("100"),
         QStringLiteral("Berechtigung für Experten muss <10 sein")},
        {QStringLiteral("1"), QStringLiteral("1"), QString(), QStringLiteral("Berechtigungscode fehlt")},
    };
    for (const Fall& fall : faelle) {
        ExpectedBox b;
        b.text = fall.meldung;
        // These boxes carry a plain title and no icon.
        b.title = QStringLiteral("Tavelund");
        b.icon = MsgIcon::none;
        expect_box(b);
    }
    on_modal<FMMdepar>([&](FMMdepar& p) {
        // The program path is changed too, to prove that a refused save does not write the local
        // settings either.
        p.TXTProg->setText(QStringLiteral("neu"));
        for (const Fall& fall : faelle) {
            p.TXTBercls->setText(fall.ls);
            p.TXTBercb->setText(fall.b);
            p.TXTBercexpert->setText(fall.experte);
            p.BUSpeich_Click();
            // Every refused save leaves the window open.
            EXPECT_TRUE(p.isVisible());
        }
        p.BUClose_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_allgemein);
    EXPECT_EQ(m(QStringLiteral("S P0=^MALVPARA(1)")), vorher);
    // No "Prog" entry exists, so the code checks run before anything is saved, locally or on the
    // server.
    EXPECT_FALSE(platform::settings::contains(app, QStringLiteral("MDEPar"), QStringLiteral("Prog")));
}

TEST_F(WindowsTest, ParametersOfANewCompanyRecordAndANonExpert)
{
    // No record: empty fields; the first save by an expert makes one whose id is the company.
    m(QStringLiteral("K ^MALVPARA(1)"));
    // Logs in only after the record is killed, so the window loads with no record at all.
    FMStart& w = start(QStringLiteral("ADM"), QStringLiteral("Tavelund-Adm1"));
    on_modal<FMMdepar>([&](FMMdepar& p) {
        EXPECT_EQ(p.TXTBercexpert->text(), "");
        EXPECT_EQ(p.co_bewart->currentText(), "");
        EXPECT_EQ(p.LIKText->current_index(), -1);
        p.TXTBercls->setText(QStringLiteral("5"));
        p.TXTBercb->setText(QStringLiteral("3"));
        p.TXTBercexpert->setText(QStringLiteral("8"));
        // Item 0 of the valuation box is stored as "D".
        p.co_bewart->setCurrentIndex(0);
        p.LIKText->set_current_index(1);
        p.BUSpeich_Click();
    });
    w.Tool1_ButtonClick(FMStart::tool1_allgemein);
    // The first piece is the company 1, followed by expert 8, LS 5, B 3, valuation D and LIKText's
    // key 1. The last two pieces are empty.
    EXPECT_EQ(m(QStringLiteral("S P0=^MALVPARA(1)")), "1`8`5`3`D`1``");
}

TEST_F(WindowsTest, TheServerRefusesParametersToANonExpert)
{
    start(QStringLiteral("SAB"), QStringLiteral("Verkauf-Sab1"));
    const QString vorher = m(QStringLiteral("S P0=^MALVPARA(1)"));
    ExpectedBox fehler;
    fehler.title = QStringLiteral("Caché Zugriffsfehler");
    fehler.text = QStringLiteral("FMMdepar.BUSpeich_Click");
    fehler.text_contains = true;
    expect_box(fehler);
    // Created and loaded directly for the non-expert user, as with the return types above.
    QPointer<FMMdepar> p = new FMMdepar;
    p->load();
    // "0" passes the local code check, so the save reaches the server, which refuses it.
    p->TXTBercexpert->setText(QStringLiteral("0"));
    p->BUSpeich_Click();
    EXPECT_EQ(m(QStringLiteral("S P0=^MALVPARA(1)")), vorher);
    // The device settings are the user's own: saved all the same.
    EXPECT_TRUE(platform::settings::contains(app, QStringLiteral("MDEPar"), QStringLiteral("Prog")));
    p->unload();
}

// ---- about box ----------------------------------------------------------------------------------

class AboutTest : public WindowsTest {
protected:
    AboutTest()
    {
        // Records each start as program plus arguments and reports success, so no real program is
        // launched.
        platform::set_start_program_hook([this](const QString& program, const QStringList& args) {
            gestartet.append(QStringList{program} + args);
            return true;
        });
        // Only the test's own folder on the PATH: no desktop tool is found by chance.
        pfad = qgetenv("PATH");
        qputenv("PATH", temp_dir().toLocal8Bit());
    }
    ~AboutTest() override
    {
        // The hook and PATH are put back, so later tests start programs normally.
        platform::set_start_program_hook({});
        qputenv("PATH", pfad);
    }

    QString programm(const QString& name)
    {
        // Creates an empty shell script in the test's folder. Since that folder is the whole PATH,
        // the script is found by name.
        const QString p = QDir(temp_dir()).filePath(name);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        f.close();
        // Owner execute permission is what makes the file count as a program that can be started.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return p;
    }

    void nicht_verfuegbar()
    {
        ExpectedBox b;
        b.text = QStringLiteral("Systeminformationen sind momentan nicht verfügbar");
        b.title = QStringLiteral("Tavelund");
        b.icon = MsgIcon::none;
        expect_box(b);
    }

    // Every recorded start, one list per call, in the order of the calls.
    QList<QStringList> gestartet;
    // The PATH before the test, restored in the destructor.
    QByteArray pfad;
};

TEST_F(AboutTest, SysInfoStartsTheConfiguredProgramOrAWellKnownOneOrSaysItIsMissing)
{
    FMStart& w = start();
    // The about box opens without a modal loop, so it is found among the loaded windows.
    w.HilfeUeber_Click();
    frmAbout* about = nullptr;
    for (platform::Window* x : platform::loaded_windows())
        if (auto* a = qobject_cast<frmAbout*>(x))
            about = a;
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "Info zu ORBISK Tavelund Einkauf");
    // It has no parent window.
    EXPECT_FALSE(about->parentWidget());

    // Nothing configured and nothing on the PATH.
    nicht_verfuegbar();
    // Nothing is configured and nothing is found on the PATH, so the box comes up and no start is
    // recorded.
    about->cmdSysInfo_Click();
    EXPECT_TRUE(gestartet.isEmpty());

    // A well-known tool on the PATH.
    const QString bekannt = programm(QStringLiteral("hardinfo"));
    // Found on the PATH and started without arguments.
    about->cmdSysInfo_Click();
    ASSERT_EQ(gestartet.size(), 1);
    EXPECT_EQ(gestartet[0], QStringList{bekannt});

    // The settings name a program with arguments: started as they are, no shell between.
    const QString eigenes = programm(QStringLiteral("info tool"));
    // The quoted path contains a space; the rest of the line follows as arguments.
    platform::settings::save(app, sysinfo_section, sysinfo_key,
                             QStringLiteral("\"%1\" --alles ; rm -rf x").arg(eigenes));
    about->cmdSysInfo_Click();
    ASSERT_EQ(gestartet.size(), 2);
    // The text is split into words, so ';', "rm" and "-rf" reach the program as plain arguments
    // and no shell sees them.
    EXPECT_EQ(gestartet[1], (QStringList{eigenes, QStringLiteral("--alles"), QStringLiteral(";"),
                                         QStringLiteral("rm"), QStringLiteral("-rf"), QStringLiteral("x")}));

    // A named program that is missing is not replaced by another one.
    platform::settings::save(app, sysinfo_section, sysinfo_key, QStringLiteral("/nirgends/sysinfo"));
    nicht_verfuegbar();
    // The configured program is missing. Even with the script still on the PATH, nothing is
    // started and the box comes up instead.
    about->cmdSysInfo_Click();
    EXPECT_EQ(gestartet.size(), 2);

    // OK closes it and keeps its position under "Info"; the next opening is a new one.
    about->move(123, 77);
    // OK stores the window position under "Windowpos"/"Info".
    about->cmdOK_Click();
    EXPECT_TRUE(platform::settings::contains(app, QStringLiteral("Windowpos"), QStringLiteral("Info")));
    // Lets the closing finish, so the old about window is gone before the next one opens.
    run_pending_events();
    w.HilfeUeber_Click();
    int offen = 0;
    for (platform::Window* x : platform::loaded_windows())
        offen += qobject_cast<frmAbout*>(x) ? 1 : 0;
    // Exactly one about window is loaded: the new one.
    EXPECT_EQ(offen, 1);
}

TEST(GetKeyValue, ReadsAStoredValueAndAnswersFalseForAMissingOne)
{
    QString wert = QStringLiteral("alt");
    // A missing key gives false and also clears the output, which held "alt" before.
    EXPECT_FALSE(GetKeyValue(QStringLiteral("Malvorin"), QStringLiteral("Info"), QStringLiteral("SysInfo"), wert));
    EXPECT_EQ(wert, "");
    platform::settings::save(QStringLiteral("Malvorin"), QStringLiteral("Info"), QStringLiteral("SysInfo"),
                             QStringLiteral("kinfocenter"));
    // Once the value is stored, it is read back and the call gives true.
    EXPECT_TRUE(GetKeyValue(QStringLiteral("Malvorin"), QStringLiteral("Info"), QStringLiteral("SysInfo"), wert));
    EXPECT_EQ(wert, "kinfocenter");
}

}  // namespace
