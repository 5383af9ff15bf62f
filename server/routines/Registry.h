#pragma once
// Every server routine, registered by name in one place.

#include "server/mumps/Routines.h"

namespace orbisk::routines {

void register_routines(mumps::RoutineRegistry& registry);

}  // namespace orbisk::routines
