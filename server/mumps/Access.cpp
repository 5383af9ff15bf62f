/*
 * Decides, before a line or expression runs, whether it might change globals, by walking its
 * parsed tree. A Scan visits commands, their arguments and every subexpression recursively. Any
 * part that may write makes the whole answer true, with no regard for postconditions or IF
 * conditions that would skip it at run time. Sets and kills of globals count as writes, as do JOB
 * and every call the routine registry does not list as reading only. Kinds the scan does not
 * handle count as writing, so an unknown case errs toward a write transaction.
 */
#include "Access.h"

#include <algorithm>

namespace orbisk::mumps {
namespace {

class Scan {
public:
    explicit Scan(const RoutineRegistry* routines) : routines_(routines) {}

    bool any(const std::vector<ExprPtr>& expressions) const {
        return std::any_of(expressions.begin(), expressions.end(), [this](const ExprPtr& e) { return writes(e); });
    }

    // An absent expression, such as a missing postcondition, never writes.
    bool writes(const ExprPtr& e) const { return e && writes(*e); }

    bool writes(const Expr& expression) const {
        return std::visit(
            [this](const auto& n) -> bool {
                using T = std::decay_t<decltype(n)>;
                // $$label^routine is judged like a DO of the same entry.
                if constexpr (std::is_same_v<T, Extrinsic>)
                    return writes(n.entry);
                else if constexpr (std::is_same_v<T, Variable>)
                    return writes(n);
                else if constexpr (std::is_same_v<T, Unary>)
                    return writes(n.operand);
                else if constexpr (std::is_same_v<T, Binary>)
                    return writes(n.left) || writes(n.right);
                else if constexpr (std::is_same_v<T, FunctionCall>)
                    return any(n.args);
                else if constexpr (std::is_same_v<T, Select>)
                    return std::any_of(n.cases.begin(), n.cases.end(), [this](const SelectCase& c) {
                        return writes(c.condition) || writes(c.value);
                    });
                else
                    return false;  // literals, $TEST, $ZVERSION
            },
            expression.node);
    }

    bool writes(const Line& line) const {
        return std::any_of(line.commands.begin(), line.commands.end(),
                           [this](const Command& c) { return writes(c); });
    }

private:
    // Reading a variable, global or local, writes only if a subscript expression does.
    bool writes(const Variable& v) const { return any(v.subscripts); }

    // A global on the left of SET or in a KILL is a write; its subscripts are evaluated as well.
    bool writes_target(const Variable& v) const { return v.global || writes(v); }

    // A call writes unless the routine is registered as reading only; an entry without ^routine
    // or one the registry does not know counts as writing.
    bool writes(const EntryRef& entry) const {
        // $$X or D X (no routine) is a write. So is D A^B when the registry lacks it or no
        // registry is given. D A^B listed as reading only still writes when one of its arguments
        // does.
        return !routines_ || entry.routine.empty() || !routines_->reads_only(entry.label, entry.routine) ||
               any(entry.args);
    }

    bool writes(const Command& c) const {
        if (writes(c.postcondition)) return true;
        switch (c.kind) {
        case CommandKind::Do:
            // An argumentless DO runs the lines below it: there are none to look at.
            return c.entries.empty() || std::any_of(c.entries.begin(), c.entries.end(), [this](const DoArgument& d) {
                       return writes(d.postcondition) || writes(d.entry);
                   });
        case CommandKind::Job:
            // JOB counts as a write whatever the registry says.
            return true;
        case CommandKind::Set:
            return std::any_of(c.set.begin(), c.set.end(), [this](const SetArgument& a) {
                // S X=1 is no write. S ^G(1)=1 is one. S X($$F^R)=1 is one unless F^R reads only.
                return writes(a.value) || std::any_of(a.targets.begin(), a.targets.end(), [this](const SetTarget& t) {
                           return writes_target(t.variable) || any(t.args);
                       });
            });
        // An argumentless KILL has no variables, so it is judged a read: it clears locals only.
        case CommandKind::Kill:
            return std::any_of(c.kill.begin(), c.kill.end(), [this](const Variable& v) { return writes_target(v); });
        case CommandKind::If:
            // IF only reads its conditions.
            return any(c.conditions);
        case CommandKind::Write:
            return std::any_of(c.write.begin(), c.write.end(), [this](const WriteItem& w) { return writes(w.value); });
        case CommandKind::Quit:
            return writes(c.quit_value);
        }
        // Reached for a kind outside the switch; it is taken as a write.
        return true;
    }

    // May be null, in which case every routine call counts as writing.
    const RoutineRegistry* routines_;
};

}  // namespace

bool may_write(const Expr& expression, const RoutineRegistry* routines) { return Scan(routines).writes(expression); }

bool may_write(const Line& line, const RoutineRegistry* routines) { return Scan(routines).writes(line); }

}  // namespace orbisk::mumps
