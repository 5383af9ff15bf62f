#pragma once
// Parses one line of the M subset. Raises MError <SYNTAX> (or <COMMAND>, <FUNCTION> for
// unknown names) naming the offending text.

#include "Ast.h"

#include <string_view>

namespace orbisk::mumps {

Line parse(std::string_view line);
// One expression standing alone, such as $G(^SELV(FIRMA,"R")).
ExprPtr parse_expression(std::string_view text);

}  // namespace orbisk::mumps
