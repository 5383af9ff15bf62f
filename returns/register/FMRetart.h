#pragma once
// The return kinds of the company and branch (code, description): "ORBISK Tavelund Einkauf -
// Retourarten", opened by experts from the main toolbar.
#include "RetTabelle.h"

namespace orbisk::returns {

class FMRetart : public RetTabelle {
    Q_OBJECT
public:
    FMRetart();
    controls::ctGrid* GRArt;  // "Art", "Bezeichnung"
};

}  // namespace orbisk::returns
