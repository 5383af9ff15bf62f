#pragma once
// Internal: evaluates expressions and reaches variables for the commands.

#include "Ast.h"
#include "number/Number.h"
#include "Session.h"

#include <optional>
#include <string>

namespace orbisk::mumps::detail {

// Longest string a line may build.
constexpr std::size_t max_string = 1 << 20;
std::string checked_length(std::string s);

// A variable with its subscripts evaluated.
struct Reference {
    const Variable* variable;
    Subscripts subs;
    std::string text() const;  // ^PA(1,35,"X"), for error descriptions
};

class Evaluator {
public:
    explicit Evaluator(Session& session) : session_(session) {}

    Session& session() { return session_; }

    std::string value(const Expr& e);
    Number number(const Expr& e) { return Number::parse(value(e)); }
    bool truth(const Expr& e) { return !number(e).is_zero(); }
    std::int64_t integer(const Expr& e) { return number(e).to_int(); }

    Reference reference(const Variable& v);
    // Raise <SUBSCRIPT> on an empty subscript.
    std::optional<std::string> read(const Reference& r);
    std::string read_defined(const Reference& r);  // <UNDEFINED> when missing
    void write(const Reference& r, std::string value);
    void kill(const Reference& r);
    int data(const Reference& r);
    std::string order(const Reference& r, int direction);

    // One function per intrinsic, in Functions.cpp.
    std::string function(const FunctionCall& call);
    std::string select(const Select& s);
    std::string extrinsic(const Extrinsic& x);
    std::vector<std::string> arguments(const EntryRef& entry);

private:
    std::string unary(const Unary& u);
    std::string binary(const Binary& b);
    std::string special(const Special& s);

    Session& session_;
};

// Shared by $PIECE/$EXTRACT and their SET forms.
std::string piece(std::string_view s, std::string_view delimiter, std::int64_t from, std::int64_t to);
std::string set_piece(std::string_view s, std::string_view delimiter, std::int64_t from, std::int64_t to,
                      std::string_view value);
std::string extract(std::string_view s, std::int64_t from, std::int64_t to);
std::string set_extract(std::string_view s, std::int64_t from, std::int64_t to, std::string_view value);

}  // namespace orbisk::mumps::detail
