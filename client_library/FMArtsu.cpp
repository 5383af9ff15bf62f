/*
 * Article search dialog: text, group, department, supplier and flag filters sit above a virtual
 * hit list whose rows come from the shared state in OrbiskSu::suche(). Form_Load fills the main
 * group and department combos from server commands, and choosing a main group reloads the
 * subgroups. BUSuch_Click turns the typed text into a search key, resets the hit count and calls
 * OrbiskSu::getarsu. ARTSULI_GetData draws loaded rows and queues the fetch of further pages
 * through naechste_seite. A double click on a loaded hit stores its article number in arsu_nr and
 * unloads the window. The supplier number fills in the supplier's name, or opens the supplier
 * search.
 */
#include "FMArtsu.h"

#include "OrbiskSu.h"
#include "SearchDialogParts.h"
#include "cacheapi.h"
#include "cacheapi_trace.h"
#include "controls/Icons.h"
#include "controls/MaskedFields.h"
#include "controls/PlainControls.h"
#include "controls/ctCombo.h"
#include "controls/ctPush.h"
#include "controls/ctVList.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbisk::client {

namespace {

using cacheapi::verlauf_schreib;

// These are the key codes SLNR_KeyUp receives: Enter reads the supplier's name, Home opens the
// supplier search.
constexpr int key_enter = 13;
constexpr int key_home = 36;

// Returns true when the code of any item, as code_of extracts it, equals code. An empty combo
// gives false.
bool is_item_code(const controls::ctCombo& combo, const QString& code)
{
    for (int i = 0; i < combo.item_count(); ++i) {
        if (code_of(combo.item_text(i)) == code)
            return true;
    }
    return false;
}

}  // namespace

FMArtsu::FMArtsu() : Window(QStringLiteral("FMArtsu"))
{
    setWindowTitle(QStringLiteral("Suche nach Artikel"));
    // The controls must exist before connect_events wires their signals.
    build_controls();
    connect_events();
}

void FMArtsu::build_controls()
{
    SKBEZ = new controls::GTMaskText(this);
    SKBEZ->setObjectName(QStringLiteral("SKBEZ"));
    SKBEZ->set_mask(QStringLiteral(">CCCCCCCCCCCCCCCCCC"));

    const QStringList combo_columns{QStringLiteral("Code"), QStringLiteral("Bezeichnung")};
    auto make_combo = [&](const char* name) {
        auto* combo = new controls::ctCombo(this);
        combo->setObjectName(QLatin1String(name));
        // The own-consumption program has plain combos whose items read "code text".
        if (own_consumption())
            combo->set_columns({QString()}, {280});
        else
            combo->set_columns(combo_columns, {60, 220});
        combo->setMinimumContentsLength(24);
        return combo;
    };
    SHGRP = make_combo("SHGRP");
    SUGRP = make_combo("SUGRP");
    SABTNR = make_combo("SABTNR");

    SLNR = new controls::GTMaskText(this);
    SLNR->setObjectName(QStringLiteral("SLNR"));
    SLNR->set_mask(QStringLiteral("999999"));
    LBEZ = new controls::GTMaskText(this);
    LBEZ->setObjectName(QStringLiteral("LBEZ"));
    // The name field is only filled by lieferant_name_lesen or cleared by SLNR_LostFocus.
    controls::make_display_only(*LBEZ);
    Suchen = new controls::ctPush(QString(), this);
    Suchen->setObjectName(QStringLiteral("Suchen"));
    Suchen->setIcon(controls::search_icon());
    Suchen->setToolTip(QStringLiteral("Suche nach Lieferant"));

    SAKTIV = new QComboBox(this);
    SAKTIV->setObjectName(QStringLiteral("SAKTIV"));
    SGEL = new QComboBox(this);
    SGEL->setObjectName(QStringLiteral("SGEL"));

    BUSuch = new QPushButton(QStringLiteral("Suchen"), this);
    BUSuch->setObjectName(QStringLiteral("BUSuch"));
    // As the default button it takes Enter while the focus stays in SKBEZ, which is why
    // BUSuch_Click converts the search text itself.
    controls::make_default_button(*BUSuch);

    ARTSULI = new controls::ctVList(this);
    ARTSULI->setObjectName(QStringLiteral("ARTSULI"));
    hit_list_look(*ARTSULI);

    // The filters as two columns of labelled fields above the hit list; extra width goes to the
    // supplier's name.
    auto* filters = new QGridLayout;
    filters->setHorizontalSpacing(8);
    filters->setVerticalSpacing(6);
    auto add_row = [&](int row, int column, const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        filters->addWidget(label, row, column);
        filters->addWidget(field, row, column + 1);
    };
    // Widths come from the font, so the combos fit 34 'x' characters at any font size.
    const int group_width = SHGRP->fontMetrics().horizontalAdvance(QString(34, u'x'));
    for (QWidget* combo : {static_cast<QWidget*>(SHGRP), static_cast<QWidget*>(SUGRP), static_cast<QWidget*>(SABTNR)})
        combo->setFixedWidth(group_width);
    const int flag_width = SAKTIV->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 30;
    SAKTIV->setFixedWidth(flag_width);
    SGEL->setFixedWidth(flag_width);
    SLNR->setFixedWidth(SLNR->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    SKBEZ->setFixedWidth(SKBEZ->fontMetrics().horizontalAdvance(QString(19, u'W')));
    auto* lieferant = new QHBoxLayout;
    lieferant->setSpacing(4);
    lieferant->addWidget(SLNR);
    lieferant->addWidget(Suchen);
    lieferant->addWidget(LBEZ, 1);

    add_row(0, 0, QStringLiteral("Kurzbezeichnung:"), SKBEZ);
    add_row(1, 0, QStringLiteral("Hauptgruppe:"), SHGRP);
    add_row(2, 0, QStringLiteral("Untergruppe:"), SUGRP);
    add_row(3, 0, QStringLiteral("Abteilung:"), SABTNR);
    filters->addWidget(new QLabel(QStringLiteral("Lieferant:"), this), 4, 0);
    // The supplier row spans columns 1 to 4, so LBEZ can grow into column 4, which takes all extra
    // width.
    filters->addLayout(lieferant, 4, 1, 1, 4);
    add_row(0, 2, QStringLiteral("Aktiv:"), SAKTIV);
    add_row(1, 2, QStringLiteral("Gelistet:"), SGEL);
    filters->addWidget(BUSuch, 3, 4, Qt::AlignRight);
    filters->setColumnMinimumWidth(2, 80);
    filters->setColumnStretch(4, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(10);
    outer->addLayout(filters);
    outer->addWidget(ARTSULI, 1);

    // The tab order follows the layout: the left column, then the supplier, the flags and the
    // button, and the list last.
    setTabOrder(SKBEZ, SHGRP);
    setTabOrder(SHGRP, SUGRP);
    setTabOrder(SUGRP, SABTNR);
    setTabOrder(SABTNR, SLNR);
    setTabOrder(SLNR, Suchen);
    setTabOrder(Suchen, SAKTIV);
    setTabOrder(SAKTIV, SGEL);
    setTabOrder(SGEL, BUSuch);
    setTabOrder(BUSuch, ARTSULI);
    // Room for the filters and the hit list's three columns.
    resize(sizeHint().expandedTo(QSize(0, 480)));
}

void FMArtsu::connect_events()
{
    connect(SHGRP, &controls::ctCombo::Click, this, &FMArtsu::SHGRP_Click);
    connect(SKBEZ, &controls::TextBox::LostFocus, this, &FMArtsu::SKBEZ_LostFocus);
    connect(BUSuch, &QPushButton::clicked, this, &FMArtsu::BUSuch_Click);
    connect(ARTSULI, &controls::ctVList::GetData, this, &FMArtsu::ARTSULI_GetData);
    connect(ARTSULI, &controls::ctVList::DblClick, this, &FMArtsu::ARTSULI_DblClick);
    connect(SLNR, &controls::TextBox::KeyUp, this, &FMArtsu::SLNR_KeyUp);
    connect(Suchen, &controls::ctPush::Click, this, &FMArtsu::Suchen_Click);
    // In the own-consumption program, leaving SLNR reads no name. There the name comes only from
    // Enter, Home or the Suchen button.
    if (!own_consumption())
        connect(SLNR, &controls::TextBox::LostFocus, this, &FMArtsu::SLNR_LostFocus);
}

void FMArtsu::Form_Load()
{
    verlauf_schreib(QStringLiteral("FMArtsu.Form_Load"), QStringLiteral("Start"), QString(), 0);
    liste_in_combo(*SHGRP, QStringLiteral("d HGRP^QXCLSU"));
    liste_in_combo(*SABTNR, QStringLiteral("d ABTNR^QXCLSU"));

    SAKTIV->addItems({QString(), QStringLiteral("J"), QStringLiteral("N"), QStringLiteral("Z")});
    // SAKTIV starts on its second item, "J", and SGEL on its empty first item.
    SAKTIV->setCurrentIndex(1);
    SGEL->addItems({QString(), QStringLiteral("J"), QStringLiteral("N"), QStringLiteral("A"),
                    QStringLiteral("B"), QStringLiteral("C")});
    SGEL->setCurrentIndex(0);

    // Columns are numbered from 1, as ARTSULI_GetData addresses them.
    ARTSULI->set_column_count(3);
    ARTSULI->set_column(1, QStringLiteral("Art.-Nr."), 45);
    ARTSULI->set_column(2, QStringLiteral("Bezeichnung"), 350);
    ARTSULI->set_column(3, QStringLiteral("Abt.-Nr."), 45);
    // The hit count starts at zero, so the list shows no rows of an earlier search.
    OrbiskSu::suche().arsu_anz = 0;
    verlauf_schreib(QStringLiteral("FMArtsu.Form_Load"), QStringLiteral("Ende"), QString(), 0);
}

void FMArtsu::SHGRP_Click()
{
    verlauf_schreib(QStringLiteral("FMArtsu.SHGRP_Click"), QStringLiteral("Start"), QString(), 0);
    const QString hgrp = code_of(SHGRP->text());
    // A code that is empty or matches no item, such as freely typed text, clears the subgroups
    // instead of querying them.
    if (hgrp.isEmpty() || !is_item_code(*SHGRP, hgrp)) {
        SUGRP->clear_items();
        verlauf_schreib(QStringLiteral("FMArtsu.SHGRP_Click"), QStringLiteral("Ende Abbruch HGRP leer"),
                        QString(), 0);
        return;
    }
    // The code goes in as a string literal: the server reads both forms as the same group.
    liste_in_combo(*SUGRP, QStringLiteral("d UGRP^QXCLSU(") + cacheapi::m_string(hgrp) + u')');
    verlauf_schreib(QStringLiteral("FMArtsu.SHGRP_Click"), QStringLiteral("Ende"), QString(), 0);
}

void FMArtsu::SKBEZ_LostFocus()
{
    verlauf_schreib(QStringLiteral("FMArtsu.SKBEZ_LostFocus"), QStringLiteral("Start"), QString(), 0);
    SKBEZ->setText(OrbiskSu::suchbegriff(SKBEZ->text()));
    verlauf_schreib(QStringLiteral("FMArtsu.SKBEZ.LostFocus"), QStringLiteral("Ende"), QString(), 0);
}

void FMArtsu::BUSuch_Click()
{
    verlauf_schreib(QStringLiteral("FMArtsu.BUSuch_Click"), QStringLiteral("Start"), QString(), 0);
    // Enter clicks this button without the search field losing the focus: the text is made a
    // search key here too, else "MÜLLER" would be sent instead of "MUELLER".
    SKBEZ->setText(OrbiskSu::suchbegriff(SKBEZ->text()));
    // The count is reset before getarsu, so the new hits do not follow the previous search's rows.
    OrbiskSu::suche().arsu_anz = 0;
    OrbiskSu::getarsu(*this);
    verlauf_schreib(QStringLiteral("FMArtsu.BUSuch_Click"), QStringLiteral("Ende"), QString(), 0);
}

void FMArtsu::ARTSULI_GetData(int row)
{
    verlauf_schreib(QStringLiteral("FMArtsu.ARTSULI_GetData"), QStringLiteral("Start"),
                    QString::number(row), 0);
    auto& s = OrbiskSu::suche();
    // The next page comes once the list has finished drawing: a server use (its error box, the
    // attempts and the server dialog of a lost connection) never runs inside a paint.
    if (row > s.arsu_anz && !s.arsu_ende && !seite_geplant_) {
        seite_geplant_ = true;
        QMetaObject::invokeMethod(this, &FMArtsu::naechste_seite, Qt::QueuedConnection);
    }
    // arsu_liste is indexed from 1. A row outside 1..arsu_anz is drawn blank with an empty record,
    // and is filled once its page arrives.
    const bool geladen = row >= 1 && row <= s.arsu_anz;
    const OrbiskSu::arsu_satz satz = geladen ? s.arsu_liste[row] : OrbiskSu::arsu_satz{};
    const QColor farbe = zeilen_farbe(row);
    for (int spalte = 1; spalte <= 3; ++spalte)
        ARTSULI->set_cell_back_color(spalte, farbe);
    ARTSULI->set_cell_text(1, satz.anr);
    ARTSULI->set_cell_text(2, satz.bez);
    ARTSULI->set_cell_text(3, satz.abtnr);
    verlauf_schreib(QStringLiteral("FMArtsu.ARTSULI_GetDatat"), QStringLiteral("Ende"), QString(), 0);
}

void FMArtsu::naechste_seite()
{
    // The flag is cleared first, so a later paint can queue the next page. arsu_ende is checked
    // again because it may have become true between queueing and running.
    seite_geplant_ = false;
    if (!OrbiskSu::suche().arsu_ende)
        OrbiskSu::getarsu(*this);
}

void FMArtsu::ARTSULI_DblClick()
{
    verlauf_schreib(QStringLiteral("FMArtsu.ARTSULI_DblClick"), QStringLiteral("Start"), QString(), 0);
    auto& s = OrbiskSu::suche();
    const int row = ARTSULI->current_row();
    // Without a current hit there is nothing to choose: the dialog stays open.
    const bool gewaehlt = row >= 1 && row <= s.arsu_anz;
    // Only a row inside the loaded hits is taken, so arsu_nr keeps its old value when nothing is
    // chosen.
    if (gewaehlt)
        s.arsu_nr = s.arsu_liste[row].anr;
    verlauf_schreib(QStringLiteral("FMArtsu.ARTSULI_DblClick"), QStringLiteral("Ende"), QString(), 0);
    if (gewaehlt)
        unload();
}

void FMArtsu::SLNR_KeyUp(int key_code)
{
    verlauf_schreib(QStringLiteral("FMArtsu.SLNR_KeyUp"), QStringLiteral("Start"),
                    QString::number(key_code), 0);
    // Enter on an empty number does nothing, while Home opens the search whatever the field holds.
    if (key_code == key_enter && !SLNR->text().isEmpty()) {
        lieferant_name_lesen();
    } else if (key_code == key_home) {
        lieferant_suchen();
    }
    verlauf_schreib(QStringLiteral("FMArtsu.SLNR_KeyUp"), QStringLiteral("Ende"), QString(), 0);
}

void FMArtsu::Suchen_Click()
{
    verlauf_schreib(QStringLiteral("FMArtsu.Suchen_Click"), QStringLiteral("Start/Ende"), QString(), 0);
    lieferant_suchen();
}

void FMArtsu::lieferant_suchen()
{
    // The answer goes in as it is: closing the supplier search empties the field.
    SLNR->setText(OrbiskSu::qx_lnr_su());
    if (!SLNR->text().isEmpty())
        lieferant_name_lesen();
}

void FMArtsu::SLNR_LostFocus()
{
    // Clearing the number also clears the name shown for it.
    if (SLNR->text().isEmpty())
        LBEZ->clear();
    else
        lieferant_name_lesen();
}

void FMArtsu::lieferant_name_lesen()
{
    const QString lnr = SLNR->text();
    // Only digits go bare into the command.
    if (!cacheapi::is_digits(lnr))
        return;
    bool fehler = false;
    // $G makes a missing supplier node read as empty instead of raising an error, so an unknown
    // number gives an empty name.
    LBEZ->setText(cacheapi::dbcall(QStringLiteral("S P0=$$ASCIANSI^%UML($P($G(^B(FIRMA,\"L\",") + lnr +
                                       QStringLiteral(",1)),%,2)) W:$F($ZV,\"MSM\") P0"),
                                   fehler));
}

}  // namespace orbisk::client
