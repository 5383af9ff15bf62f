#pragma once
// A parent and a member class for tests of the class runtime, here and over the wire:
//
//   Test.Kopf  ^TKOPF(id) = Name ` Menge ` Datum ` Aktiv, ^TKOPF(id,"B") = Bemerkung;
//              ids from the counter ^TCNT("KOPF"); relationship Positionen of Test.Pos (key Posnr).
//              A save of Name "FEHLER" is refused (-17). Instance method Verdoppeln(alt R) doubles
//              Menge; class methods Tausch(a R, b R, c R) swaps a and b, MachListe(n) answers a list
//              handle of n rows; queries Alle (ID, Name) and Zeilen(list handle).
//   Test.Pos   ^TPOS(kopf,posnr) = Posnr ` Text; New's initial value is the Posnr and comes back
//              as "vergeben <n>".

#include "server/objects/Class.h"

namespace orbisk::objects::testing {

void register_test_classes(ClassRegistry& registry);

}  // namespace orbisk::objects::testing
