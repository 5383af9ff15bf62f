#pragma once
// The return types of the company and branch: code, description and the seven flags (the
// defaults of a new position's behaviour and the delivery-note obligation), "ORBISK Tavelund
// Einkauf - Retourtypen", opened by experts from the main toolbar.
#include "RetTabelle.h"

namespace orbisk::returns {

class FMRettyp : public RetTabelle {
    Q_OBJECT
public:
    FMRettyp();
    // "Typ", "Bezeichnung", then the flags in columns 2 to 8, each "1" or "0".
    controls::ctGrid* GRTyp;
};

}  // namespace orbisk::returns
