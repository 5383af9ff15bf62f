#pragma once
// Internal: one function per class file, each building its class; called from Registry.cpp.

#include "server/objects/Class.h"

namespace orbisk::classes {

objects::ClassDef gui_db();
objects::ClassDef qx_windows();
objects::ClassDef qx_xw();
objects::ClassDef qx_par_pers_edv();
objects::ClassDef qx_par_pers_abt();
objects::ClassDef qx_pers_basis();
objects::ClassDef qx_kassa_sw();
objects::ClassDef malvorin_para();
objects::ClassDef malvorin_kopf();
objects::ClassDef malvorin_pos();
objects::ClassDef malvorin_beleg();
objects::ClassDef malvorin_art();
objects::ClassDef malvorin_typ();
objects::ClassDef qx_konto_sammel_konto_kreis();
objects::ClassDef qx_par_kunden_gruppen();
objects::ClassDef qx_par_abtnr();
// The own-consumption booking.
objects::ClassDef qx_sys_dru();

}  // namespace orbisk::classes
