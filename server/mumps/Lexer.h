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

// Raises <SYNTAX> on an unterminated string or a character outside the language.
std::vector<Token> tokenize(std::string_view line);

}  // namespace orbisk::mumps
