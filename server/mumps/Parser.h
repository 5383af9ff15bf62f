#pragma once
// Parses one line of the M subset. Raises MError <SYNTAX> (or <COMMAND>, <FUNCTION> for
// unknown names) naming the offending text.

#include "Ast.h"

#include <string_view>

namespace orbisk::mumps {

// max_tokens: a caller that knows its lines are short refuses longer ones before they are parsed.
Line parse(std::string_view line, std::size_t max_tokens = max_line_tokens);
// One expression standing alone, such as $G(^SELV(FIRMA,"R")).
ExprPtr parse_expression(std::string_view text, std::size_t max_tokens = max_line_tokens);

}  // namespace orbisk::mumps
