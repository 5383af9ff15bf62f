/*
 * Turns one M line into a flat list of tokens in a single left-to-right pass. run calls next
 * repeatedly, and next looks at the current character and hands off to string, number or name;
 * each of these advances the shared index i_ past what it consumed. The token cap is checked
 * before each token is read, so an overlong line fails without scanning the rest. An End token
 * carrying the line length always comes last. Token positions are byte offsets into the line,
 * which the parser quotes in its error messages.
 */
#include "Lexer.h"

#include "number/Errors.h"

namespace orbisk::mumps {
namespace {

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

class Lexer {
public:
    explicit Lexer(std::string_view line) : line_(line) {}

    std::vector<Token> run(std::size_t max_tokens) {
        while (i_ < line_.size()) {
            if (tokens_.size() == max_tokens)
                throw MError(ErrorCode::Syntax, "a line of more than " + std::to_string(max_tokens) + " words and signs");
            tokens_.push_back(next());
        }
        tokens_.push_back({TokenKind::End, "", line_.size()});
        return std::move(tokens_);
    }

private:
    char peek(std::size_t ahead = 0) const {
        return i_ + ahead < line_.size() ? line_[i_ + ahead] : '\0';
    }

    Token next() {
        const std::size_t start = i_;
        const char c = line_[i_];
        if (c == ' ') {
            ++i_;
            return {TokenKind::Space, " ", start};
        }
        if (c == '"') return string(start);
        // A dot starts a number only when a digit follows, so .5 is a number while a lone dot is
        // read as the "." symbol.
        if (is_digit(c) || (c == '.' && is_digit(peek(1)))) return number(start);
        // Names start with a letter or % and go on with letters and digits only, so "P0" is one
        // name and "A_B" is a name, a symbol and a name.
        if (is_alpha(c) || c == '%') return {TokenKind::Name, name(), start};
        if (c == '$') {
            ++i_;
            if (peek() == '$') {
                ++i_;
                return {TokenKind::DollarDollar, "$$", start};
            }
            // "$$" is taken whole before this check, so a single "$" must be followed directly by
            // a name; "$ P" and "$(" both fail.
            if (!is_alpha(peek()) && peek() != '%') throw MError(ErrorCode::Syntax, "\"$\" without a name");
            return {TokenKind::Dollar, name(), start};
        }
        // The two-character "]]" is tested before the one-character table, which would otherwise
        // split it into two "]" tokens.
        if (c == ']' && peek(1) == ']') {
            i_ += 2;
            return {TokenKind::Symbol, "]]", start};
        }
        static constexpr std::string_view symbols = "^(),:=+-*/\\#_<>[]'&!?.@";
        if (symbols.find(c) != std::string_view::npos) {
            ++i_;
            return {TokenKind::Symbol, std::string(1, c), start};
        }
        // The reported position is 1-based, one more than the stored offset.
        throw MError(ErrorCode::Syntax, "unexpected character at " + std::to_string(start + 1));
    }

    std::string name() {
        const std::size_t start = i_;
        ++i_;
        while (is_alnum(peek())) ++i_;
        return std::string(line_.substr(start, i_ - start));
    }

    // A doubled quote stands for one quote in the value: the text "a""b" yields a"b. The closing
    // quote is consumed after the loop, and reaching the end first raises <SYNTAX>.
    Token string(std::size_t start) {
        std::string value;
        ++i_;
        for (;;) {
            if (i_ >= line_.size()) throw MError(ErrorCode::Syntax, "unterminated string");
            if (line_[i_] == '"') {
                if (peek(1) != '"') break;
                ++i_;
            }
            value += line_[i_++];
        }
        ++i_;
        return {TokenKind::String, std::move(value), start};
    }

    // Only an uppercase E starts an exponent, and only with a digit after it or after its sign; in
    // 1E or 1E+ the E is left to be read as a name. A dot with no digit after it is also left as a
    // symbol.
    Token number(std::size_t start) {
        while (is_digit(peek())) ++i_;
        if (peek() == '.' && is_digit(peek(1))) {
            ++i_;
            while (is_digit(peek())) ++i_;
        }
        const bool signed_exponent = (peek(1) == '+' || peek(1) == '-') && is_digit(peek(2));
        if (peek() == 'E' && (is_digit(peek(1)) || signed_exponent)) {
            i_ += signed_exponent ? 2 : 1;
            while (is_digit(peek())) ++i_;
        }
        return {TokenKind::Number, std::string(line_.substr(start, i_ - start)), start};
    }

    std::string_view line_;
    std::size_t i_ = 0;
    std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> tokenize(std::string_view line, std::size_t max_tokens) { return Lexer(line).run(max_tokens); }

}  // namespace orbisk::mumps
