/*
 * Fills the shared table window with the return-kind class, its key "Art", two grid columns and
 * the duplicate and delete messages, and names its grid GRArt.
 */
#include "FMRetart.h"

namespace orbisk::returns {

FMRetart::FMRetart()
    : RetTabelle({QStringLiteral("FMRetart"), QStringLiteral("ORBISK Tavelund Einkauf - Retourarten"),
                  QStringLiteral("MALVORIN.Art"), QStringLiteral("Art"),
                  {QStringLiteral("Art"), QStringLiteral("Bezeichnung")}, QStringLiteral("Retourart bereits gespeichert"),
                  QStringLiteral("Retourart löschen")}),
      GRArt(grid)
{
    GRArt->setObjectName(QStringLiteral("GRArt"));
}

}  // namespace orbisk::returns
