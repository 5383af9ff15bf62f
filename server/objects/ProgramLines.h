#pragma once
// What a program's session may run. The programs send a fixed set of M lines, built from
// a few shapes with values put into holes; a program session runs those and nothing else.
// A line is matched on its parsed form, so spacing, command abbreviations and the case of
// command and function names do not matter, while every variable, routine, operator and
// fixed literal must be exactly the shape's. Free M lines run only in an administrator
// session.

#include "server/mumps/Ast.h"
#include "server/mumps/Session.h"

#include <span>
#include <string_view>

namespace orbisk::objects {

// A line shape: the M line with typed holes.
//   <n>        digits, written bare (a record number, a key, a company)
//   <d>        a decimal written bare: digits with at most one "." (a price), optionally negative
//   "<name>"   any string literal; its value is data and never run
struct LineShape {
    const char* name;  // "S1", "A4", "O8" ...
    const char* line;
};

std::span<const LineShape> program_line_shapes();

struct ProgramLine {
    const char* shape;  // the name of the shape it has
    mumps::Line line;
};

// The parsed line and its shape, when it has one of the shapes. Raises MError <SYNTAX> when the line does
// not parse or has a known shape with a bare hole that is empty or not digits; <PROTECT> for
// any other line.
ProgramLine check_program_line(std::string_view line);

// The one expression a program session may evaluate: $G(^SELV(FIRMA,"R")), the result node of
// the booking job. The same errors as check_program_line.
mumps::ExprPtr check_program_expression(std::string_view expression);

// The one routine a program session may start as a job: LK^QXUSLVA. <PROTECT> otherwise.
void check_program_job(std::string_view entry);
// The job launcher of a program session: launch, after check_program_job.
mumps::JobLauncher program_job_launcher(mumps::JobLauncher launch);

}  // namespace orbisk::objects
