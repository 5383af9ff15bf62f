// Selvan's fields typed as a clerk types them: each field focused, its text selected, the keys
// typed one by one, left with Tab; then what the field shows and what a save stores. One table per
// window, through every field one types in.

#include "SelvanFixture.h"

#include "FMDruck.h"

#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbisk;
using namespace orbisk::selvan;
using namespace orbisk::platform::testing;
using orbisk::selvan::testing::SelvanHarness;

namespace {

// The line edit that shows a field's text: the field itself, or a combo's edit part.
QLineEdit* zeile(QWidget* feld)
{
    if (auto* combo = qobject_cast<QComboBox*>(feld))
        return combo->lineEdit();
    return qobject_cast<QLineEdit*>(feld);
}

// Keys typed one by one, letters beyond ASCII ("ö", "€") as a German keyboard sends them.
void tasten(QWidget* w, const QString& keys)
{
    for (const QChar c : keys) {
        if (c.unicode() < 128) {
            QTest::keyClick(w, c.toLatin1());
            continue;
        }
        const int key = c.unicode() <= 0xff ? c.toUpper().unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// Ctrl+A as a keyboard sends it (its text the control character 1).
void alles_markieren(QWidget* w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Into the field as by Tab (its text selected), select-all for a field that selects nothing
// itself, the keys one by one, out with Tab.
void tippen(QWidget* feld, const QString& keys)
{
    QApplication::setActiveWindow(feld->window());
    feld->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), feld->focusProxy() ? feld->focusProxy() : feld) << "the field takes the focus";
    alles_markieren(QApplication::focusWidget());
    tasten(QApplication::focusWidget(), keys);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
}

struct Zeile {
    QWidget* feld;
    QString keys;
    QString shown;                                        // the field after Tab
    std::vector<std::pair<QWidget*, QString>> also = {};  // other fields that follow it
};

void durchgehen(const std::vector<Zeile>& zeilen)
{
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const Zeile& z = zeilen[i];
        SCOPED_TRACE("row " + std::to_string(i + 1) + ": " + z.keys.toStdString());
        tippen(z.feld, z.keys);
        EXPECT_EQ(zeile(z.feld)->text(), z.shown);
        for (const auto& [other, shown] : z.also)
            EXPECT_EQ(zeile(other)->text(), shown);
    }
}

QString gespeichert(SelvanHarness& h, const QString& nr, int feld)
{
    return selvan::feld(h.m(QStringLiteral("S P0=^SELV(1,1,%1)").arg(nr)), feld);
}

}  // namespace

// Every field of the entry window one types in, on a new record of loose goods (quantities with
// decimals) packed twelve to a sack; then the record saved and typed back in by its number.
TEST(SelvanTippen, EveryFieldOfTheEntryWindow)
{
    SelvanHarness h;
    h.m(QStringLiteral("S $P(^AA(1,100005,1),\"`\",13)=12"));
    ASSERT_EQ(feld(h.m(QStringLiteral("S P0=^AA(1,100005,1)")), 5), QStringLiteral("LS")) << "loose goods";
    FMStart& w = h.started();
    const QString nr = QString::number(h.m(QStringLiteral("S P0=^SELV(1,0)")).toInt() + 1);

    on_modal<FMDaten>([&](FMDaten& d) {
        QApplication::processEvents();
        EXPECT_EQ(d.focusWidget(), d.ANR) << "a new record starts at the article";
        durchgehen({
            {d.ANR, QStringLiteral("100005"), QStringLiteral("100005")},
            {d.BEZ1, QStringLiteral("Kaffee lose"), QStringLiteral("Kaffee lose")},
            {d.BEZ2, QStringLiteral("Größe 3"), QStringLiteral("Größe 3")},
            // The server stores ISO 8859-1 only: a "€" is refused where it is typed.
            {d.BEZ3, QStringLiteral("5 €uro"), QStringLiteral("5 uro")},
            {d.DATUM, QStringLiteral("1.3.26"), QStringLiteral("01.03.2026")},
            {d.PCODE, QStringLiteral("47€12"), QStringLiteral("4712")},
            {d.MEVKE, QStringLiteral("12"), QStringLiteral("12,00"),
             {{d.MEVKE1, QStringLiteral("0,00")}, {d.MEVPE, QStringLiteral("1,00")}, {d.MEVRE, QStringLiteral("12,00")}}},
            // The remainder is typed as it stands: "1", "1,", "1,5"; formatted when it is left.
            {d.MEVKE1, QStringLiteral("1,5"), QStringLiteral("1,50"),
             {{d.MEVKE, QStringLiteral("13,50")}, {d.MEVPE, QStringLiteral("1,00")}, {d.MEVRE, QStringLiteral("13,50")}}},
            // Fifteen beyond the packs is one more sack and three.
            {d.MEVKE1, QStringLiteral("15"), QStringLiteral("3,00"),
             {{d.MEVKE, QStringLiteral("27,00")}, {d.MEVPE, QStringLiteral("2,00")}}},
            {d.MEVPE, QStringLiteral("1"), QStringLiteral("1,00"),
             {{d.MEVKE, QStringLiteral("15,00")}, {d.MEVKE1, QStringLiteral("3,00")}}},
            {d.MEVRE, QStringLiteral("7,25"), QStringLiteral("7,25"),
             {{d.MEVKE, QStringLiteral("7,25")}, {d.MEVPE, QStringLiteral("0,00")}}},
            {d.MEVKE, QStringLiteral("13,5"), QStringLiteral("13,50"),
             {{d.MEVKE1, QStringLiteral("1,50")}, {d.MEVPE, QStringLiteral("1,00")}, {d.MEVRE, QStringLiteral("13,50")}}},
            {d.VKE1, QStringLiteral("SACK"), QStringLiteral("SAC")},
            {d.VKE2, QStringLiteral("kg"), QStringLiteral("kg")},
            {d.VPE, QStringLiteral("SK"), QStringLiteral("SK")},
            {d.VRE, QStringLiteral("KG"), QStringLiteral("KG")},
            {d.VKINCL, QStringLiteral("12,5"), QStringLiteral("12,50")},
            {d.VKEXCL, QStringLiteral("10,4167"), QStringLiteral("10,4167")},
            {d.EST, QStringLiteral("3,25"), QStringLiteral("3,2500")},
            {d.KART, QStringLiteral("12/3"), QStringLiteral("12/3"), {{d.KARTBEZ, QStringLiteral("Muster für Kunden")}}},
            {d.KARTBEZ, QStringLiteral("Eigenbedarf"), QStringLiteral("Eigenbedarf")},
            {d.GRUND, QStringLiteral("Bü€ro"), QStringLiteral("Büro")},
        });
        EXPECT_TRUE(boxes().empty());
        d.BUSpeich->click();
    });
    w.BUNEU_Click();
    script().check_all_used();

    struct Gespeichert {
        int feld;
        QString wert;
    };
    for (const Gespeichert& g : std::initializer_list<Gespeichert>{
             {1, QStringLiteral("100005")}, {2, QStringLiteral("13.5")}, {3, QStringLiteral("1260301")},
             {5, QStringLiteral("Kaffee lose")}, {6, QStringLiteral("Gr|~e 3")}, {7, QStringLiteral("5 uro")},
             {8, QStringLiteral("B}ro")}, {9, QStringLiteral("12")}, {10, QStringLiteral("3")},
             {11, QStringLiteral("10.4167")}, {12, QStringLiteral("3.25")}, {13, QStringLiteral("SAC")},
             {14, QStringLiteral("4712")}}) {
        EXPECT_EQ(gespeichert(h, nr, g.feld), g.wert) << "field " << g.feld;
    }

    // The record number typed into a new record's number field loads it, its quantity line whole.
    on_modal<FMDaten>([&](FMDaten& d) {
        QApplication::setActiveWindow(&d);
        d.EVNR->setFocus(Qt::MouseFocusReason);  // skipped by Tab: one clicks into it
        QApplication::processEvents();
        alles_markieren(d.EVNR);
        tasten(d.EVNR, QStringLiteral("x") + nr);
        QTest::keyClick(d.EVNR, Qt::Key_Tab);
        EXPECT_EQ(d.EVNR->text(), nr) << "digits only";
        EXPECT_EQ(d.BEZ1->text(), QStringLiteral("Kaffee lose"));
        EXPECT_EQ(d.MEVKE->text(), QStringLiteral("13,50"));
        EXPECT_EQ(d.MEVKE1->text(), QStringLiteral("1,50"));
        EXPECT_EQ(d.MEVPE->text(), QStringLiteral("1,00"));
        EXPECT_EQ(d.GRUND->text(), QStringLiteral("Büro"));
        d.BUEND->click();
    });
    w.BUNEU_Click();
    script().check_all_used();
}

// The start window's selection and the print selection: what is typed is what the list and the
// printout select by.
TEST(SelvanTippen, TheSelectionsOfTheListAndThePrintout)
{
    SelvanHarness h;
    FMStart& w = h.started();
    // The newest record of the branch, and its personnel code.
    QString neuester = QStringLiteral("\"\"");
    do
        neuester = h.m(QStringLiteral("S P0=$O(^SELV(1,1,%1),-1)").arg(neuester));
    while (feld(h.m(QStringLiteral("S P0=^SELV(1,1,%1)").arg(neuester)), 16) != QLatin1String("0"));
    const QString code = feld(h.m(QStringLiteral("S P0=^SELV(1,1,%1)").arg(neuester)), 14);
    durchgehen({
        {w.SPCODE, code.left(1) + QStringLiteral("€") + code.mid(1), code},
        {w.SDATUM, QStringLiteral("12.12.26"), QStringLiteral("12.12.2026")},
    });
    w.Command1->click();
    h.settle();
    ASSERT_EQ(w.state().liste_anz, 1) << "the newest demo record is of 12 December 2026";
    EXPECT_EQ(w.state().liste_zeilen[1].nr(), neuester);

    w.BUDRU_Click();
    FMDruck& dr = w.druck();
    durchgehen({
        {dr.SDATVON, QStringLiteral("1.12.26"), QStringLiteral("01.12.2026")},
        {dr.SDATBIS, QStringLiteral("31.12.26"), QStringLiteral("31.12.2026")},
        {dr.SPCODE, QStringLiteral("47€11"), QStringLiteral("4711")},
    });
    EXPECT_EQ(auswahl_text(dr.auswahl()), QStringLiteral("  Von Datum 01.12.2026  bis Datum 31.12.2026,   nur Mitarbeiter 4711,"));
    EXPECT_TRUE(boxes().empty());
}
