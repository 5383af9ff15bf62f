#pragma once
// The supplier search "Suche nach Lieferant" (FMLnrsu) and the customer search "Suche nach
// Kunden" (FMKnrsu) have one layout and one behaviour: a search text, a group filter (collective
// account or customer group), "Suchen" and a list of at most 500 hits read with one query. They
// differ in the partner kind, the group filter, and their trace and error texts.

#include "platform/Window.h"

class QPushButton;

namespace orbisk::controls {
class GTMaskText;
class ctCombo;
class ctVList;
}  // namespace orbisk::controls

namespace orbisk::client {

enum class PartnerArt { lieferant, kunde };

class PartnerSearchDialog : public platform::Window {
    Q_OBJECT
public:
    controls::GTMaskText* SKBEZ;
    QPushButton* BUSuch;

    void BUSuch_Click();
    void SKBEZ_LostFocus();
    void SKBEZ_KeyUp(int key_code);

    PartnerArt art() const { return art_; }
    // SSKTOK or SKGRP; LNRSULI or KNRSULI.
    controls::ctCombo& gruppe() { return *gruppe_; }
    controls::ctVList& treffer() { return *treffer_; }

protected:
    explicit PartnerSearchDialog(PartnerArt art);

    void Form_Load() override;
    void Form_Activate() override;

    void treffer_GetData(int row);
    void treffer_DblClick();

private:
    void build_controls();
    void gruppen_laden();
    // Each time the dialog comes up (shown, or brought forward) the focus goes to the search text.
    void Form_Paint();
    QString form() const;  // "FMLnrsu" or "FMKnrsu"

    PartnerArt art_;
    controls::ctCombo* gruppe_;
    controls::ctVList* treffer_;
};

}  // namespace orbisk::client
