// Every editable field of the returns program's windows typed as a clerk types it: Tab in (the
// text selected), the keys one by one, Tab out; then what the field shows and what a save stores.
// A field a window shows that no row names fails the sweep, so a new field cannot be left out.

#include "ReturnsFixture.h"

#include "positions/FMPos.h"
#include "register/FMMdepar.h"

#include "platform/Settings.h"
#include "platform/testing/TestSupport.h"

#include "client_library/controls/tests/Typing.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace orbisk;
using namespace orbisk::returns;
using namespace orbisk::returns::positions;
using namespace orbisk::platform::testing;
using namespace orbisk::controls::typing;

namespace {

// One field: the keys typed, what it shows once left, and what the window's save stored
// (read from the server or the settings; no reader: the window stores nothing of it).
struct Feld {
    QLineEdit* feld;
    QString tasten;
    QString gezeigt;
    std::function<QString()> gespeichert;
    QString erwartet;
};

class TippTest : public ::testing::Test, public returns::testing::ReturnsHarness {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    FMStart& start()
    {
        FMStart& w = load(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));
        advance_ms(10);
        return w;
    }

    static void aktivieren(QWidget& w)
    {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // The line edits a clerk can type into, apart from those of combo boxes (chosen, not typed).
    static std::set<QLineEdit*> editierbar(QWidget& w)
    {
        std::set<QLineEdit*> out;
        for (QLineEdit* e : w.findChildren<QLineEdit*>())
            if (e->isVisibleTo(&w) && e->isEnabled() && !e->isReadOnly() && e->focusPolicy() != Qt::NoFocus &&
                !qobject_cast<QComboBox*>(e->parentWidget()))
                out.insert(e);
        return out;
    }

    // Types every row's field, leaves it, saves, and checks; then that no editable field was left out.
    void durchgehen(QWidget& w, const std::vector<Feld>& felder, const std::function<void()>& speichern)
    {
        std::set<QLineEdit*> offen = editierbar(w);
        for (const Feld& f : felder) {
            SCOPED_TRACE(::testing::Message() << w.objectName().toStdString() << " row "
                                              << (&f - felder.data()) << " keys " << f.tasten.toStdString());
            offen.erase(f.feld);
            fill_in(f.feld, f.tasten);
            EXPECT_EQ(f.feld->text(), f.gezeigt);
            if (!f.gespeichert)
                continue;
            speichern();
            EXPECT_EQ(f.gespeichert(), f.erwartet);
            EXPECT_EQ(f.feld->text(), f.gezeigt);
        }
        for (QLineEdit* e : offen)
            ADD_FAILURE() << "not swept: " << w.objectName().toStdString() << "." << e->objectName().toStdString();
    }
};

// The position editor, on a collective article (every field of the frame editable) with decimals.
TEST_F(TippTest, PositionEditor)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    const QString kunde = m(QStringLiteral("S P0=$O(^B(1,\"K\",\"\"))"));
    positions::einrichten(state, [this]() -> FMStart& { return fm_start.get(); });
    FMPos e(state, w);
    e.load();
    advance_ms(12);
    aktivieren(e);
    // The article first: the lookup fills the frame and enables its collective fields.
    fill_in(e.TXTAnr, QStringLiteral("900008"));
    ASSERT_TRUE(e.zustand().sammel_artikel);
    e.ctToolBar1->click_button(FMPos::tb_speichern);
    ASSERT_EQ(e.TXTPos->text(), "1");

    const auto stueck = [&](int n) {
        return [this, id, n] { return m(QStringLiteral("S P0=$P(^MALVP(%1,1),\"`\",%2)").arg(id).arg(n)); };
    };
    const auto knoten = [&](const char* name) {
        return [this, id, name] {
            return m(QStringLiteral("S P0=$G(^MALVP(%1,1,\"%2\"))").arg(id, QString::fromLatin1(name)));
        };
    };
    const std::vector<Feld> felder{
        {e.TXTAnr, QStringLiteral("{ALL}900008"), QStringLiteral("900008"), stueck(4), QStringLiteral("900008")},
        {e.TXTKbez, QStringLiteral("{ALL}Erde lose"), QStringLiteral("Erde lose"), knoten("KBEZ"),
         QStringLiteral("Erde lose")},
        {e.TXTBez1, QStringLiteral("{ALL}Zeile eins"), QStringLiteral("Zeile eins"), knoten("BEZ1"),
         QStringLiteral("Zeile eins")},
        {e.TXTBez2, QStringLiteral("{ALL}Zeile zwei"), QStringLiteral("Zeile zwei"), knoten("BEZ2"),
         QStringLiteral("Zeile zwei")},
        {e.TXTNotiz, QStringLiteral("Karton nass"), QStringLiteral("Karton nass"), knoten("NOTIZ"),
         QStringLiteral("Karton nass")},
        {e.TXTVPI, QStringLiteral("4"), QStringLiteral("4,000"), stueck(9), QStringLiteral("4")},
        {e.TXTVRM, QStringLiteral("2,5"), QStringLiteral("2,500"), stueck(10), QStringLiteral("2.5")},
        // The ERE factor alone leaves "Speichern" as it was: the next field's save stores it.
        {e.TXTEVM, QStringLiteral("3"), QStringLiteral("3,000"), {}, {}},
        {e.TXTVPM, QStringLiteral("10"), QStringLiteral("10,000"), stueck(8), QStringLiteral("10")},
        {e.TXTEPM, QStringLiteral("5"), QStringLiteral("5,000"), stueck(7), QStringLiteral("5")},
        {e.MEVKE, QStringLiteral("24"), QStringLiteral("24,000"), stueck(16), QStringLiteral("24")},
        {e.MEVKE, QStringLiteral("1,5"), QStringLiteral("1,500"), stueck(16), QStringLiteral("1.5")},
        {e.MEVKE, QStringLiteral("{END}{BS}{BS}{BS}{BS}{BS}7"), QStringLiteral("7,000"), stueck(16), QStringLiteral("7")},
        {e.MEVPE, QStringLiteral("3"), QStringLiteral("3,000"), stueck(17), QStringLiteral("3")},
        {e.MEVRE, QStringLiteral("7,5"), QStringLiteral("7,500"), stueck(18), QStringLiteral("7.5")},
        {e.MEERE, QStringLiteral("2"), QStringLiteral("2,000"), stueck(19), QStringLiteral("2")},
        {e.txtest, QStringLiteral("12,34"), QStringLiteral("12,34"), stueck(23), QStringLiteral("12.34")},
        {e.TXTKnr, QStringLiteral("{ALL}") + kunde, kunde, stueck(3), kunde},
        {e.TXTKAunr, QStringLiteral("A-4711"), QStringLiteral("A-4711"), knoten("KAU"), QStringLiteral("A-4711")},
        {e.TXTKBnr, QStringLiteral("B 17"), QStringLiteral("B 17"), knoten("KBN"), QStringLiteral("B 17")},
        {e.TXTKLsnr, QStringLiteral("LS-9"), QStringLiteral("LS-9"), knoten("KLS"), QStringLiteral("LS-9")},
        {e.TXTKLiefRechnr, QStringLiteral("R/2026/1"), QStringLiteral("R/2026/1"), knoten("KLIRE"),
         QStringLiteral("R/2026/1")},
        {e.TXTKRechnr, QStringLiteral("IR 5"), QStringLiteral("IR 5"), knoten("KRE"), QStringLiteral("IR 5")},
    };
    durchgehen(e, felder, [&] {
        if (e.geaendert())
            e.ctToolBar1->click_button(FMPos::tb_speichern);
    });
    EXPECT_EQ(stueck(11)(), "3");
    e.hide();
}

// The main window's header: the document's date, suppliers and customer; the number to open.
TEST_F(TippTest, DocumentHeader)
{
    FMStart& w = start();
    const QString id = neuer_beleg(w);
    aktivieren(w);
    const QString lieferant = m(QStringLiteral("S P0=$O(^B(1,\"L\",\"\"))"));
    const QString lieferant2 = m(QStringLiteral("S P0=$O(^B(1,\"L\",%1))").arg(lieferant));
    const QString kunde = m(QStringLiteral("S P0=$O(^B(1,\"K\",\"\"))"));
    const auto stueck = [this, id](int n) {
        return [this, id, n] { return m(QStringLiteral("S P0=$P(^MALVK(%1),\"`\",%2)").arg(id).arg(n)); };
    };
    const QString tag = QString::number(QDate(1840, 12, 31).daysTo(QDate(2026, 11, 30)));
    const std::vector<Feld> felder{
        {w.TXTDatum, QStringLiteral("{ALL}30.11.26"), QStringLiteral("30.11.2026"), stueck(4), tag},
        {w.txtLnr, QStringLiteral("{ALL}") + lieferant2, lieferant2, stueck(7), lieferant2},
        {w.TXTLnr1, QStringLiteral("{ALL}") + lieferant, lieferant, stueck(8), lieferant},
        {w.TXTKnr, QStringLiteral("{ALL}") + kunde, kunde, stueck(9), kunde},
        {w.TXTSuBelnr, QStringLiteral("4711"), QStringLiteral("4711"), {}, {}},
    };
    durchgehen(w, felder, [&] { w.Tool2->click_button(FMStart::tool2_speichern); });
    w.hide();
}

// The parameter window: the device settings and the permission codes.
TEST_F(TippTest, Parameters)
{
    start();
    FMMdepar p;
    p.load();
    aktivieren(p);
    const auto einstellung = [](const char* key) {
        return [key] {
            return platform::settings::get(QStringLiteral("Malvorin"), QStringLiteral("MDEPar"), QString::fromLatin1(key));
        };
    };
    const auto para = [this](int n) { return [this, n] { return m(QStringLiteral("S P0=$P(^MALVPARA(1),\"`\",%1)").arg(n)); }; };
    const std::vector<Feld> felder{
        {p.TXTProg, QStringLiteral("{ALL}/opt/mde/holen --port 2"), QStringLiteral("/opt/mde/holen --port 2"),
         einstellung("Prog"), QStringLiteral("/opt/mde/holen --port 2")},
        {p.TXTData, QStringLiteral("{ALL}/srv/mde/Zaehlung.txt"), QStringLiteral("/srv/mde/Zaehlung.txt"),
         einstellung("Data"), QStringLiteral("/srv/mde/Zaehlung.txt")},
        {p.TXTBercls, QStringLiteral("{ALL}6"), QStringLiteral("6"), para(3), QStringLiteral("6")},
        {p.TXTBercb, QStringLiteral("{ALL}4"), QStringLiteral("4"), para(4), QStringLiteral("4")},
        {p.TXTBercexpert, QStringLiteral("{ALL}7"), QStringLiteral("7"), para(2), QStringLiteral("7")},
    };
    durchgehen(p, felder, [&] {
        p.BUSpeich_Click();
        // The save hides the window; the next field is typed into it shown again.
        aktivieren(p);
    });
}

}  // namespace
