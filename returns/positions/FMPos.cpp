/*
 * A Qt window for editing the positions of one returns document. The left side lists every
 * position of the document header with six flag columns, and the right side shows one position for
 * editing. Timer1_Timer loads the header and its positions from the server, and pos_update fills
 * the edit frame from one stored position. TXTAnr_LostFocus looks an article up and fills the
 * frame from the server's answer, Mengen_Change keeps the quantities consistent, and pos_speichern
 * stores the position as part of the header's save. While code fills fields it sets
 * beleg_.ereignis_sperre, and each change handler that checks it does nothing, so programmatic
 * fills neither mark the position modified nor start lookups. Single-shot timers defer list clicks
 * until the click's own handling has finished, and optional hooks in nahtstellen() do the
 * customer, sale, MDE and column actions, each only if it is set.
 */
#include "FMPos.h"
#include "FMSuKomm.h"
#include "PosMde.h"
#include "Verhalten.h"

#include "OrbiskSu.h"
#include "cacheapi.h"
#include "cacheapi_text.h"
#include "windowpos.h"

#include "controls/Icons.h"
#include "platform/MessageBox.h"
#include "platform/MousePointer.h"

#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <stdexcept>

namespace orbisk::returns::positions {

using cacheapi::cache_factory;
using cacheapi::ObjectGuard;
using cacheapi::ObjectsGuard;
using cacheapi::server_use;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MousePointer;

namespace {

// Server class names: the document header, its positions, and the sub-documents that saving and
// deleting set back to status 1.
const QString kopf_klasse = QStringLiteral("MALVORIN.Kopf");
const QString pos_klasse = QStringLiteral("MALVORIN.Pos");
const QString beleg_klasse = QStringLiteral("MALVORIN.Beleg");
// Title of the message boxes shown by pos_speichern and gesperrt_melden.
const QString titel_position = QStringLiteral("ORBISK Tavelund Einkauf - Position");

// Decimals the numeric fields show and take.
constexpr int mengen_stellen = 3;
// Two decimals for the price field txtest and the position value Poswert; every quantity and
// factor field uses mengen_stellen.
constexpr int preis_stellen = 2;

// Every stored field read from a position goes through this as text. Numbers are then turned into
// Dezimal by aus_server.
QString text_of(const db::ServerObject& o, const char* property) { return o.get_named(property).to_string(); }

// A number property read from its bytes, without a window text between.
Dezimal zahl_of(const db::ServerObject& o, const char* property) { return aus_server(o.get_named(property).to_bytes()); }

// A max_length of 0 or less leaves the box's own limit unchanged. The article number takes 13
// characters, the customer number 10, the commission numbers 20.
controls::TextBox* textfeld(QWidget* parent, int max_length = 0)
{
    auto* t = new controls::TextBox(parent);
    if (max_length > 0)
        t->setMaxLength(max_length);
    return t;
}

// Digits before the point that the numeric fields take: a price times a quantity times a factor
// stays far inside what the exact decimals carry.
constexpr int zahl_ziffern = 9;

// Each numeric field takes its decimals plus at most zahl_ziffern digits before the point.
controls::GTMaskNum* zahlfeld(QWidget* parent, int stellen)
{
    auto* n = new controls::GTMaskNum(parent);
    n->set_decimals(stellen);
    n->set_max_digits(zahl_ziffern);
    return n;
}

// Display-only fields are both read-only and skipped by Tab, so keyboard focus never lands on
// them.
void nur_anzeige(controls::TextBox* t)
{
    t->setReadOnly(true);
    t->setFocusPolicy(Qt::NoFocus);
}

}  // namespace

// Runs the three setup calls, then makes state.fenster.positionen open this editor. The lambda
// holds state by reference, so state must outlive it, and it calls start() each time so it always
// gets the current FMStart.
void einrichten(ReturnsState& state, std::function<FMStart&()> start)
{
    verkauf_einrichten();
    verhalten_einrichten();
    mde_einrichten();
    state.fenster.positionen = [&state, start] { FMPos::zeigen(state, start()); };
}

// A function-local static, so all FMPos windows share one set of hooks. Every caller checks a hook
// before calling it, so an unset hook makes its action do nothing.
FMPos::Nahtstellen& FMPos::nahtstellen()
{
    static Nahtstellen n;
    return n;
}

// The four timers are created before build and connect_handlers so that they can be wired there.
// Each handler switches its own timer off first, so every timer acts as a deferred one-time call.
// Timer1 is started by Form_Load.
FMPos::FMPos(ReturnsState& state, FMStart& start)
    : Window(QStringLiteral("FMPos")), state_(state), beleg_(state.beleg), start_(start)
{
    setWindowTitle(QString::fromLatin1(titel));
    Timer1 = new platform::Timer(this, 10, true);
    Timer2 = new platform::Timer(this, 1, true);
    Timer3 = new platform::Timer(this, 1, true);
    Timer4 = new platform::Timer(this, 1, true);
    build();
    connect_handlers();
}

// ls_pflicht is character 7 of the second '|' section of the return type's key. For example, a key
// "x|abcdef1" gives "1", and a delivery-note number becomes required in pos_speichern. The window
// is created, loaded, shown modally and unloaded in this order on every call.
void FMPos::zeigen(ReturnsState& state, FMStart& start)
{
    // The delivery-note obligation is the shown document's, however the editor is opened.
    state.beleg.ls_pflicht =
        start.LIRetTyp->item_key(start.LIRetTyp->current_index()).section(QLatin1Char('|'), 1, 1).mid(6, 1) ==
        QLatin1String("1");
    auto* w = new FMPos(state, start);
    w->load();
    w->show_modal(&start);
    w->unload();
}

// ---- building -------------------------------------------------------------------------------

void FMPos::build()
{
    // Builds the toolbar, the position list with its spin buttons, the edit frame with its three
    // group boxes, and the two context menus, then lays them out.
    QStyle* s = style();
    ctToolBar1 = new controls::ctToolBar(this);
    ctToolBar1->setObjectName(QStringLiteral("ctToolBar1"));
    ctToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ctToolBar1->add_button(QStringLiteral("Neu "), QStringLiteral("Neu"), s->standardIcon(QStyle::SP_FileIcon));
    ctToolBar1->add_button(QStringLiteral("Speichern"), QStringLiteral("Speichern"),
                           s->standardIcon(QStyle::SP_DialogSaveButton));
    ctToolBar1->add_button(QStringLiteral("Löschen"), QStringLiteral("Löschen"), s->standardIcon(QStyle::SP_TrashIcon));
    ctToolBar1->add_button(QStringLiteral("Verwerfen"), QStringLiteral("Verwerfen"),
                           s->standardIcon(QStyle::SP_DialogDiscardButton));
    ctToolBar1->add_separator();
    ctToolBar1->add_button(QStringLiteral("Pos MDE"), QStringLiteral("Positionen von MDE-Gerät lesen"),
                           s->standardIcon(QStyle::SP_DriveNetIcon));
    ctToolBar1->add_button(QStringLiteral("Kopf"), QStringLiteral("Kopf"), s->standardIcon(QStyle::SP_ArrowBack));

    Lipos = new controls::ctList(this);
    Lipos->setObjectName(QStringLiteral("Lipos"));
    Lipos->add_column(QStringLiteral("Pos"), 40, Qt::AlignRight);
    Lipos->add_column(QStringLiteral("Bezeichnung"), 200);
    Lipos->add_column(QStringLiteral("Menge"), 90, Qt::AlignRight);
    // Columns 4 to 9 hold the six flags, in the same order as the verhalten string and the frame's
    // check boxes: Lager, Reparatur, Garantie, Austausch, Kunden-Beleg, Lief.-Beleg.
    for (const char* h : {"La", "Re", "Ga", "Au", "Ku", "Li"})
        Lipos->add_column(QString::fromLatin1(h), 26);
    Lipos->add_column(QString(), 10);
    Lipos->set_multi_select(true);
    // Every column shows, the check columns included.
    int breite = 0;
    // Columns are counted from 1. The minimum width is 40+200+90+6×26+10 = 496 pixels plus two
    // scroll bar widths.
    for (int c = 1; c <= Lipos->column_count(); ++c)
        breite += Lipos->column_width(c);
    Lipos->setMinimumWidth(breite + 2 * style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // The title shows the goods value; it starts at zero and is replaced by warenwert_zeigen once
    // the positions are loaded.
    Lipos->set_title(QStringLiteral("Warenwert excl. = ") + eur_text(Dezimal()));
    ctSpin1 = new controls::ctSpin(this);

    Frame1 = new QGroupBox(this);
    TXTPos = textfeld(Frame1);
    nur_anzeige(TXTPos);
    TXTAnr = textfeld(Frame1, 13);
    BUArSu = new QPushButton(Frame1);
    BUArSu->setIcon(controls::search_icon());
    BUArSu->setToolTip(QStringLiteral("Suchen"));
    BUArSu->setToolTip(QStringLiteral("Artikelsuche"));
    TXTKbez = textfeld(Frame1, 30);
    TXTBez1 = textfeld(Frame1, 30);
    // Line 2 takes characters 31 to 90 of a sale line's description.
    TXTBez2 = textfeld(Frame1, 60);
    TXTNotiz = textfeld(Frame1, 60);
    LIStatus = new controls::ctCombo(Frame1);
    // The position status is the server's: shown, never chosen here (a booked position would
    // otherwise become editable again).
    LIStatus->setEnabled(false);
    // The sub-document numbers are only shown; they come from the stored position, and saving
    // reads them from there, not from these boxes.
    TXTSubK = textfeld(Frame1);
    nur_anzeige(TXTSubK);
    TXTSubL = textfeld(Frame1);
    nur_anzeige(TXTSubL);
    MEVKE = zahlfeld(Frame1, mengen_stellen);
    MEVPE = zahlfeld(Frame1, mengen_stellen);
    MEVRE = zahlfeld(Frame1, mengen_stellen);
    MEERE = zahlfeld(Frame1, mengen_stellen);
    LIVKE = new controls::ctCombo(Frame1);
    LIVPE = new controls::ctCombo(Frame1);
    LIVRE = new controls::ctCombo(Frame1);
    LIERE = new controls::ctCombo(Frame1);
    for (controls::ctCombo* c : {LIVKE, LIVPE, LIVRE, LIERE})
        c->setMinimumContentsLength(10);
    TXTVPI = zahlfeld(Frame1, mengen_stellen);
    TXTVRM = zahlfeld(Frame1, mengen_stellen);
    TXTEVM = zahlfeld(Frame1, mengen_stellen);
    TXTVPM = zahlfeld(Frame1, mengen_stellen);
    TXTEPM = zahlfeld(Frame1, mengen_stellen);

    auto* mengen = new QGridLayout;
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), Frame1); };
    // Four rows of quantity, field and unit; columns 3 and 4 hold the conversion factors next to
    // them.
    const std::array<std::tuple<const char*, controls::GTMaskNum*, controls::ctCombo*>, 4> zeilen{{
        {"Menge VKE:", MEVKE, LIVKE}, {"Menge VPE:", MEVPE, LIVPE}, {"Menge VRE:", MEVRE, LIVRE},
        {"Menge ERE:", MEERE, LIERE}}};
    int r = 0;
    for (const auto& [text, feld, combo] : zeilen) {
        mengen->addWidget(label(text), r, 0);
        mengen->addWidget(feld, r, 1);
        mengen->addWidget(combo, r, 2);
        ++r;
    }
    mengen->addWidget(label("Verpackungsinhalt:"), 0, 3);
    mengen->addWidget(TXTVPI, 0, 4);
    mengen->addWidget(label("VRE je VKE:"), 1, 3);
    mengen->addWidget(TXTVRM, 1, 4);
    mengen->addWidget(label("VRE je ERE:"), 2, 3);
    mengen->addWidget(TXTEVM, 2, 4);
    mengen->addWidget(label("Verkaufs-/Einkaufspreismenge:"), 3, 3);
    auto* preismengen = new QHBoxLayout;
    preismengen->addWidget(TXTVPM);
    preismengen->addWidget(TXTEPM);
    mengen->addLayout(preismengen, 3, 4);
    mengen->setColumnStretch(1, 1);
    mengen->setColumnStretch(4, 1);

    Frame2 = new QGroupBox(QStringLiteral(" Bewertung / Preis"), Frame1);
    OPBewAkt = new controls::OptionButton(QStringLiteral("aktueller"), Frame2);
    OPBewDurch = new controls::OptionButton(QStringLiteral("durchschn. "), Frame2);
    OPBewLetzt = new controls::OptionButton(QStringLiteral("letzter"), Frame2);
    // txtest is the cost price the valuation options fetch. TXTVPM1 shows the raw price quantity
    // text, and Poswert is recalculated by positionswert on each change.
    txtest = zahlfeld(Frame2, preis_stellen);
    TXTVPM1 = textfeld(Frame2);
    nur_anzeige(TXTVPM1);
    TXTVRE = textfeld(Frame2);
    nur_anzeige(TXTVRE);
    Poswert = zahlfeld(Frame2, preis_stellen);
    nur_anzeige(Poswert);
    auto* f2 = new QGridLayout(Frame2);
    auto* optionen = new QHBoxLayout;
    optionen->addWidget(OPBewAkt);
    optionen->addWidget(OPBewDurch);
    optionen->addWidget(OPBewLetzt);
    optionen->addStretch(1);
    f2->addLayout(optionen, 0, 0, 1, 6);
    f2->addWidget(new QLabel(QStringLiteral("Einstand:"), Frame2), 1, 0);
    f2->addWidget(txtest, 1, 1);
    f2->addWidget(new QLabel(QStringLiteral("je"), Frame2), 1, 2);
    f2->addWidget(TXTVPM1, 1, 3);
    f2->addWidget(TXTVRE, 1, 4);
    f2->addWidget(new QLabel(QStringLiteral("Positionswert:"), Frame2), 2, 0);
    f2->addWidget(Poswert, 2, 1);
    f2->setColumnStretch(5, 1);

    Frame3 = new QGroupBox(QStringLiteral("Komission/Kassabon"), Frame1);
    TXTKnr = textfeld(Frame3, 10);
    BUKuSu = new QPushButton(Frame3);
    BUKuSu->setIcon(controls::search_icon());
    BUKuSu->setToolTip(QStringLiteral("Suchen"));
    BUKuSu->setToolTip(QStringLiteral("Kundensuche"));
    TXTKAunr = textfeld(Frame3, 20);
    TXTKBnr = textfeld(Frame3, 20);
    TXTKLsnr = textfeld(Frame3, 20);
    TXTKLiefRechnr = textfeld(Frame3, 20);
    TXTKRechnr = textfeld(Frame3, 20);
    BULSu = new QPushButton(QStringLiteral("Verkauf suchen"), Frame3);
    auto* f3 = new QGridLayout(Frame3);
    f3->addWidget(new QLabel(QStringLiteral("Kunde:"), Frame3), 0, 0);
    auto* kunde = new QHBoxLayout;
    kunde->addWidget(TXTKnr, 1);
    kunde->addWidget(BUKuSu);
    f3->addLayout(kunde, 0, 1);
    const std::array<std::pair<const char*, controls::TextBox*>, 5> komm{{{"Auftr/Bon.-Nr.:", TXTKAunr},
                                                                         {"Bestell.-Nr.:", TXTKBnr},
                                                                         {"Lieferschein-Nr.:", TXTKLsnr},
                                                                         {"Lief-Rechnungs-Nr.:", TXTKLiefRechnr},
                                                                         {"int.-Rechnungs-Nr.:", TXTKRechnr}}};
    r = 1;
    for (const auto& [text, feld] : komm) {
        f3->addWidget(new QLabel(QString::fromUtf8(text), Frame3), r, 0);
        f3->addWidget(feld, r++, 1);
    }
    f3->addWidget(BULSu, r, 1, Qt::AlignRight);

    Frame4 = new QGroupBox(QStringLiteral("Verhalten"), Frame1);
    CHLager = new controls::ctCheck(QStringLiteral("Lager"), Frame4);
    CHReparatur = new controls::ctCheck(QStringLiteral("Reparatur"), Frame4);
    CHGarantie = new controls::ctCheck(QStringLiteral("Garantie"), Frame4);
    CHAustausch = new controls::ctCheck(QStringLiteral("Austausch"), Frame4);
    CHKundbeleg = new controls::ctCheck(QStringLiteral("Kunden-Beleg"), Frame4);
    CHLiefBeleg = new controls::ctCheck(QStringLiteral("Lief.-Beleg"), Frame4);
    auto* f4 = new QGridLayout(Frame4);
    // Laid out in two columns of three: i % 3 gives the row and i / 3 the column, so Lager,
    // Reparatur and Garantie form the first column.
    const std::array<controls::ctCheck*, 6> boxen{CHLager, CHReparatur, CHGarantie, CHAustausch, CHKundbeleg, CHLiefBeleg};
    for (int i = 0; i < 6; ++i)
        f4->addWidget(boxen[i], i % 3, i / 3);

    auto* f1 = new QGridLayout(Frame1);
    f1->addWidget(label("Pos.:"), 0, 0);
    f1->addWidget(TXTPos, 0, 1);
    f1->addWidget(label("Status:"), 0, 2);
    f1->addWidget(LIStatus, 0, 3);
    f1->addWidget(label("Art.Nr.:"), 1, 0);
    auto* artikel = new QHBoxLayout;
    artikel->addWidget(TXTAnr, 1);
    artikel->addWidget(BUArSu);
    f1->addLayout(artikel, 1, 1);
    f1->addWidget(TXTKbez, 1, 2, 1, 2);
    f1->addWidget(TXTBez1, 2, 1, 1, 3);
    f1->addWidget(TXTBez2, 3, 1, 1, 3);
    f1->addWidget(label("Zusatztext:"), 4, 0);
    f1->addWidget(TXTNotiz, 4, 1, 1, 3);
    f1->addWidget(label("Kundenbeleg:"), 5, 0);
    f1->addWidget(TXTSubK, 5, 1);
    f1->addWidget(label("Lieferantenbeleg:"), 5, 2);
    f1->addWidget(TXTSubL, 5, 3);
    f1->addLayout(mengen, 6, 0, 1, 4);
    f1->addWidget(Frame2, 7, 0, 1, 4);
    auto* unten = new QHBoxLayout;
    unten->addWidget(Frame3, 3);
    unten->addWidget(Frame4, 2);
    f1->addLayout(unten, 8, 0, 1, 4);
    f1->setColumnStretch(1, 1);
    f1->setColumnStretch(3, 1);
    // The empty stretching row 9 keeps the frame's fields packed at the top.
    f1->setRowStretch(9, 1);

    // m_pullup1 is the row context menu opened by Timer4_Timer; m_pullup2 is the flag-column
    // header menu opened by Lipos_HeaderRightClick.
    m_pullup1 = new QMenu(this);
    m_pullup1_alle = m_pullup1->addAction(QStringLiteral("Alle markieren"));
    m_loeschen = m_pullup1->addAction(QStringLiteral("Löschen"));
    m_pullup2 = new QMenu(this);
    // Each header menu entry passes its number i+1 (1 set, 2 clear, 3 invert) and the column
    // stored in z_.lipos_auswahl to the flag_spalte hook.
    const char* spalten_menue[] = {"Alle setzen", "Alle löschen", "Alle umkehren"};
    for (int i = 0; i < 3; ++i)
        connect(m_pullup2->addAction(QString::fromUtf8(spalten_menue[i])), &QAction::triggered, this, [this, i] {
            if (nahtstellen().flag_spalte)
                nahtstellen().flag_spalte(*this, z_.lipos_auswahl, i + 1);
        });

    auto* liste = new QHBoxLayout;
    liste->addWidget(Lipos, 1);
    liste->addWidget(ctSpin1, 0, Qt::AlignTop);
    auto* mitte = new QHBoxLayout;
    mitte->addLayout(liste, 0);
    mitte->addWidget(Frame1, 1, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 6);
    layout->addWidget(ctToolBar1);
    layout->addLayout(mitte, 1);
    // The window opens at least 1100 by 640 pixels, or larger if the layout needs more.
    resize(sizeHint().expandedTo(QSize(1100, 640)));
}

void FMPos::connect_handlers()
{
    using controls::ctList;
    // Each timer runs its handler once per start, because every handler stops its timer first.
    connect(Timer1, &platform::Timer::fired, this, &FMPos::Timer1_Timer);
    connect(Timer2, &platform::Timer::fired, this, &FMPos::Timer2_Timer);
    connect(Timer3, &platform::Timer::fired, this, &FMPos::Timer3_Timer);
    connect(Timer4, &platform::Timer::fired, this, &FMPos::Timer4_Timer);
    connect(Lipos, &ctList::SelChange, this, &FMPos::Lipos_SelChange);
    connect(Lipos, &ctList::Click, this, &FMPos::Lipos_Click);
    connect(Lipos, &ctList::HeaderRightClick, this, &FMPos::Lipos_HeaderRightClick);
    connect(Lipos, &ctList::CellClick, this, &FMPos::Lipos_CellClick);
    connect(Lipos, &ctList::RowRightClick, this, &FMPos::Lipos_RowRightClick);
    connect(ctSpin1, &controls::ctSpin::SpinDirection, this, &FMPos::ctSpin1_SpinDirection);
    connect(ctSpin1, &controls::ctSpin::Spin, this, &FMPos::ctSpin1_Spin);
    connect(ctToolBar1, &controls::ctToolBar::ButtonClick, this, &FMPos::ctToolBar1_ButtonClick);
    connect(BUArSu, &QPushButton::clicked, this, &FMPos::BUArSu_Click);
    connect(BUKuSu, &QPushButton::clicked, this, &FMPos::BUKuSu_Click);
    connect(BULSu, &QPushButton::clicked, this, &FMPos::BULSu_Click);
    connect(TXTAnr, &controls::TextBox::Change, this, &FMPos::TXTAnr_Change);
    connect(TXTBez1, &controls::TextBox::Change, this, &FMPos::TXTAnr_Change);
    connect(TXTBez2, &controls::TextBox::Change, this, &FMPos::TXTAnr_Change);
    connect(TXTAnr, &controls::TextBox::KeyPress, this, &FMPos::TXTAnr_KeyPress);
    // Leaving the field looks the article up only when its number changed since the last load or
    // accepted lookup: tabbing through a stored position neither marks it modified nor
    // overwrites a collective article's edited texts.
    connect(TXTAnr, &controls::TextBox::LostFocus, this, [this] {
        // An empty artikel_geprueft means nothing is confirmed, so leaving the field always looks
        // the article up then, even if the text is unchanged.
        if (TXTAnr->text() != z_.artikel_geprueft || z_.artikel_geprueft.isEmpty())
            TXTAnr_LostFocus();
    });
    // Each quantity field passes its own MengenFeld, so neu_rechnen knows which value the clerk
    // typed and derives the others from it.
    for (const MengenFeld art : {MengenFeld::MEVKE, MengenFeld::MEVPE, MengenFeld::MEVRE, MengenFeld::MEERE,
                                 MengenFeld::TXTVPI, MengenFeld::TXTVRM, MengenFeld::TXTEVM, MengenFeld::TXTVPM,
                                 MengenFeld::TXTEPM})
        connect(mengen_feld(art), &controls::TextBox::Change, this, [this, art] { Mengen_Change(art); });
    connect(txtest, &controls::TextBox::Change, this, &FMPos::txtest_Change);
    // The three options pass the valuation kinds A, D and L to OPBew_Click.
    connect(OPBewAkt, &controls::OptionButton::Click, this, [this] { OPBew_Click(QStringLiteral("A")); });
    connect(OPBewDurch, &controls::OptionButton::Click, this, [this] { OPBew_Click(QStringLiteral("D")); });
    connect(OPBewLetzt, &controls::OptionButton::Click, this, [this] { OPBew_Click(QStringLiteral("L")); });
    // The edits of the next parts' fields mark the position modified too.
    for (controls::TextBox* t : {TXTKbez, TXTNotiz, TXTKnr, TXTKAunr, TXTKBnr, TXTKLsnr, TXTKLiefRechnr, TXTKRechnr})
        connect(t, &controls::TextBox::Change, this, [this] {
            if (!beleg_.ereignis_sperre)
                aenderung();
        });
    for (controls::ctCheck* c : {CHLager, CHReparatur, CHGarantie, CHAustausch, CHKundbeleg, CHLiefBeleg})
        connect(c, &controls::ctCheck::Click, this, [this] {
            if (!beleg_.ereignis_sperre)
                aenderung();
        });
    for (controls::ctCombo* c : {LIVKE, LIVPE, LIVRE, LIERE})
        connect(c, &controls::ctCombo::Click, this, [this] {
            if (!beleg_.ereignis_sperre)
                aenderung();
        });
    // Leaving the customer number field hands the check to the kunde_pruefen hook; without that
    // hook nothing is checked.
    connect(TXTKnr, &controls::TextBox::LostFocus, this, [this] {
        if (nahtstellen().kunde_pruefen)
            nahtstellen().kunde_pruefen(*this);
    });
    connect(m_pullup1_alle, &QAction::triggered, this, [this] {
        if (nahtstellen().alle_markieren)
            nahtstellen().alle_markieren(*this);
    });
    // The row menu's "Löschen" is the toolbar's, under the same rule.
    connect(m_loeschen, &QAction::triggered, this, [this] { ctToolBar1->click_button(tb_loeschen); });
}

// ---- life ---------------------------------------------------------------------------------------

void FMPos::Form_Load()
{
    // The list is loaded by Timer1 after the window is shown, not inside Form_Load.
    client::windowpos_hol(*this, QStringLiteral("FMPos"));
    Timer1->set_enabled(true);
}

// cancel is never set, so closing is never refused here; only the window position is stored.
void FMPos::Form_Unload(bool& cancel)
{
    (void)cancel;
    client::windowpos_speich(*this, QStringLiteral("FMPos"));
}

// This is the main window's status, which can be older than the server's; Timer1_Timer and
// pos_speichern read the stored status as well.
int FMPos::beleg_status() const { return start_.kopf_status(); }

// Position ids are the document id, "||" and the number. For example, document "B7" and position
// "3" give "B7||3". The same form opens sub-documents by their number.
QString FMPos::positions_id(const QString& pos) const { return beleg_.beleg_id + QStringLiteral("||") + pos; }

QDate FMPos::beleg_datum() const { return start_.TXTDatum->date_value(); }

// Marks the position modified by enabling Speichern, but only while status_index() is below 3. A
// position of status 3 or more therefore cannot be stored from the frame.
void FMPos::aenderung() { ctToolBar1->set_button_enabled(tb_speichern, status_index() < 3); }

// Returns true when nothing is modified or the clerk agrees to discard the changes. On refusal it
// keeps focus on the list and returns false, and the caller stays where it is.
bool FMPos::verwerfen_fragen()
{
    if (!geaendert())
        return true;
    if (platform::msg_box(QStringLiteral("Änderungen wirklich verwerfen"), MsgButtons::yes_no, MsgIcon::none,
                          QString(), this) == MsgAnswer::yes)
        return true;
    Lipos->setFocus();
    return false;
}

// ---- the list -----------------------------------------------------------------------------------

void FMPos::warenwert_zeigen(const Dezimal& wert)
{
    // The value has already been rounded or returned by the server; here it only goes into the
    // list title.
    Lipos->set_title(QStringLiteral("Warenwert excl. = ") + eur_text(wert));
}

// Builds one list row keyed by the position number: number, description, and quantity with unit,
// plus six check cells for columns 4 to 9. Flag c is checked only when character c of verhalten is
// '1'; a missing or other character leaves it clear, so "101" checks columns 4 and 6 only.
controls::ctList::Row FMPos::zeile(const QString& pos, const QString& bez1, const Dezimal& menge,
                                   const QString& einheit, const QString& verhalten)
{
    const QString menge_einheit = menge_text(menge) + QLatin1Char(' ') + einheit;
    // The cells go in as they are; only a text holding a line break is split at it, as the
    // list's row text would be.
    const QLatin1Char umbruch('\n');
    // A line break in any text gives extra cells. For example, bez1 "A\nB" yields cells "1", "A",
    // "B" and the quantity text for position "1".
    controls::ctList::Row z{pos.contains(umbruch) || bez1.contains(umbruch) || einheit.contains(umbruch)
                                ? (pos + umbruch + bez1 + umbruch + menge_einheit).split(umbruch)
                                : QStringList{pos, bez1, menge_einheit},
                            pos};
    z.checks.reserve(6);
    for (int c = 0; c < 6; ++c)
        z.checks.append({4 + c, c < verhalten.size() && verhalten.at(c) == QLatin1Char('1') ? 1 : 0});
    return z;
}

// Rewrites an existing row after a save with the same cells and checks zeile builds, joining the
// cells into one newline-separated row text.
void FMPos::zeile_fuellen(int row, const QString& pos, const QString& bez1, const Dezimal& menge,
                          const QString& einheit, const QString& verhalten)
{
    const controls::ctList::Row z = zeile(pos, bez1, menge, einheit, verhalten);
    Lipos->set_row_text(row, z.cells.join(QLatin1Char('\n')));
    for (const auto& [column, value] : z.checks)
        Lipos->set_check_cell(row, column, value);
}

// Reloads the whole list from the server with the event lock on, and sums the goods value. It then
// fills the unit lists, decides whether new positions are allowed, and selects the first row or
// starts a new position.
void FMPos::Timer1_Timer()
{
    Timer1->set_enabled(false);
    Frame1->hide();
    platform::set_screen_pointer(MousePointer::hourglass);
    // The hourglass pointer is set for the screen and for the list separately, and both are reset
    // after the server block.
    platform::set_pointer(*Lipos, MousePointer::hourglass);
    beleg_.ereignis_sperre = true;
    Lipos->clear();
    Dezimal wert;
    int beleg_jetzt = beleg_status();
    server_use(QStringLiteral("FMPos.Timer1_Timer"), [&] {
        // The header and every position reached are closed together at the end, in one round
        // trip: a member left open would answer a later OpenId with this state.
        ObjectsGuard offen;
        // Opening the header gives the document's current stored status, which is used below
        // instead of the main window's.
        db::ServerObject kopf = offen.add(cache_factory().OpenId(kopf_klasse, beleg_.beleg_id));
        beleg_jetzt = int(kopf.get(QStringLiteral("STATUS")).to_int());
        LIStatus->clear_items();
        // The status list is refilled on each reload from the master data's status texts, so an
        // index read from the server selects the matching text.
        for (const QString& name : state_.stamm.status_text)
            LIStatus->add_item(name);
        LIStatus->set_current_index(0);
        db::Relationship pos = kopf.relationship(QStringLiteral("pos"));
        // The rows go in at once: one notice to the view, not one per cell.
        QList<controls::ctList::Row> zeilen;
        db::Value key;
        // The first Next gives the first key, and the loop ends when Next leaves the key empty. An
        // empty relationship adds no rows and leaves the value at zero.
        pos.Next(db::Ref(key));
        while (!key.is_empty()) {
            const db::ServerObject p = offen.add(pos.GetAt(key));
            zeilen.append(zeile(text_of(p, "pos"), text_of(p, "Bez1"), zahl_of(p, "MEVKE"), text_of(p, "vke"),
                                text_of(p, "verhalten")));
            // Each position adds its share, computed from its cost price, its MEVRE quantity and
            // its price quantity vpm.
            wert = wert + warenwert_anteil(zahl_of(p, "est"), zahl_of(p, "MEVRE"), zahl_of(p, "vpm"));
            pos.Next(db::Ref(key));
        }
        Lipos->add_rows(std::move(zeilen));
        // Rounding happens once, on the sum, so small per-position remainders are not lost.
        wert = runden(wert, 2);
        // Every main-window document row whose column 1 equals the shown document number gets the
        // new value in column 6.
        for (int row = 0; row < start_.LIBeleg->row_count(); ++row)
            if (start_.LIBeleg->cell_text(row, 1) == start_.TXTBelnr->text())
                start_.LIBeleg->set_cell_text(row, 6, menge_text(wert));
        warenwert_zeigen(wert);
        // The recomputed value is written back to the header and saved, so the stored Wert follows
        // the positions on each load.
        kopf.set(QStringLiteral("Wert"), db::Value::number(fuer_server(wert).toStdString()));
        kopf.sys_Save();
        offen.close();
    });
    // Each unit list gets entries 1 to einh_anz of the master tables, each as code and text
    // separated by a line break; entry 0 is never used.
    for (controls::ctCombo* c : {LIVKE, LIVPE, LIERE, LIVRE})
        c->clear_items();
    for (int i = 1; i <= state_.stamm.einh_anz; ++i)
        for (controls::ctCombo* c : {LIVKE, LIVRE, LIVPE, LIERE})
            c->add_item(state_.stamm.einh_code[i] + QLatin1Char('\n') + state_.stamm.einh_text[i]);
    platform::set_screen_pointer(MousePointer::default_shape);
    platform::set_pointer(*Lipos, MousePointer::default_shape);
    platform::do_events();
    // The stored status decides, not the main window's box: a document settled meanwhile takes
    // no new position, and shows none to edit.
    const bool offen = beleg_status() < 5 && beleg_jetzt < 5;
    ctToolBar1->set_button_enabled(tb_neu, offen);
    ctToolBar1->set_button_enabled(tb_mde, offen);
    ctToolBar1->set_button_enabled(tb_speichern, false);
    // An open document with no positions opens a new empty position right away. A settled one
    // shows an empty list and a hidden frame.
    if (Lipos->row_count() > 0)
        Lipos->set_current_row(0);
    else if (offen)
        pos_neu();
    // The frame's flag check boxes are editable only for experts; the list's flag cells are
    // handled by flag_speichern for everyone.
    const bool experte = ist_experte(state_.stamm);
    for (controls::ctCheck* c : {CHAustausch, CHGarantie, CHKundbeleg, CHLager, CHLiefBeleg, CHReparatur})
        c->setEnabled(experte);
    beleg_.ereignis_sperre = false;
    // The list is rebuilt, so any MDE import in progress has ended; TXTAnr_LostFocus reads this
    // flag to decide about silent refusals.
    z_.mde_laeuft = false;
}

// When nothing is modified, loading the newly selected row is deferred to Timer2 so the selection
// change finishes first. Modified positions are left to Lipos_Click's discard question.
void FMPos::Lipos_SelChange()
{
    if (!geaendert())
        Timer2->set_enabled(true);
}

// Loads the position of the row selected at the time the timer fires.
void FMPos::Timer2_Timer()
{
    Timer2->set_enabled(false);
    pos_update();
}

// Does nothing under the event lock, with no current row, or when the clicked row is the one
// already shown. Otherwise it loads that row, asking first if the shown position is modified.
void FMPos::Lipos_Click()
{
    const int row = Lipos->current_row();
    if (beleg_.ereignis_sperre || row < 0 || Lipos->cell_text(row, 1) == TXTPos->text())
        return;
    if (!geaendert()) {
        pos_update();
        return;
    }
    // Answering No reselects the row of the shown position, so the list and the frame still match.
    if (platform::msg_box(QStringLiteral("Änderungen wirklich verwerfen"), MsgButtons::yes_no, MsgIcon::none,
                          QString(), this) == MsgAnswer::no) {
        Lipos->setFocus();
        set_pos();
        return;
    }
    pos_update();
}

// Only the flag columns 4 to 9 open the header menu. z_.lipos_auswahl is reused here to hold the
// column, while other handlers store a row or a spin direction in it.
void FMPos::Lipos_HeaderRightClick(int column)
{
    if (column < 4 || column > 9)
        return;
    z_.lipos_auswahl = column;
    m_pullup2->popup(QCursor::pos());
}

// The row and column are only stored here; Timer3_Timer does the toggle later, after Lipos_Click
// has handled the same click.
void FMPos::Lipos_CellClick(int row, int column)
{
    z_.lipos_auswahl = row;
    z_.klick_spalte = column;
    Timer3->set_enabled(true);
}

// Toggles the clicked flag cell and stores it. It waits while a message box is open, so a discard
// question raised by the same click is answered before anything is stored.
void FMPos::Timer3_Timer()
{
    Timer3->set_enabled(false);
    // A discard question of the same click is still open: its answer comes first.
    if (platform::message_box_open()) {
        Timer3->set_enabled(true);
        return;
    }
    const int row = z_.lipos_auswahl;
    if (z_.klick_spalte < 4 || z_.klick_spalte > 9 || row < 0 || row >= Lipos->row_count())
        return;
    // Only columns 4 to 9 of an existing row are toggled: 1 becomes 0, any other value becomes 1.
    Lipos->set_check_cell(row, z_.klick_spalte, Lipos->check_cell(row, z_.klick_spalte) == 1 ? 0 : 1);
    // Under the event lock the cell changes on screen only and nothing reaches the server.
    if (beleg_.ereignis_sperre)
        return;
    flag_speichern(row);
}

// A flag cell stores that position's flags at once, whatever its status (the frame's check boxes
// are for experts; the list's cells are not), and shows the stored position.
void FMPos::flag_speichern(int row)
{
    // The row's key is its position number; selecting the row under the lock keeps the selection
    // handlers from loading it a second time.
    const QString key = Lipos->row_key(row);
    {
        EreignisSperre sperre(beleg_);
        Lipos->set_current_row(row);
    }
    // The six cells become the flag string, for example "100001" when only columns 4 and 9 are
    // checked.
    QString flags;
    for (int c = 4; c <= 9; ++c)
        flags += Lipos->check_cell(row, c) == 1 ? QLatin1Char('1') : QLatin1Char('0');
    server_use(QStringLiteral("FMPos.Timer3_Timer"), [&] {
        ObjectGuard p(cache_factory().OpenId(pos_klasse, positions_id(key)));
        p->set(QStringLiteral("verhalten"), flags);
        p->sys_Save();
        p.close();
    });
    // Only verhalten is written to the stored position. pos_update then shows the clicked row as
    // stored, replacing whatever the frame held.
    pos_update();
}

// A refused discard reselects the shown row and opens no menu. Otherwise the row is stored and
// Timer4 opens the menu after the click finishes.
void FMPos::Lipos_RowRightClick(int row)
{
    if (!verwerfen_fragen()) {
        set_pos();
        return;
    }
    z_.lipos_auswahl = row;
    Timer4->set_enabled(true);
}

// Loads the right-clicked row first, so that setvis has decided whether deleting is allowed, then
// enables the menu's Löschen entry to match the toolbar.
void FMPos::Timer4_Timer()
{
    Timer4->set_enabled(false);
    Lipos->set_current_row(z_.lipos_auswahl);
    pos_update();
    m_loeschen->setEnabled(ctToolBar1->button_enabled(tb_loeschen));
    m_pullup1->popup(QCursor::pos());
}

// The spin direction is stored for ctSpin1_Spin: 0 moves up and 1 moves down.
void FMPos::ctSpin1_SpinDirection(int direction) { z_.lipos_auswahl = direction; }

// Moves the selection one row up or down after the discard question. At the first or last row the
// same row is reloaded.
void FMPos::ctSpin1_Spin()
{
    if (!verwerfen_fragen())
        return;
    // set_pos first brings the selection back to the shown position, so the step starts from it
    // and not from a row merely clicked.
    set_pos();
    ctToolBar1->set_button_enabled(tb_speichern, false);
    const int row = Lipos->current_row();
    if (z_.lipos_auswahl == 0 && row > 0)
        Lipos->set_current_row(row - 1);
    else if (z_.lipos_auswahl == 1 && row < Lipos->row_count() - 1)
        Lipos->set_current_row(row + 1);
    pos_update();
    Lipos->setFocus();
}

// Selects the list row whose Pos cell equals the shown number, under the lock so no handler
// reloads it. An empty number, or "NEU" with no such row, leaves the selection as it is.
void FMPos::set_pos()
{
    if (TXTPos->text().isEmpty())
        return;
    for (int row = 0; row < Lipos->row_count(); ++row) {
        if (Lipos->cell_text(row, 1) == TXTPos->text()) {
            EreignisSperre sperre(beleg_);
            Lipos->set_current_row(row);
            return;
        }
    }
}

// Units, factors and texts can be edited only for a collective article. Deleting is enabled only
// for position status 1 or 2 in a document below status 5 with at least one row.
void FMPos::setvis()
{
    for (QWidget* w : std::initializer_list<QWidget*>{TXTEPM, TXTVPM, LIVKE, LIVPE, LIVRE, LIERE, TXTVPI, TXTVRM,
                                                      TXTEVM, TXTKbez, TXTBez1, TXTBez2})
        w->setEnabled(z_.sammel_artikel);
    const int s = status_index();
    ctToolBar1->set_button_enabled(tb_loeschen, (s == 1 || s == 2) && beleg_status() < 5 && Lipos->row_count() > 0);
}

// ---- the edit frame ---------------------------------------------------------------------------

controls::GTMaskNum* FMPos::mengen_feld(MengenFeld feld) const
{
    // Maps each MengenFeld to its widget; every enum value listed has a case, so nullptr is only
    // reached for a value outside them.
    switch (feld) {
    case MengenFeld::MEVKE: return MEVKE;
    case MengenFeld::MEVPE: return MEVPE;
    case MengenFeld::MEVRE: return MEVRE;
    case MengenFeld::MEERE: return MEERE;
    case MengenFeld::TXTVPI: return TXTVPI;
    case MengenFeld::TXTVRM: return TXTVRM;
    case MengenFeld::TXTEVM: return TXTEVM;
    case MengenFeld::TXTVPM: return TXTVPM;
    case MengenFeld::TXTEPM: return TXTEPM;
    }
    return nullptr;
}

Mengen FMPos::mengen() const
{
    // Reads the nine quantity and factor fields plus txtest as the cost price, in the order of the
    // Mengen members.
    return {feld_zahl(MEVKE->text()),  feld_zahl(MEVPE->text()),  feld_zahl(MEVRE->text()),
            feld_zahl(MEERE->text()),  feld_zahl(TXTVPI->text()), feld_zahl(TXTVRM->text()),
            feld_zahl(TXTEVM->text()), feld_zahl(TXTVPM->text()), feld_zahl(TXTEPM->text()),
            feld_zahl(txtest->text())};
}

// Writes back only the four quantities, never the factors, and recalculates the position value
// from the same Mengen.
void FMPos::mengen_zeigen(const Mengen& m, const controls::GTMaskNum* getippt)
{
    // The field being typed in keeps its text and cursor; it takes its full form when left.
    const std::array<std::pair<controls::GTMaskNum*, const Dezimal*>, 4> mengen{
        {{MEVKE, &m.vke}, {MEVPE, &m.vpe}, {MEVRE, &m.vre}, {MEERE, &m.ere}}};
    // Skipping the typed field keeps the clerk's partial input, for example "1," while typing
    // "1,5".
    for (const auto& [feld, wert] : mengen)
        if (feld != getippt)
            feld->setText(zahl_text(*wert, mengen_stellen));
    Poswert->setText(zahl_text(positionswert(m), preis_stellen));
}

// Recalculates the quantities from the field just changed. Called directly with MEVKE by
// pos_update and TXTAnr_LostFocus to recompute after a load.
void FMPos::Mengen_Change(MengenFeld feld)
{
    if (beleg_.ereignis_sperre)
        return;
    // The lock keeps the setText calls of mengen_zeigen from re-entering this handler.
    EreignisSperre sperre(beleg_);
    Mengen m = mengen();
    // nachkomma_erlaubt tells neu_rechnen whether quantities may keep decimals; it comes from the
    // article or the stored position.
    neu_rechnen(m, feld, z_.nachkomma_erlaubt);
    mengen_zeigen(m, mengen_feld(feld));
    // A change to the VRE-per-ERE factor alone does not mark the position modified.
    if (feld != MengenFeld::TXTEVM)
        aenderung();
}

void FMPos::txtest_Change()
{
    if (beleg_.ereignis_sperre)
        return;
    // A price change recalculates only the position value; the quantities stay.
    Poswert->setText(zahl_text(positionswert(mengen()), preis_stellen));
    aenderung();
}

// Auto-exclusive is switched off while clearing, because an exclusive button cannot be unchecked.
// Any kind other than A, D or L, such as "K" for a collective article, leaves all three options
// clear.
void FMPos::bewart_option(const QString& art)
{
    for (controls::OptionButton* o : {OPBewAkt, OPBewDurch, OPBewLetzt}) {
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
    if (art == QLatin1String("A"))
        OPBewAkt->setChecked(true);
    else if (art == QLatin1String("D"))
        OPBewDurch->setChecked(true);
    else if (art == QLatin1String("L"))
        OPBewLetzt->setChecked(true);
}

// Fetches the cost price for the chosen valuation kind from GetEst, using the article, the
// supplier number from the main window, the document date and the VKE quantity.
void FMPos::OPBew_Click(const QString& art)
{
    if (beleg_.ereignis_sperre)
        return;
    // The lock stops the option reset in bewart_option from re-entering this handler.
    if (TXTAnr->text().isEmpty()) {
        // Without an article the kind stays, and so does the option that shows it.
        EreignisSperre sperre(beleg_);
        bewart_option(z_.pos_bewart);
        return;
    }
    Dezimal est;
    // If the server call fails, the price and the stored kind stay unchanged.
    if (!server_use(QStringLiteral("FMPos.OPBew_Click GetEst"), [&] {
            db::ServerObject c = cache_factory().ClassObject(pos_klasse);
            QString firma = cacheapi::login().firma, filiale = cacheapi::login().filiale;
            est = aus_server(c.call(QStringLiteral("GetEst"), {db::Ref(firma), db::Ref(filiale), TXTAnr->text(),
                                                               start_.TXTLnr1->text(), art, beleg_datum(),
                                                               db::Value::number(fuer_server(mengen().vke).toStdString())})
                                 .to_string());
        }))
        return;
    // The new price, the kind and the modified mark are taken only after the server has answered.
    txtest->setText(zahl_text(est, preis_stellen));
    z_.pos_bewart = art;
    aenderung();
}

// Shared by the article number and both description lines: any edit marks the position modified.
void FMPos::TXTAnr_Change()
{
    if (!beleg_.ereignis_sperre)
        aenderung();
}

// Enter (key 13) looks the article up at once, without waiting for the field to lose focus.
void FMPos::TXTAnr_KeyPress(int& key_ascii)
{
    if (key_ascii != 13)
        return;
    // Reset first, so a lookup that returns early leaves it false and the focus stays in the
    // field.
    z_.artikel_ok = false;
    TXTAnr_LostFocus();
    // A collective article goes to its short text, since its texts are editable; any other article
    // goes to the VKE quantity.
    if (z_.artikel_ok) {
        // The focus moves on without a second lookup of the same article.
        const QSignalBlocker block(TXTAnr);
        (z_.sammel_artikel ? static_cast<QWidget*>(TXTKbez) : MEVKE)->setFocus();
    }
}

// Looks the typed article up with GetArtikel and either refuses it or fills the frame from the
// answer. The answer is a one-character code or a '|'-separated record.
void FMPos::TXTAnr_LostFocus()
{
    // Under the lock or with an empty number nothing is looked up and nothing is marked modified.
    if (beleg_.ereignis_sperre || TXTAnr->text().isEmpty())
        return;
    // Marked modified before the server call, so even a refused article leaves Speichern enabled.
    aenderung();
    QString satz;
    if (!server_use(QStringLiteral("FMPos.TXTAnr_LostFocus GetArtikel"), [&] {
            db::ServerObject c = cache_factory().ClassObject(pos_klasse);
            QString firma = cacheapi::login().firma, filiale = cacheapi::login().filiale;
            // jn and z_.pos_bewart are passed by reference, so the server can change the
            // position's valuation kind during the lookup.
            QString jn = beleg_.getartikel_jn;
            satz = c.call(QStringLiteral("GetArtikel"),
                          {db::Ref(firma), db::Ref(filiale), TXTAnr->text(), start_.TXTLnr1->text(), beleg_datum(),
                           db::Value::number(fuer_server(mengen().vke).toStdString()), db::Ref(z_.pos_bewart),
                           cacheapi::str_piece(cacheapi::login().user_anzeige, QStringLiteral("|"), 1), db::Ref(jn)})
                       .to_string();
        })) {
        z_.artikel_ok = false;
        return;
    }
    // feld(n) takes the n-th '|' piece of the answer; the pieces used here are numbered from 1 to
    // 16.
    auto feld = [&](int n) { return cacheapi::str_piece(satz, QStringLiteral("|"), n); };
    // Shared refusal: shows the text if there is one, clears the number if asked, and returns the
    // focus to the field. It also clears artikel_geprueft, so the Speichern check stops.
    auto abgelehnt = [&](const QString& text, const QString& titel, bool leeren) {
        if (!text.isEmpty())
            platform::msg_box(text, MsgButtons::ok, MsgIcon::information, titel, this);
        if (leeren) {
            EreignisSperre sperre(beleg_);
            TXTAnr->clear();
        }
        TXTAnr->setFocus();
        z_.artikel_ok = false;
        z_.artikel_geprueft.clear();
    };
    const QString fenster = windowTitle();
    // Code "3" is checked before the MDE case, so a rights refusal is shown even during an MDE
    // import.
    if (satz == QLatin1String("3"))
        return abgelehnt(QStringLiteral("Berechtigung für diesen Artikel zu gering"), QString(), true);
    // During an MDE import any other one-character answer is refused silently and the number is
    // kept.
    if (satz.size() == 1 && z_.mde_laeuft)
        return abgelehnt(QString(), QString(), false);
    if (satz == QLatin1String("2"))
        return abgelehnt(QStringLiteral("EAN nicht gefunden"), fenster, false);
    if (satz == QLatin1String("0"))
        return abgelehnt(QStringLiteral("Artikel nicht gespeichert"), fenster, false);
    // Piece 16 must be "J"; any other value refuses the article and clears the field.
    if (feld(16) != QLatin1String("J"))
        return abgelehnt(QStringLiteral("Artikel nicht aktiv"), QString(), true);
    z_.artikel_ok = true;
    {
        EreignisSperre sperre(beleg_);
        // Piece 1 replaces the typed number, so the stored number is the server's even when
        // something else was typed. artikel_geprueft below takes this form.
        TXTAnr->setText(feld(1));
        TXTKbez->setText(feld(2));
        TXTBez1->setText(feld(3));
        TXTBez2->setText(feld(4));
        TXTVRE->setText(feld(6));
        LIVRE->set_text(feld(6));
        LIVPE->set_text(feld(8));
        LIERE->set_text(feld(9));
        LIVKE->set_text(feld(7));
        // fuehrende_zahl takes the number at the start of each factor piece before it is formatted
        // with three decimals.
        TXTVRM->setText(zahl_text(fuehrende_zahl(feld(10)), mengen_stellen));
        TXTVPI->setText(zahl_text(fuehrende_zahl(feld(11)), mengen_stellen));
        TXTEVM->setText(zahl_text(fuehrende_zahl(feld(12)), mengen_stellen));
        TXTVPM->setText(zahl_text(fuehrende_zahl(feld(13)), mengen_stellen));
        // TXTVPM1 shows piece 13 as the server wrote it, next to the formatted TXTVPM.
        TXTVPM1->setText(feld(13));
        TXTEPM->setText(zahl_text(fuehrende_zahl(feld(14)), mengen_stellen));
        txtest->setText(zahl_text(fuehrende_zahl(feld(15)), preis_stellen));
        // Piece 5 is a '`'-separated master record: its piece 7 "V" allows decimal quantities, and
        // its piece 15 "N" marks a collective article.
        const QString stamm = feld(5);
        z_.nachkomma_erlaubt = cacheapi::str_piece(stamm, QStringLiteral("`"), 7) == QLatin1String("V");
        z_.sammel_artikel = cacheapi::str_piece(stamm, QStringLiteral("`"), 15) == QLatin1String("N");
        // A collective article gets the valuation kind "K" with no option checked, since K has no
        // option of its own.
        if (z_.sammel_artikel) {
            z_.pos_bewart = QStringLiteral("K");
            bewart_option(QString());
        }
        // Still under the lock, so setvis changes which fields are enabled without any field
        // raising a change.
        setvis();
    }
    // The confirmed number is remembered, so leaving or saving the field does not look it up again
    // until it changes.
    z_.artikel_geprueft = TXTAnr->text();
    // Recalculates with the new factors after the lock is released, so the position is marked
    // modified again.
    Mengen_Change(MengenFeld::MEVKE);
}

// An empty result from the search dialog means nothing was chosen, and the field stays as it is.
void FMPos::BUArSu_Click()
{
    const QString anr = OrbiskSu::qx_ar_su();
    if (anr.isEmpty())
        return;
    // Setting the text only marks the position modified; the lookup is started explicitly on the
    // next line.
    TXTAnr->setText(anr);
    TXTAnr_LostFocus();
}

// A chosen customer number goes into the field and is then checked by the kunde_pruefen hook, if
// it is set.
void FMPos::BUKuSu_Click()
{
    const QString knr = OrbiskSu::qx_knr_su();
    if (knr.isEmpty())
        return;
    TXTKnr->setText(knr);
    if (nahtstellen().kunde_pruefen)
        nahtstellen().kunde_pruefen(*this);
}

// Searching a sale is left entirely to the verkauf_suchen hook; the focus returns to the list
// afterwards.
void FMPos::BULSu_Click()
{
    if (nahtstellen().verkauf_suchen)
        nahtstellen().verkauf_suchen(*this);
    Lipos->setFocus();
}

// ---- loading and resetting --------------------------------------------------------------------

void FMPos::pos_update()
{
    // Loads the stored position of the current row into the frame under the event lock. No current
    // row means nothing is loaded.
    const int row = Lipos->current_row();
    if (row < 0)
        return;
    beleg_.ereignis_sperre = true;
    Frame1->show();
    TXTAnr->setFocus();
    // The row key is the position number, which positions_id turns into the position's id.
    const QString key = Lipos->row_key(row);
    server_use(QStringLiteral("FMPos.pos_update"), [&] {
        ObjectGuard offen(cache_factory().OpenId(pos_klasse, positions_id(key)));
        const db::ServerObject& p = *offen;
        // The stored status is used directly as an index into the status list filled by
        // Timer1_Timer.
        LIStatus->set_current_index(p.get(QStringLiteral("STATUS")).to_int());
        TXTKnr->setText(text_of(p, "KNR"));
        TXTPos->setText(text_of(p, "pos"));
        TXTAnr->setText(text_of(p, "ANR"));
        TXTKbez->setText(text_of(p, "KBEZ"));
        TXTBez1->setText(text_of(p, "Bez1"));
        TXTBez2->setText(text_of(p, "bez2"));
        TXTNotiz->setText(text_of(p, "notiz"));
        TXTSubK->setText(text_of(p, "subnrkunde"));
        TXTSubL->setText(text_of(p, "subnrlief"));
        // Numbers are stored as server text and go through aus_server and zahl_text, so they show
        // with fixed decimals.
        TXTEPM->setText(zahl_text(aus_server(text_of(p, "epm")), mengen_stellen));
        TXTVPM->setText(zahl_text(aus_server(text_of(p, "vpm")), mengen_stellen));
        TXTVPM1->setText(text_of(p, "vpm"));
        TXTVPI->setText(zahl_text(aus_server(text_of(p, "vpi")), mengen_stellen));
        TXTVRM->setText(zahl_text(aus_server(text_of(p, "vrm")), mengen_stellen));
        TXTEVM->setText(zahl_text(aus_server(text_of(p, "evm")), mengen_stellen));
        LIVKE->set_text(text_of(p, "vke"));
        LIVPE->set_text(text_of(p, "vpe"));
        LIVRE->set_text(text_of(p, "vre"));
        TXTVRE->setText(text_of(p, "vre"));
        LIERE->set_text(text_of(p, "ere"));
        MEVKE->setText(zahl_text(aus_server(text_of(p, "MEVKE")), mengen_stellen));
        MEVPE->setText(zahl_text(aus_server(text_of(p, "MEVPE")), mengen_stellen));
        MEVRE->setText(zahl_text(aus_server(text_of(p, "MEVRE")), mengen_stellen));
        MEERE->setText(zahl_text(aus_server(text_of(p, "MEERE")), mengen_stellen));
        // Whether the position is a collective article and allows decimals comes from the stored
        // position, not from a new lookup.
        z_.sammel_artikel = p.get(QStringLiteral("sammeljn")).to_bool();
        z_.nachkomma_erlaubt = p.get(QStringLiteral("nachkjn")).to_bool();
        set_typflags(text_of(p, "verhalten"));
        txtest->setText(zahl_text(aus_server(text_of(p, "est")), preis_stellen));
        z_.pos_bewart = text_of(p, "bewart");
        // A position without its own valuation kind takes the header's kind.
        if (z_.pos_bewart.isEmpty())
            z_.pos_bewart = beleg_.kopf_bewart;
        bewart_option(QString());
        beleg_.ereignis_sperre = false;
        bewart_option(z_.pos_bewart);
        beleg_.ereignis_sperre = true;
        TXTKLiefRechnr->setText(text_of(p, "kommlirenr"));
        TXTKLsnr->setText(text_of(p, "kommlsnr"));
        TXTKRechnr->setText(text_of(p, "kommrenr"));
        TXTKAunr->setText(text_of(p, "kommaunr"));
        TXTKBnr->setText(text_of(p, "kommbnr"));
        offen.close();
    });
    // The stored article counts as confirmed, so tabbing through the field does not look it up
    // again.
    z_.artikel_geprueft = TXTAnr->text();
    setvis();
    Lipos->setFocus();
    // Events queued by the fills are processed while the lock still holds, so their handlers do
    // nothing.
    platform::do_events();
    beleg_.ereignis_sperre = false;
    // Recalculates the derived quantities and the position value from the loaded fields.
    Mengen_Change(MengenFeld::MEVKE);
    // Mengen_Change has just marked the position modified; a freshly loaded position is not.
    ctToolBar1->set_button_enabled(tb_speichern, false);
}

// Sets the six check boxes from the flag string: a digit gives its value, and a missing or
// non-digit character gives 0. For example, "1x" sets Lager to 1 and every other box to 0.
void FMPos::set_typflags(const QString& flags)
{
    const std::array<controls::ctCheck*, 6> boxen{CHLager, CHReparatur, CHGarantie, CHAustausch, CHKundbeleg, CHLiefBeleg};
    for (int i = 0; i < 6; ++i) {
        const QChar c = i < flags.size() ? flags[i] : QChar(u'0');
        boxen[i]->set_value(c.isDigit() ? c.digitValue() : 0);
    }
}

QString FMPos::verhalten_text() const
{
    QString s;
    // Each box adds its value as a number, so six boxes normally give six characters such as
    // "100100".
    for (const controls::ctCheck* c : {CHLager, CHReparatur, CHGarantie, CHAustausch, CHKundbeleg, CHLiefBeleg})
        s += QString::number(c->value());
    return s;
}

// Empties the frame for a new position numbered "NEU", the value pos_speichern checks to create a
// new position.
void FMPos::pos_neu()
{
    EreignisSperre sperre(beleg_);
    Frame1->show();
    TXTAnr->setFocus();
    LIStatus->set_current_index(0);
    // The document's customer number is the default for the position.
    TXTPos->setText(QStringLiteral("NEU"));
    TXTKnr->setText(start_.TXTKnr->text());
    for (controls::TextBox* t : {TXTAnr, TXTKbez, TXTBez1, TXTBez2, TXTNotiz, TXTSubK, TXTSubL})
        t->clear();
    // Every quantity and factor starts at 1 and every unit at "ST", so a new position is
    // consistent before any article is chosen.
    for (controls::GTMaskNum* n : {TXTEPM, TXTVPM, MEVPE, MEVRE, MEERE, MEVKE, TXTVPI, TXTVRM, TXTEVM})
        n->setText(zahl_text(Dezimal::from_int(1), mengen_stellen));
    TXTVPM1->setText(QStringLiteral("1"));
    for (controls::ctCombo* c : {LIVKE, LIVPE, LIVRE, LIERE})
        c->set_text(QStringLiteral("ST"));
    TXTVRE->setText(QStringLiteral("ST"));
    Poswert->setText(zahl_text(Dezimal(), preis_stellen));
    for (controls::TextBox* t : {TXTKAunr, TXTKBnr, TXTKLsnr, TXTKLiefRechnr, TXTKRechnr})
        t->clear();
    // The valuation kind starts as the header's kind.
    z_.pos_bewart = beleg_.kopf_bewart;
    // Another kind than A, D or L selects no option, so that the screen shows what is stored.
    bewart_option(z_.pos_bewart);
    txtest->setText(zahl_text(Dezimal(), preis_stellen));
    // The initial flags are piece 2 of the selected return type's key.
    set_typflags(cacheapi::str_piece(start_.LIRetTyp->item_key(start_.LIRetTyp->current_index()),
                                     QStringLiteral("|"), 2));
    // A new position is treated as an ordinary article until a lookup says otherwise. Clearing
    // artikel_geprueft makes the first lookup run.
    z_.sammel_artikel = false;
    z_.nachkomma_erlaubt = false;
    z_.artikel_geprueft.clear();
    setvis();
}

// Removes ordinary spaces only; tabs and other whitespace stay.
QString FMPos::blank(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

// ---- saving -------------------------------------------------------------------------------------

void FMPos::gesperrt_melden(int beleg_status_jetzt, int pos_status_jetzt, const QString& nr)
{
    // Turns a status into its master text; a status outside the list shows as its number.
    const auto name = [this](int s) {
        return s >= 0 && s < int(state_.stamm.status_text.size()) ? state_.stamm.status_text[s] : QString::number(s);
    };
    // A settled document (status 5 or more) is reported, its status is copied into the main
    // window, and the whole list is reloaded.
    if (beleg_status_jetzt >= 5) {
        platform::msg_box(QStringLiteral("Der Beleg ist inzwischen \"%1\" und nimmt keine Änderung der Positionen mehr "
                                         "an. Die Positionen werden neu geladen.")
                              .arg(name(beleg_status_jetzt)),
                          MsgButtons::ok, MsgIcon::information, titel_position, this);
        start_.LIStatus->set_current_index(beleg_status_jetzt);
        ctToolBar1->set_button_enabled(tb_speichern, false);
        Timer1_Timer();
        return;
    }
    // Otherwise only the booked position is reported and reloaded, which replaces the clerk's
    // unsaved edits with what is stored.
    platform::msg_box(QStringLiteral("Position %1 ist inzwischen \"%2\" und kann nicht mehr geändert werden. "
                                     "Sie wird neu geladen.")
                          .arg(nr, name(pos_status_jetzt)),
                      MsgButtons::ok, MsgIcon::information, titel_position, this);
    ctToolBar1->set_button_enabled(tb_speichern, false);
    pos_update();
}

// Stores the shown position and returns true only when it was stored. With summejn it also has the
// server recompute the document value and shows it.
bool FMPos::pos_speichern(bool summejn)
{
    // When the return type requires a delivery-note number, an empty one stops the save before the
    // server is reached.
    if (beleg_.ls_pflicht && TXTKLsnr->text().isEmpty()) {
        platform::msg_box(QStringLiteral("LS-Nummr muss eingegeben werden"), MsgButtons::ok, MsgIcon::error,
                          titel_position, this);
        return false;
    }
    // "NEU" is the marker pos_neu sets; any other text is taken as the number of a stored
    // position.
    const bool neu = TXTPos->text() == QLatin1String("NEU");
    const Mengen m = mengen();
    const QString flags = verhalten_text();
    QString nr;
    int status = 0;
    Dezimal wert;
    // What the server holds decides: a position booked, or a document settled, since it was
    // loaded is not saved over (the server would refuse it); the clerk is told and sees what
    // is stored, and nothing is booked.
    int beleg_jetzt = 0;
    int pos_jetzt = 0;
    // server_use returns false when the block fails; then nothing below it runs.
    const bool ok = server_use(QStringLiteral("FMPos.pos_speichern"), [&] {
        // The header and the position are closed together, in one round trip, on every path.
        ObjectsGuard offen;
        db::ServerObject kopf = offen.add(cache_factory().OpenId(kopf_klasse, beleg_.beleg_id));
        beleg_jetzt = int(kopf.get(QStringLiteral("STATUS")).to_int());
        // A settled document stores nothing; the lambda returns and gesperrt_melden reports it
        // below.
        if (beleg_jetzt >= 5)
            return;
        // The header status becomes 3 when it was above 2, otherwise 1. For example, 4 becomes 3
        // and 2 becomes 1.
        status = beleg_jetzt > 2 ? 3 : 1;
        kopf.set(QStringLiteral("STATUS"), status);
        db::Relationship positionen = kopf.relationship(QStringLiteral("pos"));
        db::ServerObject p;
        Dezimal vorher;
        if (!neu) {
            // Selects the shown position's row, which may differ from the clicked row, before its
            // number is read.
            set_pos();
            nr = TXTPos->text();
            p = offen.add(positionen.GetAt(db::Value::number(nr.toStdString())));
            // A position deleted meanwhile ends the block with an error instead of saving into
            // nothing.
            if (p.is_nothing())
                throw std::runtime_error("Position " + nr.toStdString() + " ist nicht mehr gespeichert");
            // A position of status 3 or more is not overwritten; the lambda returns and it is
            // reported below.
            pos_jetzt = int(p.get(QStringLiteral("STATUS")).to_int());
            if (pos_jetzt >= 3)
                return;
            // The stored VKE quantity is kept so that only the difference is booked by SetBeauf.
            vorher = aus_server(text_of(p, "MEVKE"));
        } else {
            // A new number is the header's counter plus one. For example, Poscnt 7 gives position
            // 8, and the counter is stored with the header.
            nr = fuer_server(aus_server(text_of(kopf, "Poscnt")) + Dezimal::from_int(1));
            kopf.set(QStringLiteral("Poscnt"), db::Value::number(nr.toStdString()));
            db::Value nummer = db::Value::number(nr.toStdString());
            p = offen.add(cache_factory().New(pos_klasse, db::Ref(nummer)));
            p.set(QStringLiteral("pos"), nummer);
            // The new position is attached to the header's relationship, so the header's save
            // stores it too.
            positionen.Insert(p);
        }
        // Every field goes with the header's save: the header, its status and the position are
        // stored in one step or not at all.
        auto zahl = [](const Dezimal& d) { return db::Value::number(d.to_string()); };
        // Every saved position gets status 1, whatever status it had before.
        p.set(QStringLiteral("STATUS"), 1);
        p.set(QStringLiteral("pos"), db::Value::number(nr.toStdString()));
        p.set(QStringLiteral("KNR"), TXTKnr->text());
        p.set(QStringLiteral("ANR"), TXTAnr->text());
        p.set(QStringLiteral("Bez1"), TXTBez1->text());
        p.set(QStringLiteral("bez2"), TXTBez2->text());
        p.set(QStringLiteral("notiz"), TXTNotiz->text());
        p.set(QStringLiteral("bewart"), z_.pos_bewart);
        p.set(QStringLiteral("est"), zahl(m.est));
        p.set(QStringLiteral("KBEZ"), TXTKbez->text());
        p.set(QStringLiteral("kommlirenr"), TXTKLiefRechnr->text());
        p.set(QStringLiteral("kommlsnr"), TXTKLsnr->text());
        p.set(QStringLiteral("kommrenr"), TXTKRechnr->text());
        p.set(QStringLiteral("kommaunr"), TXTKAunr->text());
        p.set(QStringLiteral("kommbnr"), TXTKBnr->text());
        // The change in quantity for SetBeauf. For example, 5 stored and 3 entered gives -2; a new
        // position gives the full quantity.
        Dezimal aenderung_vke = m.vke - vorher;
        p.set(QStringLiteral("MEVKE"), zahl(m.vke));
        p.set(QStringLiteral("MEVPE"), zahl(m.vpe));
        p.set(QStringLiteral("MEVRE"), zahl(m.vre));
        p.set(QStringLiteral("MEERE"), zahl(m.ere));
        p.set(QStringLiteral("vke"), LIVKE->text());
        p.set(QStringLiteral("vpe"), LIVPE->text());
        p.set(QStringLiteral("vre"), LIVRE->text());
        p.set(QStringLiteral("ere"), LIERE->text());
        p.set(QStringLiteral("vpi"), zahl(m.vpi));
        p.set(QStringLiteral("vrm"), zahl(m.vrm));
        p.set(QStringLiteral("evm"), zahl(m.evm));
        p.set(QStringLiteral("epm"), zahl(m.epm));
        p.set(QStringLiteral("vpm"), zahl(m.vpm));
        p.set(QStringLiteral("verhalten"), flags);
        p.set(QStringLiteral("sammeljn"), z_.sammel_artikel);
        p.set(QStringLiteral("nachkjn"), z_.nachkomma_erlaubt);
        // One save of the header stores the header, its status and the position.
        kopf.sys_Save();
        // Sub-documents named by the stored position are opened again with status 1.
        for (const char* sub : {"subnrkunde", "subnrlief"}) {
            const QString subnr = text_of(p, sub);
            if (subnr.isEmpty())
                continue;
            ObjectGuard b(cache_factory().OpenId(beleg_klasse, positions_id(subnr)));
            b->set(QStringLiteral("STATUS"), 1);
            b->sys_Save();
            b.close();
        }
        // The objects are closed before the class calls, so the server methods work on the saved
        // state.
        offen.close();
        db::ServerObject c = cache_factory().ClassObject(kopf_klasse);
        QString firma = cacheapi::login().firma, filiale = cacheapi::login().filiale;
        db::Value menge = zahl(aenderung_vke);
        db::Value posnr = db::Value::number(nr.toStdString());
        // SetBeauf gets the document number, the article, the quantity change by reference, the
        // new total and the position number.
        c.call(QStringLiteral("SetBeauf"), {db::Ref(firma), db::Ref(filiale), start_.TXTBelnr->text(), TXTAnr->text(),
                                            db::Ref(menge), zahl(m.vke), db::Ref(posnr)});
        QString id = beleg_.beleg_id;
        // Only with summejn does the server recompute the document value; otherwise wert stays
        // zero and is not shown.
        if (summejn)
            wert = aus_server(c.call(QStringLiteral("SetWert"), {db::Ref(id)}).to_string());
        c.call(QStringLiteral("Match"), {beleg_.beleg_id});
    });
    // A failed server block returns false without touching the screen.
    if (!ok)
        return false;
    // A refused save is reported, and what is stored is reloaded.
    if (beleg_jetzt >= 5 || pos_jetzt >= 3) {
        gesperrt_melden(beleg_jetzt, pos_jetzt, nr);
        return false;
    }
    // Shown once the position is stored.
    start_.LIStatus->set_current_index(status);
    {
        EreignisSperre sperre(beleg_);
        // The frame's status shows 1, matching what was stored, set under the lock.
        LIStatus->set_current_index(1);
    }
    // The main window's document row is matched by its key here, not by its document number as
    // Timer1_Timer does.
    if (summejn) {
        for (int row = 0; row < start_.LIBeleg->row_count(); ++row)
            if (start_.LIBeleg->row_key(row) == beleg_.beleg_id) {
                start_.LIBeleg->set_cell_text(row, 6, menge_text(wert));
                break;
            }
        warenwert_zeigen(wert);
    }
    // A new position becomes a new row keyed by its number, and the frame shows that number
    // instead of "NEU".
    if (neu) {
        TXTPos->setText(nr);
        const int row = Lipos->row_count();
        Lipos->add_row(QString());
        Lipos->set_row_key(row, nr);
    }
    // Keys are compared as numbers, so a key written in another form of the same number still
    // finds its row.
    for (int row = 0; row < Lipos->row_count(); ++row)
        if (aus_server(Lipos->row_key(row)) == aus_server(nr)) {
            zeile_fuellen(row, nr, TXTBez1->text(), m.vke, LIVKE->text(), flags);
            break;
        }
    // The saved position is no longer modified and can be deleted.
    ctToolBar1->set_button_enabled(tb_speichern, false);
    ctToolBar1->set_button_enabled(tb_loeschen, true);
    set_pos();
    Lipos->setFocus();
    return true;
}

// ---- deleting -----------------------------------------------------------------------------------

// Marked positions are deleted and booked back, each sub-document they named is opened again
// (status 1). A position of status 3 or more, and any position of a finished document (5), stays:
// what is booked is not taken back here.
void FMPos::loeschen()
{
    // Unsaved edits are handled first, then deletion of the marked rows is confirmed separately.
    if (!verwerfen_fragen())
        return;
    if (platform::msg_box(QStringLiteral("Markierte Positionen wirklich löschen"), MsgButtons::yes_no, MsgIcon::none,
                          QString(), this) == MsgAnswer::no) {
        Lipos->setFocus();
        return;
    }
    platform::set_screen_pointer(MousePointer::hourglass);
    platform::set_pointer(*Lipos, MousePointer::hourglass);
    // The current row is remembered so the selection can stay near it after rows are removed.
    const int gemerkt = Lipos->current_row();
    // A set collects the sub-document numbers, so a number named by several deleted positions is
    // reopened once.
    std::set<QString> subbelege;
    Dezimal wert;
    // Counts marked positions that stayed, for the message at the end.
    int behalten = 0;
    server_use(QStringLiteral("FMPos.ctToolBar1_ButtonClick Löschen"), [&] {
        db::ServerObject c = cache_factory().ClassObject(kopf_klasse);
        // The index moves on only for rows that stay; a removed row shifts the next one into the
        // same index.
        for (int row = 0; row < Lipos->row_count();) {
            if (!Lipos->is_row_selected(row)) {
                ++row;
                continue;
            }
            // The sub-document numbers are read before the delete, while the position still
            // exists.
            const QString key = Lipos->row_key(row);
            QStringList subs;
            bool geloescht = false;
            {
                ObjectGuard p(cache_factory().OpenId(pos_klasse, positions_id(key)));
                for (const char* sub : {"subnrkunde", "subnrlief"})
                    if (const QString nr = text_of(*p, sub); !nr.isEmpty())
                        subs << nr;
                // The server books the quantity back with the delete, in one step, and refuses
                // (-17) a position booked or a document settled meanwhile: then nothing is booked.
                if (p->get(QStringLiteral("STATUS")).to_int() < 3 && beleg_status() < 5) {
                    // Only a result of 1 counts as deleted.
                    try {
                        geloescht = p->sys_deleteid(positions_id(key)).to_int() == 1;
                    } catch (const db::Error& e) {
                        // Only the server's bad_arguments refusal keeps the position; any other
                        // error ends the whole delete.
                        if (e.number() != wire::error::bad_arguments)
                            throw;
                    }
                }
                if (geloescht)
                    p.close_quietly();  // the server forgot it with the delete; so does the client
            }
            // A kept position is unmarked and counted, so it is not tried again and shows as left
            // in place.
            if (!geloescht) {
                Lipos->select_row(row, false);
                ++behalten;
                ++row;
                continue;
            }
            subbelege.insert(subs.begin(), subs.end());
            Lipos->remove_row(row);
        }
        // Sub-documents are reopened only after all marked positions have been handled.
        for (const QString& nr : subbelege) {
            ObjectGuard b(cache_factory().OpenId(beleg_klasse, positions_id(nr)));
            b->set(QStringLiteral("STATUS"), 1);
            b->sys_Save();
            b.close();
        }
        QString id = beleg_.beleg_id;
        // The document value is recomputed once after all deletes and shown in the main window and
        // the list title.
        wert = aus_server(c.call(QStringLiteral("SetWert"), {db::Ref(id)}).to_string());
        for (int row = 0; row < start_.LIBeleg->row_count(); ++row)
            if (start_.LIBeleg->row_key(row) == beleg_.beleg_id) {
                start_.LIBeleg->set_cell_text(row, 6, menge_text(wert));
                break;
            }
        warenwert_zeigen(wert);
        c.call(QStringLiteral("Match"), {beleg_.beleg_id});
    });
    // The remembered row is clamped to the rows left. For example, row 5 with 3 rows left selects
    // row 2, and an empty list gives -1.
    Lipos->set_current_row(gemerkt >= Lipos->row_count() ? Lipos->row_count() - 1 : gemerkt);
    // With no rows left a new position is started; otherwise the selected row is loaded.
    if (Lipos->row_count() == 0)
        pos_neu();
    else
        pos_update();
    platform::set_screen_pointer(MousePointer::default_shape);
    platform::set_pointer(*Lipos, MousePointer::default_shape);
    // Only when positions stayed is the clerk told how many.
    if (behalten > 0)
        platform::msg_box(QString::number(behalten) +
                              QStringLiteral(" markierte Position(en) sind gebucht oder erledigt und bleiben bestehen"),
                          MsgButtons::ok, MsgIcon::information, QString::fromLatin1(titel), this);
}

// ---- toolbar ------------------------------------------------------------------------------------

void FMPos::ctToolBar1_ButtonClick(int index)
{
    // Dispatches the toolbar buttons; every action that leaves the shown position asks about
    // unsaved edits first.
    switch (index) {
    // A new position starts only after the discard question, and it is not marked modified.
    case tb_neu:
        if (!verwerfen_fragen())
            return;
        pos_neu();
        ctToolBar1->set_button_enabled(tb_speichern, false);
        break;
    case tb_speichern:
        // Without an article number nothing is stored and the focus returns to the field.
        if (TXTAnr->text().isEmpty()) {
            platform::msg_box(QStringLiteral("Kein Artikel eingegeben"), MsgButtons::ok, MsgIcon::error,
                              QString::fromLatin1(titel), this);
            TXTAnr->setFocus();
            return;
        }
        // An article number the server has not confirmed is looked up first; a refused one
        // stores nothing (its message has been shown).
        if (z_.artikel_geprueft != TXTAnr->text()) {
            // The lookup can change the number to the server's form or refuse it. Either way the
            // check below decides whether to save.
            TXTAnr_LostFocus();
            if (z_.artikel_geprueft != TXTAnr->text() || TXTAnr->text().isEmpty())
                return;
        }
        platform::set_screen_pointer(MousePointer::hourglass);
        // The result is not used here; a refused or failed save has already shown its message or
        // reloaded the position.
        pos_speichern(true);
        platform::set_screen_pointer(MousePointer::default_shape);
        break;
    case tb_loeschen:
        loeschen();
        break;
    // Discarding only deselects the list and hides the frame; nothing is reloaded from the server.
    case tb_verwerfen:
        if (!verwerfen_fragen())
            return;
        Lipos->set_current_row(-1);
        ctToolBar1->set_button_enabled(tb_speichern, false);
        Frame1->hide();
        break;
    // Reading positions from an MDE device is done by the pos_mde hook, if it is set.
    case tb_mde:
        if (nahtstellen().pos_mde)
            nahtstellen().pos_mde(*this);
        break;
    case tb_kopf:
        if (!verwerfen_fragen())
            return;
        // Before returning to the header, the number of positions is fetched from the server into
        // beleg_.pos_anz.
        server_use(QStringLiteral("FMPos.ctToolBar1_ButtonClick Kopf"), [&] {
            QString id = beleg_.beleg_id;
            beleg_.pos_anz =
                int(cache_factory().ClassObject(kopf_klasse).call(QStringLiteral("posanz"), {db::Ref(id)}).to_int());
        });
        // Hides the window only after pos_anz is set, even if the server call failed.
        hide_window();
        break;
    default:
        break;
    }
}

}  // namespace orbisk::returns::positions
