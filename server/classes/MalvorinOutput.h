#pragma once
// Internal: the output methods of MALVORIN.Kopf (GetPrinter, GetFaxdat, drucken, Faxen, Verbuch,
// GetInfo) and MALVORIN.Pos (TestKL, GetKunden), added by the classes' builders.

#include "server/objects/Class.h"

namespace orbisk::classes {

void add_output_methods(objects::ClassDef& kopf);
void add_output_pos_methods(objects::ClassDef& pos);

}  // namespace orbisk::classes
