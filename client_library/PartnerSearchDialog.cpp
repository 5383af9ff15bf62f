/*
 * Builds and drives the shared supplier and customer search dialog, with art_ choosing names,
 * group source and trace texts. Form_Load sets the hit columns and fills the group filter from the
 * server. Suchen converts the search text, then hands the dialog to OrbiskSu, which fills the
 * kind's table in SuchDaten and sizes the list. The list asks treffer_GetData for each shown row
 * from that table. A double click stores the chosen number in SuchDaten and unloads the dialog,
 * ending the modal show in OrbiskSu's entry function.
 */
#include "PartnerSearchDialog.h"

#include "FMKnrsu.h"
#include "FMLnrsu.h"
#include "OrbiskSu.h"
#include "SearchDialogParts.h"
#include "cacheapi.h"
#include "cacheapi_trace.h"
#include "controls/ColumnFit.h"
#include "controls/MaskedFields.h"
#include "controls/PlainControls.h"
#include "controls/ctCombo.h"
#include "controls/ctVList.h"
#include "platform/MessageBox.h"
#include "platform/MousePointer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbisk::client {

namespace {

using cacheapi::verlauf_schreib;

// The key code of Enter as SKBEZ_KeyUp receives it.
constexpr int key_enter = 13;

// Column headings and their shares of the list's width in percent.
struct Spalte {
    const char* heading;
    int share;
};

}  // namespace

PartnerSearchDialog::PartnerSearchDialog(PartnerArt art)
    : Window(art == PartnerArt::lieferant ? QStringLiteral("FMLnrsu") : QStringLiteral("FMKnrsu")), art_(art)
{
    setWindowTitle(art == PartnerArt::lieferant ? QStringLiteral("Suche nach Lieferant")
                                                : QStringLiteral("Suche nach Kunden"));
    build_controls();
    connect(BUSuch, &QPushButton::clicked, this, &PartnerSearchDialog::BUSuch_Click);
    connect(SKBEZ, &controls::TextBox::LostFocus, this, &PartnerSearchDialog::SKBEZ_LostFocus);
    connect(SKBEZ, &controls::TextBox::KeyUp, this, &PartnerSearchDialog::SKBEZ_KeyUp);
    // The list raises GetData with a row number for each row it draws, and treffer_GetData fills
    // that row's cells.
    connect(treffer_, &controls::ctVList::GetData, this, &PartnerSearchDialog::treffer_GetData);
    connect(treffer_, &controls::ctVList::DblClick, this, &PartnerSearchDialog::treffer_DblClick);
}

QString PartnerSearchDialog::form() const
{
    return objectName();
}

void PartnerSearchDialog::build_controls()
{
    const bool lieferant = art_ == PartnerArt::lieferant;
    SKBEZ = new controls::GTMaskText(this);
    SKBEZ->setObjectName(QStringLiteral("SKBEZ"));
    SKBEZ->set_mask(QStringLiteral(">CCCCCCCCCCCCCCCCCC"));
    // The width is measured in the current font as 19 "W" characters, so it follows the font size.
    SKBEZ->setFixedWidth(SKBEZ->fontMetrics().horizontalAdvance(QString(19, u'W')));

    gruppe_ = new controls::ctCombo(this);
    gruppe_->setObjectName(lieferant ? QStringLiteral("SSKTOK") : QStringLiteral("SKGRP"));
    // The own-consumption program's collective-account box is a plain combo: "code | text".
    if (lieferant && own_consumption())
        gruppe_->set_columns({QString()}, {300});
    else
        gruppe_->set_columns({QStringLiteral("Code"), QStringLiteral("Bezeichnung")}, {60, 240});
    gruppe_->setMinimumContentsLength(26);

    BUSuch = new QPushButton(QStringLiteral("Suchen"), this);
    BUSuch->setObjectName(QStringLiteral("BUSuch"));
    controls::make_default_button(*BUSuch);

    treffer_ = new controls::ctVList(this);
    treffer_->setObjectName(lieferant ? QStringLiteral("LNRSULI") : QStringLiteral("KNRSULI"));
    hit_list_look(*treffer_);

    auto* kurz = new QLabel(QStringLiteral("Kurzbezeichnung:"), this);
    kurz->setBuddy(SKBEZ);
    auto* gruppe_label = new QLabel(lieferant ? QStringLiteral("SAKonto:") : QStringLiteral("K Gruppe:"), this);
    gruppe_label->setBuddy(gruppe_);

    auto* filter = new QHBoxLayout;
    filter->setSpacing(8);
    filter->addWidget(kurz);
    filter->addWidget(SKBEZ);
    filter->addSpacing(16);
    filter->addWidget(gruppe_label);
    filter->addWidget(gruppe_, 1);
    filter->addSpacing(16);
    filter->addWidget(BUSuch);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(10);
    outer->addLayout(filter);
    outer->addWidget(treffer_, 1);
    setTabOrder(SKBEZ, gruppe_);
    setTabOrder(gruppe_, BUSuch);
    setTabOrder(BUSuch, treffer_);
    // Wide enough at any font for the short names and names in their shares of the list.
    resize(controls::column_pixels(font(), 900), controls::column_pixels(font(), 420));
}

void PartnerSearchDialog::Form_Load()
{
    verlauf_schreib(form() + QStringLiteral(".Form_Load"), QStringLiteral("Start"), QString(), 0);
    // The shares add up to 110 and the list scales them, so Name, for example, gets 30/110 of the
    // width, about 27 %.
    const Spalte spalten[] = {
        {art_ == PartnerArt::lieferant ? "Lieferant.Nr." : "KundenNr.", 8},
        {"K Bezeichnung", 20},
        {"Name", 30},
        {"PLZ", 8},
        {"Straße", 44},
    };
    // Shares of the list's width: the list scales them to fill its width, keeping their proportions.
    treffer_->set_column_count(5);
    // Columns are numbered from 1, so entry i of the array goes to column i + 1.
    for (int i = 0; i < 5; ++i)
        treffer_->set_column_share(i + 1, QString::fromUtf8(spalten[i].heading), spalten[i].share);
    // The groups are read after the columns are set, so a failure while reading them still leaves
    // a list that is set up.
    gruppen_laden();
    verlauf_schreib(form() + QStringLiteral(".Form_Load"), QStringLiteral("Ende"), QString(), 0);
}

void PartnerSearchDialog::gruppen_laden()
{
    const bool lieferant = art_ == PartnerArt::lieferant;
    QString kontext;
    if (lieferant)
        kontext = own_consumption() ? QStringLiteral("Lieferantensuche: Lieferantenarten")
                                    : QStringLiteral("FMLnrsu.Form_Load Lieferantensuche: Lieferantenarten");
    else
        kontext = QStringLiteral("FMKnrsu.Form_Load Kundengruppen für Kundensuche");
    const QString& firma = cacheapi::login().firma;

    db::ResultSet rs;
    try {
        cacheapi::db_open();
        if (lieferant)
            gruppe_->clear_items();
        // The own-consumption program has no empty collective account: it shows the first one.
        if (!(lieferant && own_consumption()))
            gruppe_->add_item(QString());
        if (lieferant) {
            rs = cacheapi::cache_factory().ResultSet(QStringLiteral("QX.KontoSammelKontoKreis"),
                                                     QStringLiteral("SaKontoBez"));
            // Suppliers read the collective accounts of kind L for the login's company.
            rs.execute({firma, QStringLiteral("L"), QString(), QString()});
        } else {
            rs = cacheapi::cache_factory().ResultSet(QStringLiteral("QX.ParKundenGruppen"),
                                                     QStringLiteral("Gruppen"));
            rs.execute({firma, QString(), QStringLiteral("J")});
        }
        while (rs.Next()) {
            // In the own-consumption program the code is taken as read, without orbisk_text.
            const QString code = own_consumption() ? rs.GetData(1).to_string() : orbisk_text(rs.GetData(1));
            // The own-consumption supplier box joins code and text with " | ", the separator
            // kkr_suche splits the supplier filter on. Every other box separates its two columns
            // with a line break.
            gruppe_->add_item(code + (lieferant && own_consumption() ? QStringLiteral(" | ") : QStringLiteral("\n"))
                              + orbisk_text(rs.GetData(2)));
        }
        // The first account is chosen, since this box has no empty entry to start on.
        if (lieferant && own_consumption() && gruppe_->item_count() > 0)
            gruppe_->set_current_index(0);
        cacheapi::obj_close(rs);
        cacheapi::db_release(false);
    } catch (const std::exception& e) {
        cacheapi::obj_close(rs);
        cacheapi::CacheFehlermeldung(e, kontext);
    }
}

void PartnerSearchDialog::Form_Activate()
{
    Form_Paint();
}

void PartnerSearchDialog::Form_Paint()
{
    verlauf_schreib(form() + QStringLiteral(".Form_Paint"), QStringLiteral("Start/Ende"), QString(), 0);
    SKBEZ->setFocus();
}

void PartnerSearchDialog::SKBEZ_LostFocus()
{
    const QString proc = form() + QStringLiteral(".SKBEZ_LostFocus");
    // Both kinds convert the search text on leaving the box; they differ only in how the trace is
    // written.
    if (art_ == PartnerArt::lieferant)
        verlauf_schreib(proc, QStringLiteral("Start/Ende"), QString(), 0);
    else
        verlauf_schreib(proc, QStringLiteral("Start"), QString(), 0);
    SKBEZ->setText(OrbiskSu::suchbegriff(SKBEZ->text()));
    if (art_ == PartnerArt::kunde)
        verlauf_schreib(proc, QStringLiteral("Ende"), QString(), 0);
}

void PartnerSearchDialog::SKBEZ_KeyUp(int key_code)
{
    // Only the customer search traces key releases.
    if (art_ == PartnerArt::kunde)
        verlauf_schreib(QStringLiteral("FMKnrsu.SKBEZ_KeyUp"), QStringLiteral("Start/Ende"),
                        QString::number(key_code), 0);
    // Enter converts the text at once; other keys leave it as typed until the box loses focus.
    if (key_code == key_enter)
        SKBEZ->setText(OrbiskSu::suchbegriff(SKBEZ->text()));
}

void PartnerSearchDialog::BUSuch_Click()
{
    const QString proc = form() + QStringLiteral(".BUSuch_Click");
    verlauf_schreib(proc, QStringLiteral("Start"), QString(), 0);
    // Enter clicks this button before the key's release converts the text: convert it here.
    SKBEZ->setText(OrbiskSu::suchbegriff(SKBEZ->text()));
    // The check runs on the converted key, which is what the search sends.
    if (SKBEZ->text().isEmpty()) {
        platform::msg_box(QStringLiteral("Der Suchbegriff muss mindestens 1 Zeichen Lang sein"),
                          platform::MsgButtons::ok, platform::MsgIcon::none,
                          QStringLiteral("Fehler: Suchbegriffseingabe"), this);
        verlauf_schreib(proc,
                        art_ == PartnerArt::lieferant ? QStringLiteral("Ende Abbruch Suchbegriff zu kurz")
                                                      : QStringLiteral("Ende Abbruch Suchbegriff zu Kurz"),
                        SKBEZ->text(), 0);
        return;
    }
    // The hourglass is set on the whole screen while the query runs. Afterwards the
    // own-consumption program restores the arrow and the others the default shape.
    platform::set_screen_pointer(platform::MousePointer::hourglass);
    // The cast needs this object to be the matching FMLnrsu or FMKnrsu, which holds when each
    // subclass passes its own kind.
    if (art_ == PartnerArt::lieferant)
        OrbiskSu::getlnrsu(static_cast<FMLnrsu&>(*this));
    else
        OrbiskSu::getknrsu(static_cast<FMKnrsu&>(*this));
    platform::set_screen_pointer(own_consumption() ? platform::MousePointer::arrow
                                                   : platform::MousePointer::default_shape);
    verlauf_schreib(proc, QStringLiteral("Ende"), QString(), 0);
}

void PartnerSearchDialog::treffer_GetData(int row)
{
    // The trace name joins form and list name, for example FMLnrsu.LNRSULI_GetData.
    const QString proc = form() + u'.' + treffer_->objectName() + QStringLiteral("_GetData");
    verlauf_schreib(proc, QStringLiteral("Start"), QString::number(row), 0);
    const auto& liste = art_ == PartnerArt::lieferant ? OrbiskSu::suche().lnrsu_liste : OrbiskSu::suche().knrsu_liste;
    // Rows outside 1 to kkrsu_max get empty fields instead of reading past the table.
    const OrbiskSu::kkrsu_satz satz = row >= 1 && row <= OrbiskSu::kkrsu_max ? liste[std::size_t(row)]
                                                                              : OrbiskSu::kkrsu_satz{};
    // Every cell of the row takes the same colour: odd rows light yellow, even rows white.
    const QColor farbe = zeilen_farbe(row);
    for (int spalte = 1; spalte <= 5; ++spalte)
        treffer_->set_cell_back_color(spalte, farbe);
    treffer_->set_cell_text(1, satz.nr);
    treffer_->set_cell_text(2, satz.kbez);
    treffer_->set_cell_text(3, satz.name);
    treffer_->set_cell_text(4, satz.plz);
    treffer_->set_cell_text(5, satz.strasse);
    verlauf_schreib(proc, QStringLiteral("Ende"), QString(), 0);
}

void PartnerSearchDialog::treffer_DblClick()
{
    const QString proc = form() + u'.' + treffer_->objectName() + QStringLiteral("_DblClick");
    verlauf_schreib(proc, QStringLiteral("Start"), QString(), 0);
    const int row = treffer_->current_row();
    // Without a current hit there is nothing to choose: the dialog stays open.
    if (row < 1 || row > treffer_->row_count()) {
        verlauf_schreib(proc, QStringLiteral("Ende"), QString(), 0);
        return;
    }
    auto& s = OrbiskSu::suche();
    // The number goes to the field that qx_lnr_su or qx_knr_su answers once the modal show ends.
    QString& nr = art_ == PartnerArt::lieferant ? s.lnrsu_nr : s.knrsu_nr;
    // The row was checked against the row count, so it names a hit of the current search.
    nr = (art_ == PartnerArt::lieferant ? s.lnrsu_liste : s.knrsu_liste)[std::size_t(row)].nr;
    verlauf_schreib(proc, QStringLiteral("Ende"), nr, 0);
    // Unloading ends the modal show, so suchen returns with the number just stored.
    unload();
}

}  // namespace orbisk::client
