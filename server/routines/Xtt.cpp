// ^%XTT: the set-up every client runs after it connects. It must not fail.

#include "Routines.h"

#include "server/mumps/Session.h"

namespace orbisk::routines {
namespace {

std::optional<std::string> xtt(mumps::Session& session, std::span<const std::string> args) {
    mumps::Locals& locals = session.locals();
    locals.kill("P0");
    locals.set("%", "`");  // $C(96), the field delimiter of 7-bit records
    if (!args.empty()) {
        // EXTENSION POINT (login binding): args[0] is the login token. Binding the session
        // to its user goes here; until then the session stays unbound, without an error.
    }
    return std::nullopt;
}

}  // namespace

void register_xtt(mumps::RoutineRegistry& registry) {
    registry.add("^%XTT", 1, xtt);
}

}  // namespace orbisk::routines
