#include "FMStart.h"

#include "FMDaten.h"
#include "FMDruck.h"
#include "FMVerbuch.h"

#include "DateField.h"
#include "SearchDialogParts.h"
#include "cacheapi.h"
#include "cacheapi_login.h"
#include "cacheapi_selvan.h"
#include "controls/PlainControls.h"
#include "windowpos.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbisk::selvan {

using cacheapi::dbcall;
using cacheapi::login;

namespace {

const QChar ff(255);
constexpr int seite = 10;  // records per server call

struct Spalte {
    const char* heading;
    int width;  // the list's own unit (ColumnFit.h)
};
constexpr Spalte spalten[] = {{"Nr.", 60}, {"Datum", 55}, {"Art.Nr", 50}, {"Bezeichnung", 180}, {"Menge", 40},
                              {"VKE", 30}, {"Grund", 110}, {"Kart", 50}, {"Lk-Nr.", 40}};

QString literal(const QString& text) { return u'"' + cacheapi::quote_doppeln(text) + u'"'; }

}  // namespace

FMStart::FMStart(SelvanState& state)
    : Window(QStringLiteral("FMStart")),
      LIST(new controls::ctVList(this)),
      SPCODE(new QComboBox(this)),
      SDATUM(new controls::GTMaskDate(this)),
      CHErf(new QCheckBox(QStringLiteral("nur Erfaßte anzeigen"), this)),
      Command1(new QPushButton(QStringLiteral("Aktualisieren"), this)),
      BUNEU(new QPushButton(QStringLiteral("Neu"), this)),
      BUDRU(new QPushButton(QStringLiteral("Drucken"), this)),
      BUVERB(new QPushButton(QStringLiteral("Verbuchen"), this)),
      BUEND(new QPushButton(QStringLiteral("Beenden"), this)),
      state_(state),
      daten_(new platform::WindowSlot<FMDaten>([this] { return new FMDaten(*this); })),
      druck_(new platform::WindowSlot<FMDruck>([this] { return new FMDruck(*this); })),
      verbuch_(new platform::WindowSlot<FMVerbuch>([this] { return new FMVerbuch(*this); }))
{
    setWindowTitle(QStringLiteral("ORBISK Selvanor"));
    SPCODE->setEditable(true);
    SPCODE->setValidator(controls::make_latin1_validator(SPCODE));  // the server stores ISO 8859-1 only
    SPCODE->setInsertPolicy(QComboBox::NoInsert);
    const QFontMetrics fm = fontMetrics();
    SPCODE->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("00000000")) + 40);
    SDATUM->setFixedWidth(fm.horizontalAdvance(QStringLiteral("00.00.0000")) + 14);

    auto* auswahl = new QHBoxLayout;
    auswahl->setSpacing(8);
    auto* personal = new QLabel(QStringLiteral("Personal:"), this);
    personal->setBuddy(SPCODE);
    auto* datum = new QLabel(QStringLiteral("ab Datum:"), this);
    datum->setBuddy(SDATUM);
    auswahl->addWidget(personal);
    auswahl->addWidget(SPCODE);
    auswahl->addSpacing(12);
    auswahl->addWidget(datum);
    auswahl->addWidget(SDATUM);
    auswahl->addSpacing(12);
    auswahl->addWidget(CHErf);
    auswahl->addStretch(1);
    auswahl->addWidget(Command1);

    auto* knoepfe = controls::button_row({BUNEU, BUDRU, BUVERB}, {BUEND});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(auswahl);
    layout->addWidget(LIST, 1);
    layout->addLayout(knoepfe);

    // The list converts the widths for its font; the widest column takes what the window has beyond them.
    LIST->set_column_count(int(std::size(spalten)));
    for (int c = 1; c <= int(std::size(spalten)); ++c)
        LIST->set_column(c, QString::fromUtf8(spalten[c - 1].heading), spalten[c - 1].width);
    resize(LIST->sizeHint().width() + 40, 560);

    connect(LIST, &controls::ctVList::GetData, this, &FMStart::LIST_GetData);
    connect(LIST, &controls::ctVList::Click, this, &FMStart::LIST_Click);
    connect(LIST, &controls::ctVList::KeyPress, this, &FMStart::LIST_KeyPress);
    connect(BUNEU, &QPushButton::clicked, this, &FMStart::BUNEU_Click);
    connect(BUDRU, &QPushButton::clicked, this, &FMStart::BUDRU_Click);
    connect(BUVERB, &QPushButton::clicked, this, &FMStart::BUVERB_Click);
    connect(BUEND, &QPushButton::clicked, this, &FMStart::BUEND_Click);
    connect(CHErf, &QCheckBox::clicked, this, &FMStart::CHErf_Click);
    connect(Command1, &QPushButton::clicked, this, &FMStart::Command1_Click);
}

FMStart::~FMStart()
{
    delete verbuch_;
    delete druck_;
    delete daten_;
}

FMDaten& FMStart::daten() { return daten_->get(); }
FMDruck& FMStart::druck() { return druck_->get(); }
FMVerbuch& FMStart::verbuch() { return verbuch_->get(); }

// ---- start-up ------------------------------------------------------------------------------

void FMStart::Form_Load()
{
    if (!state_.daten_links) {
        state_.daten_links = x() + 2000 / client::twips_per_pixel;
        state_.daten_oben = y() + 2000 / client::twips_per_pixel;
    }
    if (!anmelden())
        return;
    if (login().bergrp.toInt() < 8)
        BUVERB->setEnabled(false);
    const cacheapi::LoginDaten& l = login();
    setWindowTitle(QStringLiteral("ORBISK Selvanorserfassung              Firma: ") + l.firma
                   + QStringLiteral("     Filiale: ") + l.filiale + QStringLiteral("     Benutzer: ") + l.user_daten[0]);
    korrarten_laden();
    personalcodes_laden();
    LIST->set_row_count(1);
    platform::do_events();
}

bool FMStart::anmelden()
{
    cacheapi::Client& c = cacheapi::client();
    c.verbindung.cmdline = state_.command_line;
    for (;;) {
        c.login.login_manuell = true;
        state_.liste_anz = 0;
        if (cacheapi::user_anmeld())
            return true;
        if (c.ending)
            return false;
        // Start fields that failed once fail the same way again: the login dialog from now on.
        c.verbindung.cmdline.clear();
    }
}

void FMStart::korrarten_laden()
{
    std::vector<QString> elemente;
    bool fehler = false;
    const int n = std::min(cacheapi::dbcalld(QStringLiteral("d GETKART^QXUSLVA"), ff, elemente, fehler), korrart_max);
    state_.korrart_liste.clear();
    for (int i = 0; i < n; ++i)
        state_.korrart_liste.push_back({feld(elemente[i], 1), feld(elemente[i], 2)});
}

void FMStart::personalcodes_laden()
{
    std::vector<QString> elemente;
    bool fehler = false;
    const int n = cacheapi::dbcalld(QStringLiteral("D GETPCODE^QXUSLVA"), ff, elemente, fehler);
    SPCODE->addItem(QString());
    FMDaten& d = daten();
    FMDruck& dr = druck();
    dr.SPCODE->addItem(QString());
    for (int i = 0; i < n; ++i) {
        SPCODE->addItem(feld(elemente[i], 1));
        d.PCODE->addItem(feld(elemente[i], 1));
        dr.SPCODE->addItem(feld(elemente[i], 1));
    }
}

void FMStart::Form_Activate() { LIST->setFocus(); }

void FMStart::Form_Unload(bool& cancel)
{
    (void)cancel;
    cacheapi::cache_disconnect();
    platform::end_process(0);
}

// ---- the list ------------------------------------------------------------------------------

void FMStart::liste_laden()
{
    bool fehler = false;
    QString antwort;
    if (state_.liste_anz != 0) {
        const int generation = generation_;
        antwort = dbcall(QStringLiteral("D GET1N^QXUSLVA"), fehler);
        // Window events run at the call's end: a reload clicked meanwhile has started a new list,
        // and this page of the old selection belongs to none.
        if (generation != generation_)
            return;
    } else {
        const int generation = ++generation_;
        if (FMDaten* d = daten_->if_loaded())
            d->hide_window();
        const QString flag = CHErf->isChecked() ? QStringLiteral("0") : QString();
        const QString von = SDATUM->text().isEmpty() ? QString() : cacheapi::datum_zahl(SDATUM->date_value());
        antwort = dbcall(QStringLiteral("D GET1F^QXUSLVA(") + literal(von) + u',' + literal(SPCODE->currentText())
                             + u',' + literal(flag) + u')',
                         fehler);
        if (generation != generation_)
            return;
    }
    // The rows share the answer's text: its lines are not copied out of it.
    bool ende = false;
    qsizetype von = 0;
    for (int i = 1; i <= seite; ++i) {
        const qsizetype bis = von > antwort.size() ? von : qsizetype(antwort.indexOf(ff, von));
        const qsizetype zeilen_ende = bis < 0 ? antwort.size() : bis;
        // The table ends at liste_max rows: what lies beyond is not shown.
        if (zeilen_ende <= von || state_.liste_anz >= liste_max) {
            ende = true;
            break;
        }
        ++state_.liste_anz;
        state_.liste_zeilen[state_.liste_anz] = liste_zeile(antwort, von, zeilen_ende);
        von = zeilen_ende + 1;
    }
    liste_ende_ = ende;
    // Pages loaded together are shown once, after the last of them.
    if (!seiten_laufen_)
        zeilen_zeigen();
}

void FMStart::zeilen_zeigen()
{
    if (liste_ende_) {
        LIST->set_row_count(state_.liste_anz);
        LIST->refresh();
        LIST->set_current_row(state_.liste_anz);
        LIST->refresh();
    } else {
        LIST->set_row_count(state_.liste_anz * 6 / 5);
    }
}

void FMStart::LIST_GetData(int row)
{
    // A row beyond the loaded ones is drawn empty; the pages up to it come once the list has
    // finished drawing (a server use, its error box and the attempts of a lost connection never
    // run inside a paint), and the rows are drawn again then.
    if (row > state_.liste_anz && (state_.liste_anz == 0 || !liste_ende_)) {
        von_zeile_ = von_zeile_ == 0 ? row : std::min(von_zeile_, row);
        bis_zeile_ = std::max(bis_zeile_, row);
        if (!seiten_geplant_) {
            seiten_geplant_ = true;
            QMetaObject::invokeMethod(this, &FMStart::seiten_laden, Qt::QueuedConnection);
        }
    }
    const bool geladen = row >= 1 && row <= state_.liste_anz;
    const ListeEintrag e = geladen ? state_.liste_zeilen[row] : ListeEintrag{};
    const QColor farbe = row % 2 == 0 ? QColor(Qt::white) : QColor(255, 255, 180);
    for (int c = 1; c <= int(std::size(spalten)); ++c)
        LIST->set_cell_back_color(c, farbe);
    const QDate datum = datum_aus_zahl(e.datum());
    LIST->set_cell_text(1, e.nr());
    LIST->set_cell_text(2, datum.isValid() ? datum.toString(QStringLiteral("dd.MM.yy")) : QString());
    LIST->set_cell_text(3, e.anr());
    LIST->set_cell_text(4, e.bez());
    LIST->set_cell_text(5, geladen ? QLocale().toString(e.feld(5).toDouble(), 'f', 2) : QString());
    LIST->set_cell_text(6, e.vke());
    LIST->set_cell_text(7, e.grund());
    LIST->set_cell_text(8, e.feld(8).isEmpty() && e.feld(9).isEmpty() ? QString() : e.kart1() + u'/' + e.kart2());
    LIST->set_cell_text(9, e.lknr());
    LIST->set_cell_alignment(1, 1);
    LIST->set_cell_alignment(5, 1);
}

void FMStart::seiten_laden()
{
    // Rows asked for while a page is on its way (window events run during server use) only move
    // bis_zeile_ on: the pages come in order, one loader at a time.
    if (state_.liste_anz == 0)
        liste_ende_ = false;
    // The row count grows once for the whole batch: grown page by page, the list and its scroll
    // bar would lay out and paint again in the window events at the end of every server call.
    if (bis_zeile_ > state_.liste_anz && !liste_ende_) {
        {
            seiten_laufen_ = true;
            struct Ende {
                bool& flag;
                ~Ende() { flag = false; }
            } ende{seiten_laufen_};
            while (bis_zeile_ > state_.liste_anz && !liste_ende_)
                liste_laden();
        }
        zeilen_zeigen();
    }
    // Only the rows drawn empty are asked for again: rows out of sight cost no drawing.
    const int bis = std::min(bis_zeile_, state_.liste_anz);
    for (int row = von_zeile_; row <= bis; ++row)
        LIST->refresh_row(row);
    von_zeile_ = bis_zeile_ = 0;
    seiten_geplant_ = false;
}

void FMStart::LIST_Click() { satz_oeffnen(); }

void FMStart::LIST_KeyPress(int key_ascii)
{
    if (key_ascii == 13)
        satz_oeffnen();
}

void FMStart::satz_oeffnen()
{
    const int r = LIST->current_row();
    if (r < 1 || r > state_.liste_anz)
        return;
    const QString nr = state_.liste_zeilen[r].nr();
    if (!ist_satznummer(nr))
        return;
    bool fehler = false;
    const QString antwort = dbcall(QStringLiteral("D GET1^QXUSLVA(") + nr + u')', fehler);
    if (antwort.isEmpty())
        return;
    FMDaten& d = daten();
    d.EVNR->setText(nr);
    d.satz_anzeigen(antwort);
    d.move(state_.daten_links.value_or(x()), state_.daten_oben);
    state_.anr_fokus = true;
    d.show_modal(this);
}

void FMStart::BUNEU_Click()
{
    FMDaten& d = daten();
    d.neuer_satz();
    state_.anr_fokus = true;
    d.show_modal(this);
}

void FMStart::BUDRU_Click()
{
    setEnabled(false);
    FMDruck& d = druck();
    d.BUDRU->setEnabled(true);
    d.BUAusst->setEnabled(true);
    d.show_modeless(this);
}

void FMStart::BUVERB_Click()
{
    if (login().bergrp.toInt() < 8)
        return;
    verbuch().show_modal(nullptr);
}

void FMStart::BUEND_Click() { platform::end_process(0); }

bool FMStart::datum_lesbar() { return client::date_readable(*SDATUM, QStringLiteral("Hinweis"), this); }

void FMStart::CHErf_Click()
{
    if (!datum_lesbar()) {
        CHErf->setChecked(!CHErf->isChecked());  // the tick says what the list shows
        return;
    }
    state_.liste_anz = 0;
    liste_laden();
}

void FMStart::Command1_Click()
{
    if (!datum_lesbar())
        return;
    state_.liste_anz = 0;
    liste_laden();
}

}  // namespace orbisk::selvan
