#pragma once
// Internal: one registration function per routine file, called from Registry.cpp.

#include "server/mumps/Routines.h"

namespace orbisk::routines {

void register_xtt(mumps::RoutineRegistry& registry);
void register_qxclsu(mumps::RoutineRegistry& registry);
void register_uml(mumps::RoutineRegistry& registry);
void register_qxuslva(mumps::RoutineRegistry& registry);

}  // namespace orbisk::routines
