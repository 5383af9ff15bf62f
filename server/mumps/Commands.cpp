// The commands, one function each, and the entry points that run a line.

#include "number/Errors.h"
#include "Evaluator.h"
#include "Interpreter.h"
#include "server/store/Store.h"

namespace orbisk::mumps {
namespace {

using detail::Evaluator;
using detail::Reference;

// EndLine stops the remaining commands of the line; it comes from QUIT and from a false IF.
enum class Flow { Next, EndLine };

// The evaluated left side of SET, held so that it can be written after the right side is
// evaluated.
struct Target {
    const SetTarget* target;
    Reference ref;
    std::vector<std::int64_t> positions;  // from/to of $PIECE and $EXTRACT
    std::string delimiter;
};

// For $PIECE and $EXTRACT targets the current value is read first, with an undefined variable
// taken as "". The new value is spliced in and the whole string is written back.
void assign(Evaluator& ev, const Target& t, const std::string& value) {
    if (t.target->kind == SetTarget::Kind::Variable) {
        ev.write(t.ref, value);
        return;
    }
    const std::string old = ev.read(t.ref).value_or("");
    if (t.target->kind == SetTarget::Kind::Piece)
        ev.write(t.ref, detail::set_piece(old, t.delimiter, t.positions[0], t.positions[1], value));
    else
        ev.write(t.ref, detail::set_extract(old, t.positions[0], t.positions[1], value));
}

// The left side is evaluated before the right side, as M orders it.
Target evaluate_target(Evaluator& ev, const SetTarget& target) {
    // Subscripts of the target variable are evaluated here, before the right side.
    Target t{&target, ev.reference(target.variable), {}, {}};
    const auto& a = target.args;
    switch (target.kind) {
    case SetTarget::Kind::Variable: break;
    case SetTarget::Kind::Piece: {
        t.delimiter = ev.value(*a[0]);
        // positions always gets two entries, as assign needs: $P(X,d) gives 1..1, $P(X,d,3) gives
        // 3..3, $P(X,d,2,4) gives 2..4.
        const std::int64_t from = a.size() > 1 ? ev.integer(*a[1]) : 1;
        t.positions = {from, a.size() > 2 ? ev.integer(*a[2]) : from};
        break;
    }
    case SetTarget::Kind::Extract: {
        // $E(X) gives 1..1 and $E(X,3) gives 3..3.
        const std::int64_t from = a.size() > 0 ? ev.integer(*a[0]) : 1;
        t.positions = {from, a.size() > 1 ? ev.integer(*a[1]) : from};
        break;
    }
    }
    return t;
}

Flow run_set(Evaluator& ev, const Command& cmd) {
    if (cmd.set.empty()) throw MError(ErrorCode::Syntax, "SET needs an argument");
    for (const SetArgument& arg : cmd.set) {
        std::vector<Target> targets;
        // All targets are evaluated before the value: S (A,B)=1 writes 1 to both, in written
        // order.
        for (const SetTarget& target : arg.targets) targets.push_back(evaluate_target(ev, target));
        const std::string value = ev.value(*arg.value);
        for (const Target& t : targets) assign(ev, t, value);
    }
    return Flow::Next;
}

Flow run_do(Evaluator& ev, const Command& cmd) {
    // Argumentless DO is refused at run time, as the access scan treats it as a write.
    if (cmd.entries.empty()) throw MError(ErrorCode::Command, "argumentless DO");
    for (const DoArgument& arg : cmd.entries) {
        // A false postcondition skips only that entry; the rest of the DO still runs.
        if (arg.postcondition && !ev.truth(*arg.postcondition)) continue;
        const std::vector<std::string> args = ev.arguments(arg.entry);
        ev.session().call(arg.entry.label, arg.entry.routine, args);
    }
    return Flow::Next;
}

// The actual parameters are evaluated here, in the caller's session; the launcher gets values.
Flow run_job(Evaluator& ev, const Command& cmd) {
    if (cmd.entries.empty()) throw MError(ErrorCode::Syntax, "JOB needs an argument");
    for (const DoArgument& arg : cmd.entries) {
        std::vector<std::string> args = ev.arguments(arg.entry);
        const RoutineEntry& routine = ev.session().routines().find(arg.entry.label, arg.entry.routine);
        const std::string entry = entry_name(arg.entry.label, arg.entry.routine);
        // The argument count is checked against the routine's limit here, before anything is
        // launched; earlier entries of the same JOB may already be launched.
        if (args.size() > routine.max_args) throw MError(ErrorCode::Parameter, entry);
        ev.session().launch_job(entry, std::move(args));
    }
    return Flow::Next;
}

Flow run_kill(Evaluator& ev, const Command& cmd) {
    if (cmd.kill.empty()) {
        // Argumentless KILL clears every local and leaves globals alone.
        ev.session().locals().kill_all();
        return Flow::Next;
    }
    for (const Variable& v : cmd.kill) ev.kill(ev.reference(v));
    return Flow::Next;
}

Flow run_quit(Evaluator&, const Command& cmd) {
    // A plain QUIT ends the line; QUIT with a value has nowhere to return it at line level.
    if (cmd.quit_value) throw MError(ErrorCode::Command, "QUIT with an argument outside a routine");
    return Flow::EndLine;
}

// A false condition ends the rest of the line.
Flow run_if(Evaluator& ev, const Command& cmd) {
    Session& s = ev.session();
    // Argumentless IF goes by $TEST as an earlier IF left it.
    if (cmd.conditions.empty()) return s.test ? Flow::Next : Flow::EndLine;
    for (const ExprPtr& condition : cmd.conditions) {
        // Each condition sets $TEST. In I A,B with A false, B is never evaluated and $TEST stays
        // 0.
        s.test = ev.truth(*condition);
        if (!s.test) return Flow::EndLine;
    }
    return Flow::Next;
}

// Output goes nowhere, but every expression is evaluated for its effects and errors.
Flow run_write(Evaluator& ev, const Command& cmd) {
    // Null when the session keeps no output; the items are still evaluated.
    std::string* out = ev.session().write_output();
    for (const WriteItem& item : cmd.write) {
        std::string text;
        if (item.kind == WriteItem::Kind::Expression) {
            text = ev.value(*item.value);
        } else if (item.kind == WriteItem::Kind::NewLine) {
            text = "\n";
        } else if (item.kind == WriteItem::Kind::FormFeed) {
            text = "\f";
        } else if (item.value) {
            const std::int64_t n = ev.integer(*item.value);
            // A code outside 0..255 writes nothing.
            if (item.kind == WriteItem::Kind::Char && n >= 0 && n < 256) text = std::string(1, static_cast<char>(n));
            // ?n: to column n of the current line, never more than a line's width
            if (item.kind == WriteItem::Kind::Tab && out) {
                // Column counted from the last newline: with "ab\ncd" written, ?5 gives column 2
                // and three spaces. A target at or before the column, or above 255, adds nothing.
                const std::size_t line_start = out->rfind('\n') == std::string::npos ? 0 : out->rfind('\n') + 1;
                const std::int64_t column = static_cast<std::int64_t>(out->size() - line_start);
                if (n > column && n <= 255) text = std::string(static_cast<std::size_t>(n - column), ' ');
            }
        }
        if (out) out->append(text);
    }
    return Flow::Next;
}

Flow run_command(Evaluator& ev, const Command& cmd) {
    // A false postcondition skips this command only; the line continues.
    if (cmd.postcondition && !ev.truth(*cmd.postcondition)) return Flow::Next;
    switch (cmd.kind) {
    case CommandKind::Set: return run_set(ev, cmd);
    case CommandKind::Do: return run_do(ev, cmd);
    case CommandKind::Job: return run_job(ev, cmd);
    case CommandKind::Kill: return run_kill(ev, cmd);
    case CommandKind::Quit: return run_quit(ev, cmd);
    case CommandKind::If: return run_if(ev, cmd);
    case CommandKind::Write: return run_write(ev, cmd);
    }
    // Reached only for a kind outside the switch.
    throw MError(ErrorCode::Command, cmd.name);
}

// Store failures reach the caller as M errors, like every other failure of a line.
template <typename F>
auto guarded(F body) {
    // Only StoreError is converted; MError and other exceptions pass through unchanged.
    try {
        return body();
    } catch (const store::StoreError& e) {
        throw MError(ErrorCode::Database, e.what());
    }
}

}  // namespace

std::string_view version_text() { return "ORBISK M stand-in 0.1"; }

// One Evaluator per line, over the caller's session, so locals and $TEST carry over between lines.
void execute(const Line& line, Session& session) {
    guarded([&] {
        Evaluator ev(session);
        for (const Command& cmd : line.commands)
            if (run_command(ev, cmd) == Flow::EndLine) break;
    });
}

void execute(std::string_view line, Session& session) { execute(parse(line), session); }

std::string evaluate(const Expr& expression, Session& session) {
    // Evaluates a single expression with the same conversion of store failures as a line.
    return guarded([&] { return Evaluator(session).value(expression); });
}

std::string evaluate(std::string_view expression, Session& session) {
    return evaluate(*parse_expression(expression), session);
}

}  // namespace orbisk::mumps
