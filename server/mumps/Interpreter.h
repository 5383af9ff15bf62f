#pragma once
// Runs M lines in a session. The caller owns the transaction: each call runs inside a
// store::Transaction that the server commits when the line succeeds; the interpreter never
// commits. An error raises MError and leaves the session usable.

#include "Ast.h"
#include "number/Errors.h"
#include "Parser.h"
#include "Session.h"

#include <string>
#include <string_view>

namespace orbisk::mumps {

// Text of $ZVERSION.
std::string_view version_text();

void execute(std::string_view line, Session& session);
void execute(const Line& line, Session& session);
// The value of one expression, such as $G(^SELV(FIRMA,"R")).
std::string evaluate(std::string_view expression, Session& session);
std::string evaluate(const Expr& expression, Session& session);

}  // namespace orbisk::mumps
