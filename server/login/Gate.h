#pragma once
// What a program session may do before its user has logged in, and what the binding requires
// afterwards. Administrator sessions are never gated.
//
// Unbound, a program session may run only: the set-up lines S1, S2, S3; query UserViaPasswort;
// OpenId, Anmelden and sys_close of QX.ParPersEdv (whose properties stay hidden until the
// binding); the server dialog's reads of QX.KassaSW (query ConnStrg, OpenId, properties). Anything
// else raises <PROTECT>. Bound, S1 must carry the binding's company and user (the branch is free).

#include "server/mumps/Ast.h"
#include "server/objects/ObjectSession.h"
#include "wire/Protocol.h"

#include <string_view>

namespace orbisk::mumps { class Session; }

namespace orbisk::login {

// Before a request is served. Raises MError <PROTECT>. Also reads a bound user again
// (refresh_binding), renews the token, and lets a password test wait its turn (begin_attempt).
void check_request(mumps::Session& session, const objects::ObjectSession& objects,
                   const wire::Message& request);
// Before a program line runs: shape is its shape's name ("S1", "A4" ...). Raises MError
// <PROTECT>.
void check_line(mumps::Session& session, std::string_view shape, const mumps::Line& line);
// On the reply, once the call's transaction has ended: waits the delay after a lookup that found
// nothing. (What an unbound session may not read is hidden while the reply is made: hides.)
void finish_reply(mumps::Session& session, wire::Message& reply);

// The checks above and the hiding of the login record, for ObjectSession::set_gate.
objects::RequestGate request_gate(mumps::Session& session);

}  // namespace orbisk::login
