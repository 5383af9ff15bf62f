// %UML: character conversions of the server's texts.

#include "Routines.h"

#include "server/objects/Values.h"

namespace orbisk::routines {

namespace {

// $$ASCIANSI^%UML(text): the 7-bit letters ({|}~[\] and byte 245) in their window form.
std::optional<std::string> asciansi(mumps::Session&, std::span<const std::string> args) {
    return objects::window_form(args.empty() ? "" : args[0]);
}

}  // namespace

void register_uml(mumps::RoutineRegistry& registry) {
    registry.add("ASCIANSI^%UML", 1, asciansi, mumps::RoutineAccess::ReadsOnly);
}

}  // namespace orbisk::routines
