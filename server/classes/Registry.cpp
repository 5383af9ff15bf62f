#include "Registry.h"

#include "Classes.h"

namespace orbisk::classes {

// Every class of the server. Listed here by hand: a static library drops registrations that
// live in static initialisers.
void register_classes(objects::ClassRegistry& registry) {
    registry.add(gui_db());
    registry.add(qx_windows());
    registry.add(qx_xw());
    registry.add(qx_par_pers_edv());
    registry.add(qx_par_pers_abt());
    registry.add(qx_pers_basis());
    registry.add(qx_kassa_sw());
    registry.add(malvorin_para());
    registry.add(malvorin_kopf());
    registry.add(malvorin_pos());
    registry.add(malvorin_beleg());
    registry.add(malvorin_art());
    registry.add(malvorin_typ());
    registry.add(qx_konto_sammel_konto_kreis());
    registry.add(qx_par_kunden_gruppen());
    registry.add(qx_par_abtnr());
    // The own-consumption booking.
    registry.add(qx_sys_dru());
}

}  // namespace orbisk::classes
