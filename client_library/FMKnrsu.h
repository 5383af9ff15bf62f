#pragma once
// "Suche nach Kunden": shown modally without an owner by OrbiskSu::qx_knr_su.

#include "PartnerSearchDialog.h"

namespace orbisk::client {

class FMKnrsu : public PartnerSearchDialog {
    Q_OBJECT
public:
    FMKnrsu();

    controls::ctCombo* const SKGRP;
    controls::ctVList* const KNRSULI;

    void KNRSULI_GetData(int row) { treffer_GetData(row); }
    void KNRSULI_DblClick() { treffer_DblClick(); }
};

}  // namespace orbisk::client
