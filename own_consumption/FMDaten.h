#pragma once
// "ORBISK Selvanor Datenfenster": one own-consumption record. Looks up the article (number or
// EAN), its type, VAT and prices; checks personnel code and correction type; converts the
// quantity between sales units, packs and accounting units; saves, loads by number and deletes
// the record, keeping the start window's list in step. Created at start-up, only hidden.
#include "Mengen.h"
#include "SelvanState.h"

#include "controls/MaskedFields.h"
#include "controls/PlainControls.h"
#include "platform/Window.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollBar;

namespace orbisk::controls {
class FocusEvents;
}

namespace orbisk::selvan {

class FMStart;

class FMDaten : public platform::Window {
    Q_OBJECT
public:
    explicit FMDaten(FMStart& start);

    controls::TextBox* EVNR;
    controls::TextBox* ANR;
    QPushButton* Suchen;
    controls::TextBox* BEZ1;
    controls::TextBox* BEZ2;
    controls::TextBox* BEZ3;
    controls::GTMaskDate* DATUM;
    QComboBox* PCODE;
    controls::GTMaskNum* MEVKE;
    controls::GTMaskNum* MEVKE1;
    controls::GTMaskNum* MEVPE;
    controls::GTMaskNum* MEVRE;
    controls::TextBox* VKE1;
    controls::TextBox* VKE2;
    controls::TextBox* VPE;
    controls::TextBox* VRE;
    controls::GTMaskNum* VKEXCL;
    controls::GTMaskNum* VKINCL;
    controls::GTMaskNum* EST;
    controls::TextBox* KART;
    QScrollBar* KARTS;
    controls::TextBox* KARTBEZ;
    controls::TextBox* GRUND;
    QCheckBox* CHVerb;
    QPushButton* BUSpeich;
    QPushButton* BULOE;
    QPushButton* BUEND;
    controls::TextBox* ABTNR;
    controls::TextBox* ATYP;

    // The window's state between openings.
    double faktor_vpe = 0;
    double faktor_re = 0;
    double mwst_satz = 0;
    bool felder_frei = true;
    bool dezimal_jn = false;
    bool mengen_sperre = false;
    QString anr_alt, evnr_alt, vkexcl_alt, vkincl_alt;
    QString letzte_korrart;  // code ` text of the last save's correction type

    // Fills the window from a whole record of the server (25 fields).
    void satz_anzeigen(const QString& daten_satz);
    // Empties the window for a new record.
    void neuer_satz();
    void felder_freigeben(bool frei, bool dezimal);
    // The text of the correction type whose code is KART's text (KARTS moves to it); "" for none.
    QString korrart_text();
    // The 14 fields a save sends, joined by the grave accent.
    QString speicher_satz() const;
    // The article lookup of ANR: false when it ended without an article.
    bool artikel_lesen();

    void Form_Activate() override;
    void EVNR_GotFocus();
    void EVNR_LostFocus();
    void DATUM_LostFocus();
    void ANR_GotFocus();
    void ANR_LostFocus();
    void Suchen_Click();
    void PCODE_LostFocus();
    void VKEXCL_GotFocus();
    void VKEXCL_LostFocus();
    void VKINCL_GotFocus();
    void VKINCL_LostFocus();
    void KART_LostFocus();
    void KART_DblClick();
    void KARTS_Change();
    void KARTS_LostFocus();
    void BUSpeich_Click();
    void BULOE_Click();
    void BUEND_Click();
    void mengen_geaendert(MengenFeld feld);

protected:
    void Form_Load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void connect_handlers();
    void ek_preis_lesen();
    // False, after saying so, when DATUM holds a text that is no date.
    bool datum_lesbar();
    int geladene_zeile(const QString& nr) const;
    void position_merken();

    FMStart& start_;
    SelvanState& state_;
    controls::FocusEvents* pcode_focus_;
    controls::FocusEvents* karts_focus_;
};

}  // namespace orbisk::selvan
