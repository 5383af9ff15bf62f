/*
 * Runs the data window for one own-consumption record. Widgets are built and wired once. Each
 * opening is then filled by satz_anzeigen from a server record or emptied by neuer_satz.
 * Focus-leave handlers look up the record number, article (number or EAN), personnel code and
 * correction type on the server and fill the dependent fields. mengen_geaendert keeps the four
 * quantity fields converted into one another under the mengen_sperre guard. BUSpeich_Click checks
 * the entries, sends 14 grave-accent separated fields and updates the rows in the shared
 * SelvanState and the start window's list; BULOE_Click deletes the record and closes the gap in
 * those rows.
 */
#include "FMDaten.h"

#include "FMStart.h"

#include "DateField.h"
#include "OrbiskSu.h"
#include "cacheapi.h"
#include "cacheapi_selvan.h"
#include "cacheapi_text.h"

#include "controls/FocusEvents.h"
#include "controls/PlainControls.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace orbisk::selvan {

using cacheapi::dbcall;
using cacheapi::login;
using cacheapi::zahl_server;
using platform::msg_box;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

const QString msm = QStringLiteral(" W:$F($ZV,\"MSM\") P0");

// Wraps the text in double quotes after passing it through quote_doppeln, so typed text reaches
// the server command as one string literal, as for the EAN, the type code and the save record.
QString literal(const QString& text) { return u'"' + cacheapi::quote_doppeln(text) + u'"'; }

double zahl(const QString& text) { return text.trimmed().toDouble(); }

// The numeric value of a text of digits in general number form: "012345" is "12345", "" is "0".
QString zahl_text(const QString& digits)
{
    bool ok = false;
    // Fails on letters, on an empty text and on more digits than a qlonglong holds; each of these
    // gives "0", which artikel_lesen treats as "no article".
    const qlonglong n = digits.toLongLong(&ok);
    return ok ? QString::number(n) : QStringLiteral("0");
}

// A typed text as a field of the record: the grave accent separates the fields and character
// 255 the records, so neither may stand in a text.
QString feldtext(const QString& text)
{
    QString out = text;
    // Grave accent (96) becomes an apostrophe (39) and character 255 a plain 'y', so each field
    // keeps its length while the joined record still splits cleanly.
    out.replace(QChar(96), QChar(39));
    out.replace(QChar(255), QChar(u'y'));
    return out;
}

// Drops the separators where they are typed.
void ohne_trennzeichen(controls::TextBox* box)
{
    // Setting the key to 0 cancels it in the KeyPress handler; only typed keys pass through here,
    // so pasted text is cleaned later by feldtext when speicher_satz builds the record.
    QObject::connect(box, &controls::TextBox::KeyPress, box, [](int& key) {
        if (key == 96 || key == 255)
            key = 0;
    });
}

// Lets only digits be typed; keys below 32 (Backspace, Tab, Enter) still pass so the box stays
// editable. Texts set by code, such as "neu" in EVNR, are not filtered.
void nur_ziffern(controls::TextBox* box)
{
    QObject::connect(box, &controls::TextBox::KeyPress, box, [](int& key) {
        // Example: 'a' (97) and '-' (45) become 0 and are dropped, '7' passes, Backspace (8)
        // passes because it is below 32.
        if (key >= 32 && (key < '0' || key > '9'))
            key = 0;
    });
}

}  // namespace

// start_ is kept to reach the start window's list after save and delete; state_ is the shared
// state of the start window, whose record rows, list count and correction types this window reads
// and changes.
FMDaten::FMDaten(FMStart& start)
    : Window(QStringLiteral("FMDaten")),
      start_(start),
      state_(start.state())
{
    setWindowTitle(QStringLiteral("ORBISK Selvanor Datenfenster"));
    // build must run first: connect_handlers connects to the widget pointers that build creates.
    build();
    connect_handlers();
}

void FMDaten::build()
{
    auto text = [this](int max_length) {
        auto* t = new controls::TextBox(this);
        if (max_length > 0)
            t->setMaxLength(max_length);
        return t;
    };
    auto zahlfeld = [this](int decimals) {
        auto* f = new controls::GTMaskNum(this);
        f->set_decimals(decimals);
        f->setAlignment(Qt::AlignRight);
        return f;
    };
    auto anzeige = [](controls::TextBox* t) {
        t->setReadOnly(true);
        t->setFocusPolicy(Qt::NoFocus);
    };
    const QFontMetrics fm = fontMetrics();
    // Width for n digits plus 12 pixels of frame and margin: zeichen(9) fits EVNR's 8 digits with
    // a spare character.
    auto zeichen = [&](int n) { return fm.horizontalAdvance(QString(n, u'0')) + 12; };

    EVNR = text(8);
    // EVNR is also left out of the setTabOrder chain below, so Tab never lands on the record
    // number.
    EVNR->setFocusPolicy(Qt::ClickFocus);  // skipped by Tab
    EVNR->setFixedWidth(zeichen(9));
    // Max length 13 fits the longest accepted entry, a 13-digit EAN.
    ANR = text(13);
    ANR->setFixedWidth(zeichen(14));
    Suchen = new QPushButton(this);
    Suchen->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    Suchen->setToolTip(QStringLiteral("Artikelnummer suchen"));
    BEZ1 = text(30);
    BEZ2 = text(30);
    BEZ3 = text(30);
    for (auto* b : {BEZ1, BEZ2, BEZ3})
        b->setMinimumWidth(fm.horizontalAdvance(QString(30, u'M')) * 3 / 4);
    DATUM = new controls::GTMaskDate(this);
    DATUM->setFixedWidth(zeichen(11));
    PCODE = new QComboBox(this);
    PCODE->setEditable(true);
    PCODE->setInsertPolicy(QComboBox::NoInsert);
    PCODE->setMinimumWidth(zeichen(10));
    PCODE->setValidator(controls::make_latin1_validator(PCODE));  // the server stores ISO 8859-1 only
    MEVKE = zahlfeld(0);
    MEVKE1 = zahlfeld(0);
    MEVPE = zahlfeld(0);
    MEVRE = zahlfeld(2);
    for (auto* m : {MEVKE, MEVKE1, MEVPE, MEVRE})
        m->setFixedWidth(zeichen(10));
    VKE1 = text(3);
    VKE2 = text(3);
    VPE = text(3);
    VRE = text(3);
    for (auto* e : {VKE1, VKE2, VPE, VRE})
        e->setFixedWidth(fm.horizontalAdvance(QStringLiteral("WWW")) + 14);
    VKEXCL = zahlfeld(4);
    VKINCL = zahlfeld(2);
    EST = zahlfeld(4);
    for (auto* p : {VKEXCL, VKINCL, EST})
        p->setFixedWidth(zeichen(12));
    KART = text(0);
    KART->setToolTip(QStringLiteral("Letzte Korr.Art mit Maus Doppelclick"));
    KART->setFixedWidth(zeichen(8));
    KARTS = new QScrollBar(Qt::Vertical, this);
    // Empty until Form_Activate sets the range to the number of correction types.
    KARTS->setRange(0, 0);
    KARTS->setFixedHeight(KART->sizeHint().height());
    KARTBEZ = text(0);
    GRUND = text(0);
    CHVerb = new QCheckBox(QStringLiteral(" Verbucht "), this);
    // Only the booking sets the mark.
    CHVerb->setAttribute(Qt::WA_TransparentForMouseEvents);
    CHVerb->setFocusPolicy(Qt::NoFocus);
    BUSpeich = new QPushButton(QStringLiteral("Speichern"), this);
    BULOE = new QPushButton(QStringLiteral("Löschen"), this);
    BUEND = new QPushButton(QStringLiteral("Ausstieg"), this);
    ABTNR = text(0);
    ATYP = text(0);
    for (auto* a : {ABTNR, ATYP}) {
        anzeige(a);
        a->setFixedWidth(zeichen(5));
    }
    for (auto* t : {BEZ1, BEZ2, BEZ3, GRUND, KARTBEZ, VKE1, VKE2, VPE, VRE, KART})
        ohne_trennzeichen(t);
    nur_ziffern(EVNR);
    nur_ziffern(ANR);
    // ANR and KART are watched for double-clicks by eventFilter: ANR opens the article search,
    // KART fills in the last saved correction type.
    ANR->installEventFilter(this);
    KART->installEventFilter(this);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    auto label = [this](const QString& caption, QWidget* buddy) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(buddy);
        return l;
    };
    auto zeile = [this](std::initializer_list<QWidget*> widgets, bool stretch = true) {
        auto* h = new QHBoxLayout;
        h->setSpacing(6);
        for (QWidget* w : widgets)
            h->addWidget(w);
        if (stretch)
            h->addStretch(1);
        return h;
    };
    int r = 0;
    grid->addWidget(label(QStringLiteral("Selvan.-Nr.:"), EVNR), r, 0);
    grid->addLayout(zeile({EVNR, label(QStringLiteral("Datum:"), DATUM), DATUM, CHVerb}), r++, 1);
    grid->addWidget(label(QStringLiteral("Art.Nr.:"), ANR), r, 0);
    grid->addLayout(zeile({ANR, Suchen, label(QStringLiteral("Atyp:"), ATYP), ATYP,
                           label(QStringLiteral("Abt.Nr.:"), ABTNR), ABTNR}),
                    r++, 1);
    for (auto* b : {BEZ1, BEZ2, BEZ3})
        grid->addWidget(b, r++, 1);
    grid->addWidget(label(QStringLiteral("Pcode:"), PCODE), r, 0);
    grid->addLayout(zeile({PCODE}), r++, 1);
    grid->addWidget(label(QStringLiteral("Abg.Menge.:"), MEVKE), r, 0);
    grid->addLayout(zeile({MEVKE, VKE1, new QLabel(QStringLiteral("="), this), MEVKE1, VKE2,
                           new QLabel(QStringLiteral("+"), this), MEVPE, VPE, new QLabel(QStringLiteral("="), this),
                           MEVRE, VRE}),
                    r++, 1);
    grid->addWidget(label(QStringLiteral("Vk.-Excl.:"), VKEXCL), r, 0);
    grid->addLayout(zeile({VKEXCL, label(QStringLiteral("Vk.-Incl.:"), VKINCL), VKINCL,
                           label(QStringLiteral("EK-Netto:"), EST), EST}),
                    r++, 1);
    grid->addWidget(label(QStringLiteral("Korr.Art:"), KART), r, 0);
    auto* kart = zeile({KART, KARTS}, false);
    kart->addWidget(KARTBEZ, 1);
    grid->addLayout(kart, r++, 1);
    grid->addWidget(label(QStringLiteral("Grund:"), GRUND), r, 0);
    grid->addWidget(GRUND, r++, 1);
    // Column 1 takes all extra width, so the caption column stays as narrow as its longest label.
    grid->setColumnStretch(1, 1);

    auto* knoepfe = controls::button_row({BUSpeich, BULOE}, {BUEND});

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addSpacing(6);
    outer->addLayout(knoepfe);

    setTabOrder(ANR, Suchen);
    setTabOrder(Suchen, BEZ1);
    setTabOrder(BEZ1, BEZ2);
    setTabOrder(BEZ2, BEZ3);
    setTabOrder(BEZ3, DATUM);
    setTabOrder(DATUM, PCODE);
    setTabOrder(PCODE, MEVKE);
    setTabOrder(MEVKE, VKE1);
    setTabOrder(VKE1, MEVKE1);
    setTabOrder(MEVKE1, VKE2);
    setTabOrder(VKE2, MEVPE);
    setTabOrder(MEVPE, VPE);
    setTabOrder(VPE, MEVRE);
    setTabOrder(MEVRE, VRE);
    setTabOrder(VRE, VKEXCL);
    setTabOrder(VKEXCL, VKINCL);
    setTabOrder(VKINCL, EST);
    setTabOrder(EST, KART);
    setTabOrder(KART, KARTS);
    setTabOrder(KARTS, KARTBEZ);
    setTabOrder(KARTBEZ, GRUND);
    setTabOrder(GRUND, BUSpeich);
    setTabOrder(BUSpeich, BULOE);
    setTabOrder(BULOE, BUEND);
    // Sizes the window to its layout once; later changes of widget content do not resize it.
    adjustSize();
}

void FMDaten::connect_handlers()
{
    using controls::TextBox;
    connect(EVNR, &TextBox::GotFocus, this, &FMDaten::EVNR_GotFocus);
    connect(EVNR, &TextBox::LostFocus, this, &FMDaten::EVNR_LostFocus);
    connect(ANR, &TextBox::GotFocus, this, &FMDaten::ANR_GotFocus);
    connect(ANR, &TextBox::LostFocus, this, &FMDaten::ANR_LostFocus);
    connect(Suchen, &QPushButton::clicked, this, &FMDaten::Suchen_Click);
    connect(DATUM, &TextBox::LostFocus, this, &FMDaten::DATUM_LostFocus);
    // PCODE and KARTS are no TextBox and send no focus signals of their own; FocusEvents supplies
    // LostFocus for them.
    pcode_focus_ = new controls::FocusEvents(PCODE);
    connect(pcode_focus_, &controls::FocusEvents::LostFocus, this, &FMDaten::PCODE_LostFocus);
    connect(VKEXCL, &TextBox::GotFocus, this, &FMDaten::VKEXCL_GotFocus);
    connect(VKEXCL, &TextBox::LostFocus, this, &FMDaten::VKEXCL_LostFocus);
    connect(VKINCL, &TextBox::GotFocus, this, &FMDaten::VKINCL_GotFocus);
    connect(VKINCL, &TextBox::LostFocus, this, &FMDaten::VKINCL_LostFocus);
    connect(KART, &TextBox::LostFocus, this, &FMDaten::KART_LostFocus);
    connect(KARTS, &QScrollBar::valueChanged, this, &FMDaten::KARTS_Change);
    karts_focus_ = new controls::FocusEvents(KARTS);
    connect(karts_focus_, &controls::FocusEvents::LostFocus, this, &FMDaten::KARTS_LostFocus);
    connect(BUSpeich, &QPushButton::clicked, this, &FMDaten::BUSpeich_Click);
    connect(BULOE, &QPushButton::clicked, this, &FMDaten::BULOE_Click);
    connect(BUEND, &QPushButton::clicked, this, &FMDaten::BUEND_Click);
    // Each quantity field carries its MengenFeld so mengen_geaendert knows which value was typed
    // and keeps it while recomputing the other three.
    const std::pair<controls::GTMaskNum*, MengenFeld> mengen[] = {
        {MEVKE, MengenFeld::mevke}, {MEVKE1, MengenFeld::mevke1}, {MEVPE, MengenFeld::mevpe}, {MEVRE, MengenFeld::mevre}};
    for (const auto& [feld, art] : mengen) {
        // art is captured by value: the structured binding cannot be captured directly and must
        // outlive the loop.
        connect(feld, &TextBox::Change, this, [this, art = art] { mengen_geaendert(art); });
        // Selects the whole text on focus, so typing replaces the quantity instead of appending to
        // it.
        connect(feld, &TextBox::GotFocus, this, [feld = feld] { cacheapi::text_markieren(feld, true); });
    }
}

bool FMDaten::eventFilter(QObject* watched, QEvent* event)
{
    // Only double-clicks on the two watched boxes are consumed (true); every other event goes on
    // to the base class.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == ANR) {
            Suchen_Click();
            return true;
        }
        if (watched == KART) {
            KART_DblClick();
            return true;
        }
    }
    return Window::eventFilter(watched, event);
}

// ---- opening -------------------------------------------------------------------------------

void FMDaten::Form_Load()
{
    // Users with bergrp below 8 cannot delete; a non-numeric bergrp reads as 0 and also disables
    // the button.
    if (login().bergrp.toInt() < 8)
        BULOE->setEnabled(false);
}

void FMDaten::Form_Activate()
{
    // A booked record (CHVerb set) cannot be saved again, whichever way the window was filled.
    BUSpeich->setEnabled(!CHVerb->isChecked());
    // anr_fokus is a one-time request in the shared state: it is cleared here so later activations
    // leave focus where it is.
    if (state_.anr_fokus) {
        ANR->setFocus();
        state_.anr_fokus = false;
    }
    // Position 0 means "no correction type", positions 1..count are list entries, so the range has
    // count+1 steps.
    KARTS->setRange(0, state_.korrart_anz());
    // Resetting to 0 first makes the final setValue raise valueChanged even when p equals the old
    // position, so KARTS_Change rewrites KART and KARTBEZ from the list entry.
    KARTS->setValue(0);
    int p = 0;
    // The last match wins; p stays 0 when KART is empty or unknown. Example: three types, KART
    // holds the second code: p is 2.
    for (int i = 0; i < state_.korrart_anz(); ++i)
        if (state_.korrart_liste[i].code == KART->text())
            p = i + 1;
    KARTS->setValue(p);
}

void FMDaten::felder_freigeben(bool frei, bool dezimal)
{
    for (QWidget* w : std::initializer_list<QWidget*>{BEZ1, BEZ2, BEZ3, VKE1, VKE2, VRE, VPE, VKINCL, VKEXCL, EST})
        w->setEnabled(frei);
    // The caller's lock is saved and restored, so a caller that already holds mengen_sperre keeps
    // it.
    const bool sperre = mengen_sperre;
    mengen_sperre = true;  // showing other decimals changes no quantity
    for (auto* m : {MEVKE, MEVKE1, MEVPE})
        m->set_decimals(dezimal ? 2 : 0);
    // MEVRE always shows 2 decimals; the other three show 2 only for articles whose type allows
    // decimal quantities, else whole numbers.
    MEVRE->set_decimals(2);
    mengen_sperre = sperre;
    platform::do_events();
}

void FMDaten::satz_anzeigen(const QString& s)
{
    // Conversion factors and VAT rate come from the record itself, so quantities and prices
    // convert as they were stored, without a new article lookup.
    faktor_vpe = zahl(feld(s, 18));
    faktor_re = zahl(feld(s, 19));
    mwst_satz = zahl(feld(s, 23));
    felder_frei = feld(s, 24) != QLatin1String("J");
    dezimal_jn = feld(s, 25) == QLatin1String("J");
    // Enables fields and sets decimals before the quantities are shown, so MEVKE displays with the
    // record's decimal setting.
    felder_freigeben(felder_frei, dezimal_jn);

    ANR->setText(feld(s, 1));
    DATUM->set_date_value(datum_aus_zahl(feld(s, 3)));
    BEZ1->setText(feld(s, 5));
    BEZ2->setText(feld(s, 6));
    BEZ3->setText(feld(s, 7));
    // The recomputation runs whatever MEVKE showed before: a text that does not change raises no
    // change, and the other three would keep the last record's values.
    mengen_sperre = true;
    // The value is set under the lock, then mengen_geaendert runs once by hand to derive MEVKE1,
    // MEVPE and MEVRE from it.
    MEVKE->set_value(zahl(feld(s, 2)));
    mengen_sperre = false;
    mengen_geaendert(MengenFeld::mevke);
    const double netto = zahl(feld(s, 11));
    VKEXCL->set_value(netto);
    // Gross price from the stored net price. Example: net 10, VAT 19: (19+100)*10/100 = 11.9.
    VKINCL->set_value(runden((mwst_satz + 100) * netto / 100, 1));
    ATYP->setText(feld(s, 16));
    ABTNR->setText(feld(s, 17));
    CHVerb->setChecked(feld(s, 4) == QLatin1String("1"));
    PCODE->setEditText(feld(s, 14));
    GRUND->setText(feld(s, 8));
    EST->set_value(zahl(feld(s, 12)));
    const QString teil1 = feld(s, 9), teil2 = feld(s, 10);
    // Both parts empty gives an empty KART, otherwise "part1/part2", e.g. "A" and "" give "A/";
    // speicher_satz splits this text again at the first slash.
    KART->setText(teil1.isEmpty() && teil2.isEmpty() ? QString() : teil1 + u'/' + teil2);
    KARTBEZ->clear();
    // KARTBEZ is filled from the shared list only on an exact code match; an unknown code leaves
    // it empty.
    for (const KorrartEintrag& k : state_.korrart_liste)
        if (k.code == KART->text()) {
            KARTBEZ->setText(k.text);
            break;
        }
    VKE1->setText(feld(s, 13));
    // Both sales-unit boxes show the same unit, field 13 of the record.
    VKE2->setText(feld(s, 13));
    VPE->setText(feld(s, 21));
    VRE->setText(feld(s, 22));
    // A booked record is not saved again.
    BUSpeich->setEnabled(!CHVerb->isChecked());
}

void FMDaten::neuer_satz()
{
    // "neu" is the marker BUSpeich_Click and BULOE_Click test to tell a new record from a stored
    // one.
    EVNR->setText(QStringLiteral("neu"));
    DATUM->set_date_value(platform::today());
    BULOE->setVisible(true);
    BUSpeich->setVisible(true);
    ANR->clear();
    ATYP->clear();
    ABTNR->clear();
    // A new record starts with the logged-in user's personal code.
    PCODE->setEditText(login().personalcode);
    BEZ1->clear();
    BEZ2->clear();
    BEZ3->clear();
    // Zeroing all four quantities under the lock keeps each set_value from recomputing the others
    // from stale factors.
    mengen_sperre = true;
    for (auto* m : {MEVKE, MEVKE1, MEVPE, MEVRE})
        m->set_value(0);
    mengen_sperre = false;
    for (auto* e : {VKE1, VKE2, VPE, VRE})
        e->clear();
    VKEXCL->set_value(0);
    VKINCL->set_value(0);
    GRUND->clear();
    KART->clear();
    KARTBEZ->clear();
    EST->set_value(0);
    CHVerb->setChecked(false);
}

// ---- record number -------------------------------------------------------------------------

void FMDaten::EVNR_GotFocus() { evnr_alt = EVNR->text(); }

void FMDaten::EVNR_LostFocus()
{
    // The trimmed text is written back, so the comparison below and later saves see the same text.
    const QString x = EVNR->text().trimmed();
    EVNR->setText(x);
    // Nothing happens when the number was cleared or did not change since focus came in, so
    // tabbing through does not reload and overwrite edits.
    if (x.isEmpty() || x == evnr_alt)
        return;
    QString antwort;
    // Only a text ist_satznummer accepts is sent; any other text leaves the answer empty and takes
    // the "not stored" path below.
    if (ist_satznummer(x)) {
        bool fehler = false;
        antwort = dbcall(QStringLiteral("D GET1^QXUSLVA(") + x + u')', fehler);
    }
    // An answer whose first field is empty means no record under this number; focus goes back to
    // EVNR and the window keeps its contents.
    if (feld(antwort, 1).isEmpty()) {
        msg_box(QStringLiteral("Selvanor nicht gespeichert"), MsgButtons::ok, MsgIcon::none,
                QStringLiteral("Hinweis"), this);
        EVNR->setFocus();
        return;
    }
    satz_anzeigen(antwort);
}

// ---- date ----------------------------------------------------------------------------------

bool FMDaten::datum_lesbar() { return client::date_readable(*DATUM, QStringLiteral("Hinweis"), this); }

void FMDaten::DATUM_LostFocus() { datum_lesbar(); }

// ---- article -------------------------------------------------------------------------------

void FMDaten::ANR_GotFocus() { anr_alt = ANR->text(); }

void FMDaten::ANR_LostFocus() { artikel_lesen(); }

bool FMDaten::artikel_lesen()
{
    QString x = ANR->text().trimmed();
    const qsizetype n = x.size();
    // Up to 6 characters are taken as an article number; longer entries must be an 8- or 13-digit
    // EAN. Example: 7 or 10 digits are refused here.
    if (n > 6 && n != 8 && n != 13) {
        msg_box(QStringLiteral("Art.-Nr/EAN kann nur 6,8 oder 13-stellig sein"), MsgButtons::ok, MsgIcon::none,
                programm_titel, this);
        ANR->setFocus();
        return false;
    }
    QString ean;
    if (n > 6) {
        ean = x;
        if (ean.startsWith(QLatin1String("20"))) {
            // Example: "2012345600007" gives the article number "123456", characters 3 to 8.
            x = ean.mid(2, 6);  // in-store EANs carry the article number
        } else {
            bool fehler = false;
            // Other EANs are looked up in one index and, when not found there, in a second; the
            // answer is the article number.
            QString a = dbcall(QStringLiteral("S P0=$G(^AM(FIRMA,4,") + literal(ean) + u')' + u')' + msm, fehler);
            if (a.isEmpty())
                a = dbcall(QStringLiteral("S P0=$G(^AM(FIRMA,2,") + literal(ean) + u')' + u')' + msm, fehler);
            if (a.isEmpty()) {
                msg_box(QStringLiteral("EAN nicht gefunden"), MsgButtons::ok, MsgIcon::none, QStringLiteral("Fehler"),
                        this);
                ANR->setFocus();
                return false;
            }
            x = a;
        }
    }
    // Leading zeros go and non-numbers become "0": "000123" is "123". The normalised text is
    // written back into ANR.
    x = zahl_text(x);
    ANR->setText(x);
    // "0" means no usable entry; it returns false without a message, and BUSpeich_Click then
    // reports "Kein Artikel erfasst".
    if (x == QLatin1String("0"))
        return false;

    bool fehler = false;
    const QString teil1 =
        dbcall(QStringLiteral("S P0=$$ASCIANSI^%UML($G(^AA(FIRMA,") + x + QStringLiteral(",1)))") + msm, fehler);
    const QString teil2 =
        dbcall(QStringLiteral("S P0=$$ASCIANSI^%UML($G(^AA(FIRMA,") + x + QStringLiteral(",2)))") + msm, fehler);
    // An empty first part means the server has no such article; the second part is not checked.
    if (teil1.isEmpty()) {
        msg_box(QStringLiteral("Artikel nicht gespeichert"), MsgButtons::ok, MsgIcon::none, QStringLiteral("Hinweis"),
                this);
        ANR->setFocus();
        return false;
    }
    // anr_alt is normalised the same way, so "0123" typed over "123" counts as the same article
    // and user edits in the other fields stay.
    if (x == zahl_text(anr_alt))
        return true;  // the same article: the fields stay as they are

    ATYP->setText(feld(teil1, 5));
    QString typ;
    if (!ATYP->text().isEmpty())
        typ = dbcall(QStringLiteral("S P0=^PA(FIRMA,35,") + literal(ATYP->text()) + u')' + msm, fehler);
    // Without a type code, typ stays empty: fields are then enabled and quantities have no
    // decimals.
    felder_frei = feld(typ, 15) != QLatin1String("J");
    dezimal_jn = feld(typ, 9) == QLatin1String("J");
    felder_freigeben(felder_frei, dezimal_jn);

    BEZ1->setText(feld(teil1, 7));
    BEZ2->setText(feld(teil1, 8));
    BEZ3->setText(feld(teil1, 9));
    ABTNR->setText(feld(teil2, 9));
    VKE1->setText(feld(teil1, 11));
    VKE2->setText(feld(teil1, 11));
    VRE->setText(feld(teil1, 12));
    VPE->setText(feld(teil1, 10));
    // Factors for converting between sales units, packs and accounting units; mengen_geaendert
    // hands them to umrechnen.
    faktor_vpe = zahl(feld(teil1, 13));
    faktor_re = zahl(feld(teil1, 14));

    // Without a tax code there is no VAT entry to read: 0 %.
    const QString steuer = feld(teil2, 10);
    mwst_satz = cacheapi::is_digits(steuer)
                    ? zahl(dbcall(QStringLiteral("S P0=$P(^BP(FIRMA,5,") + steuer + QStringLiteral("),%,1)") + msm,
                                  fehler))
                    : 0;

    const QString firma = login().firma;
    // Prices are read only when the firm code is all digits; otherwise the price fields keep their
    // values. ean is empty unless an EAN was typed.
    if (cacheapi::is_digits(firma)) {
        const QString preise = dbcall(QStringLiteral("S P0=$$VKPR^QXUSLVA(") + firma + u',' + x + u',' + literal(ean)
                                          + u')' + msm,
                                      fehler);
        VKEXCL->set_value(zahl(feld(preise, 1)));
        VKINCL->set_value(zahl(feld(preise, 2)));
        EST->set_value(runden(zahl(feld(preise, 3)), 4));
    }
    return true;
}

void FMDaten::Suchen_Click()
{
    // Taking the current text as the old one makes artikel_lesen treat only a different article
    // from the search as a change.
    anr_alt = ANR->text();
    const QString nr = OrbiskSu::qx_ar_su();
    // An empty result (search cancelled) leaves the article fields untouched.
    if (!nr.isEmpty()) {
        ANR->setText(nr);
        artikel_lesen();
    }
    ANR->setFocus();
}

// ---- personnel code, prices, correction type -----------------------------------------------

void FMDaten::PCODE_LostFocus()
{
    const QString code = PCODE->currentText().trimmed();
    // Only positive numbers are looked up; names or other texts in the combo stay as typed.
    // Example: "0042" is looked up as 42.
    if (!ist_satznummer(code) || code.toLongLong() <= 0)
        return;
    bool fehler = false;
    const QString antwort = dbcall(QStringLiteral("S P0=$P($G(^PA(FIRMA,101,") + QString::number(code.toLongLong())
                                       + QStringLiteral(")),%,1)") + msm,
                                   fehler);
    if (antwort.isEmpty()) {
        msg_box(QStringLiteral("Personalnummer nicht gespeichert"), MsgButtons::ok, MsgIcon::information,
                QStringLiteral("Information"), this);
        PCODE->setFocus();
        return;
    }
    // The number typed is replaced by the first piece of the server's answer.
    PCODE->setEditText(antwort);
}

void FMDaten::VKEXCL_GotFocus() { vkexcl_alt = VKEXCL->text(); }
void FMDaten::VKINCL_GotFocus() { vkincl_alt = VKINCL->text(); }

void FMDaten::VKEXCL_LostFocus()
{
    // Unchanged text means no recomputation, so tabbing through keeps both prices as they were.
    if (VKEXCL->text() == vkexcl_alt)
        return;
    // Example: 10.00 net with 19 % VAT: (19+100)*10/100 = 11.90 gross.
    VKINCL->set_value(runden((mwst_satz + 100) * VKEXCL->value() / 100, 2));
    ek_preis_lesen();
}

void FMDaten::VKINCL_LostFocus()
{
    if (VKINCL->text() == vkincl_alt)
        return;
    // Reverse of the net-to-gross step. Example: 11.90/(19+100)*100 = 10.0000 net; VKEXCL keeps 4
    // decimals.
    VKEXCL->set_value(runden(VKINCL->value() / (mwst_satz + 100) * 100, 4));
    ek_preis_lesen();
}

void FMDaten::ek_preis_lesen()
{
    const QString anr = ANR->text();
    if (!ist_satznummer(anr))
        return;
    bool fehler = false;
    // The purchase price is derived on the server from the article and the current net price.
    const QString ek = dbcall(QStringLiteral("S P0=$$EST^QXUSLVA(FIRMA,") + anr + u',' + zahl_server(VKEXCL->value())
                                  + u')' + msm,
                              fehler);
    // On a failed call EST keeps its previous value.
    if (!fehler)
        EST->set_value(runden(zahl(ek), 4));
}

QString FMDaten::korrart_text()
{
    for (int i = 0; i < state_.korrart_anz(); ++i)
        if (state_.korrart_liste[i].code == KART->text()) {
            // The maximum is raised to the list size first, so setValue is not clipped when
            // Form_Activate has not yet set the range.
            KARTS->setMaximum(std::max(KARTS->maximum(), state_.korrart_anz()));
            // The 1-based position raises KARTS_Change, which writes the same code and its text
            // back into KART and KARTBEZ.
            KARTS->setValue(i + 1);
            return state_.korrart_liste[i].text;
        }
    return {};
}

void FMDaten::KART_LostFocus()
{
    if (KART->text().isEmpty()) {
        KARTBEZ->clear();
        return;
    }
    // korrart_text also moves KARTS to the found entry.
    const QString t = korrart_text();
    if (t.isEmpty()) {
        msg_box(QStringLiteral("Korrekturart nicht gespeichert"), MsgButtons::ok, MsgIcon::information,
                QStringLiteral("Information"), this);
        KART->setFocus();
        return;
    }
    KARTBEZ->setText(t);
    // The reason defaults to the correction type's text but never overwrites a reason already
    // typed; the same rule holds in KART_DblClick and KARTS_LostFocus.
    if (GRUND->text().isEmpty())
        GRUND->setText(KARTBEZ->text());
}

void FMDaten::KART_DblClick()
{
    // Empty until the first save with a correction type in this session.
    if (letzte_korrart.isEmpty())
        return;
    // Fields 1 and 2 of the code-and-text pair that BUSpeich_Click joins with the grave accent.
    KART->setText(feld(letzte_korrart, 1));
    KARTBEZ->setText(feld(letzte_korrart, 2));
    if (GRUND->text().isEmpty())
        GRUND->setText(KARTBEZ->text());
}

void FMDaten::KARTS_Change()
{
    const int p = KARTS->value();
    // Position 0, the first step, means "no type" and leaves KART as it is; 1..count map to list
    // index p-1.
    if (p > 0 && p <= state_.korrart_anz()) {
        KART->setText(state_.korrart_liste[p - 1].code);
        KARTBEZ->setText(state_.korrart_liste[p - 1].text);
    }
}

void FMDaten::KARTS_LostFocus()
{
    if (GRUND->text().isEmpty())
        GRUND->setText(KARTBEZ->text());
}

// ---- quantities ----------------------------------------------------------------------------

void FMDaten::mengen_geaendert(MengenFeld geaendert)
{
    // set_value on a quantity raises its Change signal, which calls back here; the lock keeps
    // those calls from recomputing again.
    if (mengen_sperre)
        return;
    mengen_sperre = true;
    // All four current values go to umrechnen together with the changed field, so the typed value
    // is the base of the conversion.
    const Mengen m = umrechnen({MEVKE->value(), MEVKE1->value(), MEVPE->value(), MEVRE->value()}, geaendert,
                               faktor_vpe, faktor_re, dezimal_jn);
    switch (geaendert) {
    case MengenFeld::mevke:
        MEVRE->set_value(m.mevre);
        MEVKE1->set_value(m.mevke1);
        MEVPE->set_value(m.mevpe);
        break;
    case MengenFeld::mevke1:
        MEVKE->set_value(m.mevke);
        // The remainder rewrites itself only when its value changes ("15" with 12 per pack is 3):
        // "1", "1," and "1,5" stay as typed, the cursor where it was; leaving it formats it.
        if (MEVKE1->value() != m.mevke1)
            MEVKE1->set_value(m.mevke1);
        MEVPE->set_value(m.mevpe);
        MEVRE->set_value(m.mevre);
        break;
    case MengenFeld::mevpe:
        MEVKE->set_value(m.mevke);
        MEVKE1->set_value(m.mevke1);
        MEVRE->set_value(m.mevre);
        break;
    case MengenFeld::mevre:
        MEVKE->set_value(m.mevke);
        MEVKE1->set_value(m.mevke1);
        MEVPE->set_value(m.mevpe);
        break;
    }
    mengen_sperre = false;
}

// ---- save, delete, leave -------------------------------------------------------------------

QString FMDaten::speicher_satz() const
{
    const QString kart = KART->text();
    // KART is split at its first slash: "A/B/C" sends "A" and "B"; without a slash the whole text
    // is part one and part two is empty.
    const qsizetype strich = kart.indexOf(u'/');
    const QString teil1 = strich < 0 ? kart : kart.left(strich);
    const QString teil2 = strich < 0 ? QString() : feld(kart.mid(strich + 1), 1, u'/');
    // The field order is the record layout the server expects; VKINCL is not sent, only the net
    // price and the purchase price.
    const QStringList felder{
        ANR->text(),
        zahl_server(MEVKE->value()),
        cacheapi::datum_zahl(DATUM->date_value()),
        CHVerb->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
        BEZ1->text(),
        BEZ2->text(),
        BEZ3->text(),
        GRUND->text(),
        teil1,
        teil2,
        zahl_server(VKEXCL->value()),
        zahl_server(EST->value()),
        VKE1->text(),
        PCODE->currentText(),
    };
    QStringList sauber;
    for (const QString& f : felder)
        sauber.append(feldtext(f));
    // Joined with the grave accent, which feldtext has removed from every field.
    return sauber.join(QChar(96));
}

int FMDaten::geladene_zeile(const QString& nr) const
{
    // Cached rows are 1-based up to liste_anz; 0 means the record is not among the loaded rows.
    for (int p = 1; p <= state_.liste_anz; ++p)
        if (state_.liste_zeilen[p].feld(1) == nr)
            return p;
    return 0;
}

void FMDaten::position_merken()
{
    // Saved on close so the next opening can place the window where it was left.
    state_.daten_links = x();
    state_.daten_oben = y();
}

void FMDaten::BUSpeich_Click()
{
    // A typed correction type must exist in the list; an empty one is allowed.
    if (!KART->text().isEmpty() && korrart_text().isEmpty()) {
        msg_box(QStringLiteral("Korrekturart nicht gespeichert"), MsgButtons::ok, MsgIcon::information,
                QStringLiteral("Information"), this);
        return;
    }
    const QString evnr = EVNR->text();
    const bool neu = evnr == QLatin1String("neu");
    // Anything other than "neu" or a valid record number means no record is selected.
    if (!neu && !ist_satznummer(evnr)) {
        msg_box(QStringLiteral("Kein Selvanor selektiert"), MsgButtons::ok, MsgIcon::none, programm_titel, this);
        return;
    }
    if (ANR->text().isEmpty()) {
        msg_box(QStringLiteral("Kein Artikel erfasst"), MsgButtons::ok, MsgIcon::none, programm_titel, this);
        ANR->setFocus();
        return;
    }
    // A date typed but no date (31.02.26) would be stored as none.
    if (!datum_lesbar())
        return;
    // A record without an article the server knows is not stored.
    if (BEZ1->text().isEmpty() && !artikel_lesen()) {
        if (ANR->text() == QLatin1String("0")) {
            msg_box(QStringLiteral("Kein Artikel erfasst"), MsgButtons::ok, MsgIcon::none, programm_titel, this);
            ANR->setFocus();
        }
        return;
    }

    bool fehler = false;
    const QString a = dbcall(QStringLiteral("D SET1^QXUSLVA(") + literal(evnr) + u',' + literal(speicher_satz()) + u')',
                             fehler);
    // A record number in the first field of the answer is the success sign.
    if (!ist_satznummer(feld(a, 1))) {
        // Refused (a booked or deleted record) or failed: the window stays with what was typed.
        if (!fehler)
            msg_box(QStringLiteral("Selvanor nicht gespeichert"), MsgButtons::ok, MsgIcon::none,
                    QStringLiteral("Hinweis"), this);
        return;
    }
    int p = 0;
    if (neu) {
        // Setting the cached count to 0 marks the rows for reloading; the new record is shown as
        // row 1.
        state_.liste_anz = 0;
        p = 1;
        EVNR->setText(feld(a, 1));
    } else {
        p = geladene_zeile(evnr);
        if (p > 0)
            state_.liste_zeilen[p] = liste_zeile(a);
    }
    if (!KART->text().isEmpty())
        letzte_korrart = KART->text() + QChar(96) + KARTBEZ->text();
    position_merken();
    hide_window();
    if (neu)
        start_.LIST->set_row_count(1);  // the list fetches its rows again from the first page
    if (p > 0)
        start_.LIST->refresh_row(p);
}

void FMDaten::BULOE_Click()
{
    const QString evnr = EVNR->text();
    if (evnr == QLatin1String("neu")) {
        msg_box(QStringLiteral("Neu oder löschen ?"), MsgButtons::ok, MsgIcon::none, QStringLiteral("Information"),
                this);
        return;
    }
    if (!ist_satznummer(evnr)) {
        msg_box(QStringLiteral("Kein Selvanor selektiert"), MsgButtons::ok, MsgIcon::none, programm_titel, this);
        return;
    }
    // Hidden while the delete runs, shown again on both the failure and the success path.
    BULOE->hide();
    // The row is found before the delete, while the cached rows still hold the record.
    int p = geladene_zeile(evnr);
    bool fehler = false;
    dbcall(QStringLiteral("D LOE1^QXUSLVA(") + evnr + u')', fehler);
    if (fehler) {
        // Refused by the server (the error box said why): the record and its row stay.
        BULOE->show();
        return;
    }
    controls::ctVList& list = *start_.LIST;
    if (p > 0) {
        const int alt = state_.liste_anz;
        // Rows after the deleted one move up one place. Example: 5 rows, p = 2: rows 3..5 become
        // 2..4 and the count is 4.
        for (int i = p; i < alt; ++i)
            state_.liste_zeilen[i] = state_.liste_zeilen[i + 1];
        state_.liste_anz = alt - 1;
        // The visible row count is reduced only when it matched the cached count.
        if (list.row_count() == alt)
            list.set_row_count(state_.liste_anz);
        platform::do_events();
        // Deleting the last row selects the new last row; with no row left p is 0.
        if (p > state_.liste_anz)
            p = state_.liste_anz;
        list.set_current_row(p);
        platform::do_events();
    }
    list.refresh();
    platform::do_events();
    BULOE->show();
    hide_window();
}

void FMDaten::BUEND_Click()
{
    // Leaving does not save; only the window position is kept.
    position_merken();
    hide_window();
}

}  // namespace orbisk::selvan
