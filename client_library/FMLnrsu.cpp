/*
 * Supplier search: binds the base dialog's group combo and hit list.
 */
#include "FMLnrsu.h"

namespace orbisk::client {

FMLnrsu::FMLnrsu()
    : PartnerSearchDialog(PartnerArt::lieferant), SSKTOK(&gruppe()), LNRSULI(&treffer())
{
}

}  // namespace orbisk::client
