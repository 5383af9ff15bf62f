#pragma once
// "Suche nach Lieferant": shown modally without an owner by OrbiskSu::qx_lnr_su.

#include "PartnerSearchDialog.h"

namespace orbisk::client {

class FMLnrsu : public PartnerSearchDialog {
    Q_OBJECT
public:
    FMLnrsu();

    controls::ctCombo* const SSKTOK;
    controls::ctVList* const LNRSULI;

    void LNRSULI_GetData(int row) { treffer_GetData(row); }
    void LNRSULI_DblClick() { treffer_DblClick(); }
};

}  // namespace orbisk::client
