/*
 * Customer search: binds the base dialog's group combo and hit list.
 */
#include "FMKnrsu.h"

namespace orbisk::client {

FMKnrsu::FMKnrsu()
    : PartnerSearchDialog(PartnerArt::kunde), SKGRP(&gruppe()), KNRSULI(&treffer())
{
}

}  // namespace orbisk::client
