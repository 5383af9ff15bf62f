#pragma once
// Every server routine, registered by name in one place.

#include "server/mumps/Routines.h"

namespace orbisk::store { class Connection; }

namespace orbisk::routines {

void register_routines(mumps::RoutineRegistry& registry);

// Once when the server starts, before any session: a booking's result node that still shows
// progress belongs to a job that died with the server, and now says so ("ERR`...").
void mark_interrupted_bookings(store::Connection& store);

}  // namespace orbisk::routines
