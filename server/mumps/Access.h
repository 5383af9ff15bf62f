#pragma once
// Whether a parsed line may change globals, decided before it runs, so that the server can run
// a line that only reads in a read transaction, which never waits for another session's write.

#include "Ast.h"
#include "Routines.h"

namespace orbisk::mumps {

// True when the line sets or kills a global, or calls into a routine (DO, JOB, an extrinsic
// function) that is not registered in `routines` as reading only; without `routines` every call
// counts as writing. Decided on the whole line, whatever its postconditions and IFs would skip.
bool may_write(const Line& line, const RoutineRegistry* routines = nullptr);
bool may_write(const Expr& expression, const RoutineRegistry* routines = nullptr);

}  // namespace orbisk::mumps
