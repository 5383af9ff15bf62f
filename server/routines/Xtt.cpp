// ^%XTT: the set-up every client runs after it connects. It must not fail.

#include "Routines.h"

#include "server/login/Binding.h"
#include "server/mumps/Session.h"

namespace orbisk::routines {
namespace {

std::optional<std::string> xtt(mumps::Session& session, std::span<const std::string> args) {
    mumps::Locals& locals = session.locals();
    locals.kill("P0");
    locals.set("%", "`");  // $C(96), the field delimiter of 7-bit records
    // The token of an earlier login binds this session to that user again, when FIRMA and
    // PERSONAL name the same company and user; anything else leaves the session as it was.
    // P0 answers whether it did ("1"), so that a client whose token has expired asks its user
    // to log in again instead of failing on every call.
    if (!args.empty()) {
        login::bind_with_token(session, args[0]);
        if (login::is_bound(session)) locals.set("P0", "1");
    }
    return std::nullopt;
}

}  // namespace

void register_xtt(mumps::RoutineRegistry& registry) {
    registry.add("^%XTT", 1, xtt);
}

}  // namespace orbisk::routines
