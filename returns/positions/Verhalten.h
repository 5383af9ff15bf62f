#pragma once
// The behaviour flags of all positions through the list's column menu and "Alle markieren", and
// the customer check of the position editor. verhalten_einrichten puts them into FMPos's seams.
namespace orbisk::returns::positions {

class FMPos;

// Writes the flag cells of every list row into their positions in one header save. The flags of
// positions of every status are rewritten, by every user: the menus serve everyone, as the cells do.
void verh_akt(FMPos& w);

// The column menu on flag column 4 to 9: 1 "Alle setzen", 2 "Alle löschen", 3 "Alle umkehren".
void flag_spalte(FMPos& w, int column, int item);

// "Alle markieren": selects every row, enables "Löschen" and stores the flags as the list shows them.
void alle_markieren(FMPos& w);

// TXTKnr_LostFocus: an unknown customer number keeps the focus in the field; an empty one is not
// looked up.
void kunde_pruefen(FMPos& w);

void verhalten_einrichten();

}  // namespace orbisk::returns::positions
