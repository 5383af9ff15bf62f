#include "Access.h"

#include <algorithm>

namespace orbisk::mumps {
namespace {

bool any_may_write(const std::vector<ExprPtr>& expressions) {
    return std::any_of(expressions.begin(), expressions.end(),
                       [](const ExprPtr& e) { return e && may_write(*e); });
}

bool may_write(const ExprPtr& e) { return e && may_write(*e); }

bool may_write(const Variable& v) { return any_may_write(v.subscripts); }

// A global on the left of SET or in a KILL is a write; its subscripts are evaluated as well.
bool may_write_target(const Variable& v) { return v.global || may_write(v); }

bool may_write(const Command& c) {
    if (may_write(c.postcondition)) return true;
    switch (c.kind) {
    case CommandKind::Do:
    case CommandKind::Job:
        return true;
    case CommandKind::Set:
        return std::any_of(c.set.begin(), c.set.end(), [](const SetArgument& a) {
            return may_write(a.value) || std::any_of(a.targets.begin(), a.targets.end(), [](const SetTarget& t) {
                       return may_write_target(t.variable) || any_may_write(t.args);
                   });
        });
    case CommandKind::Kill:
        return std::any_of(c.kill.begin(), c.kill.end(), may_write_target);
    case CommandKind::If:
        return any_may_write(c.conditions);
    case CommandKind::Write:
        return std::any_of(c.write.begin(), c.write.end(), [](const WriteItem& w) { return may_write(w.value); });
    case CommandKind::Quit:
        return may_write(c.quit_value);
    }
    return true;
}

}  // namespace

bool may_write(const Expr& expression) {
    return std::visit(
        [](const auto& n) -> bool {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, Extrinsic>)
                return true;
            else if constexpr (std::is_same_v<T, Variable>)
                return may_write(n);
            else if constexpr (std::is_same_v<T, Unary>)
                return may_write(n.operand);
            else if constexpr (std::is_same_v<T, Binary>)
                return may_write(n.left) || may_write(n.right);
            else if constexpr (std::is_same_v<T, FunctionCall>)
                return any_may_write(n.args);
            else if constexpr (std::is_same_v<T, Select>)
                return std::any_of(n.cases.begin(), n.cases.end(), [](const SelectCase& c) {
                    return may_write(c.condition) || may_write(c.value);
                });
            else
                return false;  // literals, $TEST, $ZVERSION
        },
        expression.node);
}

bool may_write(const Line& line) {
    return std::any_of(line.commands.begin(), line.commands.end(),
                       [](const Command& c) { return may_write(c); });
}

}  // namespace orbisk::mumps
