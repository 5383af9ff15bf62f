/*
 * Evaluates parsed expressions to string values against a Session, and resolves variables for the
 * commands. Every value is a string; arithmetic and numeric comparisons parse their operands with
 * Number as they go. A variable becomes a Reference, the variable node plus its evaluated
 * subscripts. read, write, kill, data and order check those subscripts, then send globals to the
 * session's store and locals to its local table. Failures are thrown as MError with an M error
 * code.
 */
#include "Evaluator.h"

#include "number/Errors.h"
#include "Interpreter.h"
#include "server/store/Store.h"

namespace orbisk::mumps::detail {
namespace {

// M truth values as text: "1" or "0".
std::string bool_text(bool b) { return b ? "1" : "0"; }

// Canonical numbers stay bare; other text is quoted with inner quotes doubled, so a"b becomes
// "a""b".
std::string quoted_subscript(const std::string& s) {
    if (store::is_canonical_number(s)) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// An empty subscript is refused, except in last place where $ORDER takes it as the start or end:
// ^G("",1) fails, ^G(1,"") passes only for order.
void require_subscripts(const Reference& r, bool last_may_be_empty) {
    for (std::size_t i = 0; i < r.subs.size(); ++i)
        if (r.subs[i].empty() && !(last_may_be_empty && i + 1 == r.subs.size()))
            throw MError(ErrorCode::Subscript, r.text());
}

}  // namespace

// Refuses any string longer than max_string, naming its size.
std::string checked_length(std::string s) {
    if (s.size() > max_string) throw MError(ErrorCode::MaxString, std::to_string(s.size()) + " bytes");
    return s;
}

// The reference as M would write it, for error texts: ^FA(0,"x").
std::string Reference::text() const {
    std::string out = variable->global ? "^" : "";
    out += variable->name;
    if (!subs.empty()) {
        out += '(';
        for (std::size_t i = 0; i < subs.size(); ++i) {
            if (i) out += ',';
            out += quoted_subscript(subs[i]);
        }
        out += ')';
    }
    return out;
}

std::string Evaluator::value(const Expr& e) {
    return std::visit(
        [&](const auto& n) -> std::string {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, StringLiteral>) return n.value;
            else if constexpr (std::is_same_v<T, NumberLiteral>) return n.value;
            else if constexpr (std::is_same_v<T, Variable>) return read_defined(reference(n));
            else if constexpr (std::is_same_v<T, Unary>) return unary(n);
            else if constexpr (std::is_same_v<T, Binary>) return binary(n);
            else if constexpr (std::is_same_v<T, FunctionCall>) return function(n);
            else if constexpr (std::is_same_v<T, Select>) return select(n);
            else if constexpr (std::is_same_v<T, Special>) return special(n);
            else return extrinsic(n);
        },
        e.node);
}

std::string Evaluator::unary(const Unary& u) {
    switch (u.op) {
    case UnaryOp::Plus: return number(*u.operand).to_string();
    case UnaryOp::Minus: return number(*u.operand).negated().to_string();
    case UnaryOp::Not: return bool_text(!truth(*u.operand));
    }
    return "";
}

std::string Evaluator::binary(const Binary& b) {
    // Both sides are always evaluated, left first; & and ! do not short-circuit.
    const std::string left = value(*b.left);
    const std::string right = value(*b.right);
    auto num = [](const std::string& s) { return Number::parse(s); };
    auto truth_of = [&](const std::string& s) { return !num(s).is_zero(); };
    bool relation;
    switch (b.op) {
    case BinaryOp::Concat: return checked_length(left + right);
    case BinaryOp::Add: return (num(left) + num(right)).to_string();
    case BinaryOp::Subtract: return (num(left) - num(right)).to_string();
    case BinaryOp::Multiply: return (num(left) * num(right)).to_string();
    case BinaryOp::Divide: return (num(left) / num(right)).to_string();
    case BinaryOp::IntDivide: return int_divide(num(left), num(right)).to_string();
    case BinaryOp::Modulo: return modulo(num(left), num(right)).to_string();
    case BinaryOp::And: return bool_text(truth_of(left) && truth_of(right));
    case BinaryOp::Or: return bool_text(truth_of(left) || truth_of(right));
    // = compares the strings, so "01"="1" is false; < and > compare the numeric values.
    case BinaryOp::Equals: relation = left == right; break;
    case BinaryOp::Less: relation = num(left).compare(num(right)) < 0; break;
    case BinaryOp::Greater: relation = num(left).compare(num(right)) > 0; break;
    case BinaryOp::Contains: relation = left.find(right) != std::string::npos; break;
    case BinaryOp::Follows: relation = left > right; break;  // byte order
    case BinaryOp::SortsAfter: relation = store::collate(left, right) > 0; break;
    default: relation = false;
    }
    // negated flips the relation, for '= '< '> '[ '] ']].
    return bool_text(relation != b.negated);
}

std::string Evaluator::special(const Special& s) {
    switch (s.variable) {
    case SpecialVariable::Test: return bool_text(session_.test);
    case SpecialVariable::ZVersion: return std::string(version_text());
    }
    return "";
}

Reference Evaluator::reference(const Variable& v) {
    Reference r{&v, {}};
    r.subs.reserve(v.subscripts.size());
    // Subscripts are evaluated left to right before any access.
    for (const ExprPtr& sub : v.subscripts) r.subs.push_back(value(*sub));
    return r;
}

std::optional<std::string> Evaluator::read(const Reference& r) {
    require_subscripts(r, false);
    // Empty when the node is undefined; read_defined turns that into an Undefined error.
    if (r.variable->global) return session_.store().get(r.variable->name, r.subs);
    return session_.locals().get(r.variable->name, r.subs);
}

std::string Evaluator::read_defined(const Reference& r) {
    auto v = read(r);
    if (!v) throw MError(ErrorCode::Undefined, r.text());
    return std::move(*v);
}

void Evaluator::write(const Reference& r, std::string value) {
    require_subscripts(r, false);
    if (r.variable->global)
        session_.store().set(r.variable->name, r.subs, value);
    else
        session_.locals().set(r.variable->name, r.subs, std::move(value));
}

void Evaluator::kill(const Reference& r) {
    require_subscripts(r, false);
    if (r.variable->global)
        session_.store().kill(r.variable->name, r.subs);
    else
        session_.locals().kill(r.variable->name, r.subs);
}

int Evaluator::data(const Reference& r) {
    require_subscripts(r, false);
    if (r.variable->global) return session_.store().data(r.variable->name, r.subs);
    return session_.locals().data(r.variable->name, r.subs);
}

std::string Evaluator::order(const Reference& r, int direction) {
    // The last subscript may be empty, so $O(^G("")) gives the first subscript.
    require_subscripts(r, true);
    if (r.subs.empty()) {
        // $ORDER of an unsubscripted global walks global names and returns them with a caret; ""
        // means none remain.
        if (!r.variable->global) throw MError(ErrorCode::Function, "$ORDER of an unsubscripted local " + r.text());
        const std::string next = session_.store().order_global(r.variable->name, direction);
        return next.empty() ? next : "^" + next;
    }
    if (r.variable->global) return session_.store().order(r.variable->name, r.subs, direction);
    return session_.locals().order(r.variable->name, r.subs, direction);
}

std::string Evaluator::select(const Select& s) {
    // The first true condition wins, and later conditions are not evaluated; with none true it is
    // a Select error.
    for (const SelectCase& c : s.cases)
        if (truth(*c.condition)) return value(*c.value);
    throw MError(ErrorCode::Select, "");
}

std::vector<std::string> Evaluator::arguments(const EntryRef& entry) {
    std::vector<std::string> args;
    args.reserve(entry.args.size());
    for (const ExprPtr& a : entry.args) args.push_back(value(*a));
    return args;
}

std::string Evaluator::extrinsic(const Extrinsic& x) {
    const std::vector<std::string> args = arguments(x.entry);
    auto result = session_.call(x.entry.label, x.entry.routine, args);
    // A routine that quits without a value cannot stand in an expression.
    if (!result) throw MError(ErrorCode::NoValue, "$$" + entry_name(x.entry.label, x.entry.routine));
    return std::move(*result);
}

}  // namespace orbisk::mumps::detail
