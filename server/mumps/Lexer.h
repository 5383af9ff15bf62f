#pragma once
// Splits an M line into tokens. Spaces are tokens: they separate commands and arguments.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::mumps {

enum class TokenKind {
    Name,       // FIRMA, %XTT, P0, S
    Number,     // 12, .5, 1.25, 1E2
    String,     // "a""b" (text holds a"b)
    Dollar,     // $P, $piece, $ZV (text holds the name)
    DollarDollar,
    Symbol,     // one of ^ ( ) , : = + - * / \ # _ < > [ ] ' & ! ? . @ and "]]"
    Space,
    End,
};

struct Token {
    TokenKind kind;
    std::string text;
    std::size_t pos;
};

// Raises <SYNTAX> on an unterminated string, a character outside the language, or a line of
// more than max_tokens tokens (the End token not counted), found before the rest is read.
std::vector<Token> tokenize(std::string_view line, std::size_t max_tokens);

}  // namespace orbisk::mumps
