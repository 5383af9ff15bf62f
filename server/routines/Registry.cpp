#include "Registry.h"

#include "Routines.h"

namespace orbisk::routines {

// Every routine of the server. Listed here by hand: a static library drops
// registrations that live in static initialisers.
void register_routines(mumps::RoutineRegistry& registry) {
    register_xtt(registry);
    register_qxclsu(registry);
    register_uml(registry);
    register_qxuslva(registry);
}

}  // namespace orbisk::routines
