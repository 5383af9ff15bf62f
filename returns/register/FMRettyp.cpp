/*
 * Fills the shared table window with the return-type class, its key "Typ", nine grid columns
 * (code, description and seven flags) and the duplicate and delete messages, and names its grid
 * GRTyp.
 */
#include "FMRettyp.h"

namespace orbisk::returns {

FMRettyp::FMRettyp()
    : RetTabelle({QStringLiteral("FMRettyp"), QStringLiteral("ORBISK Tavelund Einkauf - Retourtypen"),
                  QStringLiteral("MALVORIN.Typ"), QStringLiteral("Typ"),
                  {QStringLiteral("Typ"), QStringLiteral("Bezeichnung"), QStringLiteral("Lager"),
                   QStringLiteral("Reparatur"), QStringLiteral("Garantie"), QStringLiteral("Austausch"),
                   QStringLiteral("Kunden-Beleg"), QStringLiteral("Lief-Beleg"), QStringLiteral("LS-Nummer Pflicht")},
                  QStringLiteral("Retourtyp bereits gespeichert"), QStringLiteral("Retourtyp löschen")}),
      GRTyp(grid)
{
    GRTyp->setObjectName(QStringLiteral("GRTyp"));
}

}  // namespace orbisk::returns
