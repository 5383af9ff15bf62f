#pragma once
// "Suche nach Artikel": the article search's filters and its paged hit list. Shown modally
// without an owner by OrbiskSu::qx_ar_su; it unloads itself when a hit is chosen.

#include "platform/Window.h"

class QComboBox;
class QPushButton;

namespace orbisk::controls {
class GTMaskText;
class ctCombo;
class ctPush;
class ctVList;
}  // namespace orbisk::controls

namespace orbisk::client {

class FMArtsu : public platform::Window {
    Q_OBJECT
public:
    FMArtsu();

    controls::GTMaskText* SKBEZ;
    controls::ctCombo* SHGRP;
    controls::ctCombo* SUGRP;
    controls::GTMaskText* SLNR;
    controls::GTMaskText* LBEZ;
    controls::ctPush* Suchen;
    controls::ctCombo* SABTNR;
    QComboBox* SAKTIV;
    QComboBox* SGEL;
    QPushButton* BUSuch;
    controls::ctVList* ARTSULI;

    void SHGRP_Click();
    void SKBEZ_LostFocus();
    void BUSuch_Click();
    void ARTSULI_GetData(int row);
    void ARTSULI_DblClick();
    void SLNR_KeyUp(int key_code);
    void SLNR_LostFocus();
    void Suchen_Click();

protected:
    void Form_Load() override;

private:
    void build_controls();
    void connect_events();
    void lieferant_suchen();
    void lieferant_name_lesen();
    // Fetches the next page of hits, asked for by a row the list drew before it had come.
    void naechste_seite();
    bool seite_geplant_ = false;
};

}  // namespace orbisk::client
