/*
 * Decides whether a line of M text from a program session is one of the fixed shapes in the table
 * below. Each shape is parsed once, with its bare holes renamed to locals. A sent line is parsed
 * under a token limit and then compared against each shape, tree against tree, by the fit
 * functions, which descend through commands, arguments and expressions. Each comparison yields
 * Match, BadHole or No: the first shape that matches gives its name, and otherwise the best result
 * chooses between a <SYNTAX> and a <PROTECT> error. The result-node expression goes through the
 * same tree walk, and the job entry is checked by plain comparison.
 */
#include "ProgramLines.h"

#include "number/Errors.h"
#include "server/mumps/Lexer.h"
#include "server/mumps/Parser.h"

#include <algorithm>
#include <string>
#include <vector>

namespace orbisk::objects {
namespace {

using namespace mumps;

// The lines the programs send. This table is the whole surface of a program session.
// "`" is the grave accent, the field delimiter of the server's records.
constexpr LineShape shapes[] = {
    {"S1", R"(S FIRMA=<n>,FIL=<n>,PERSONAL="<user code>")"},
    {"S2", R"(D ^%XTT)"},
    {"S2", R"(D ^%XTT("<token>"))"},
    {"S3", R"(S P0=$P(^FA(0),"`",2) W P0)"},
    {"A1", R"(d HGRP^QXCLSU)"},
    {"A2", R"(d ABTNR^QXCLSU)"},
    {"A3", R"(d UGRP^QXCLSU(<n>))"},
    {"A3", R"(d UGRP^QXCLSU("<main group>"))"},
    {"A4", R"(D GETARF^QXCLSU("<t1>","<t2>","<t3>","<t4>","<t5>","<t6>","<t7>"))"},
    {"A5", R"(D GETARN^QXCLSU)"},
    {"A6", R"(S P0=$$ASCIANSI^%UML($P($G(^B(FIRMA,"L",<n>,1)),%,2)) W:$F($ZV,"MSM") P0)"},
    {"O1", R"(d GETKART^QXUSLVA)"},
    {"O2", R"(D GETPCODE^QXUSLVA)"},
    {"O3", R"(D GET1F^QXUSLVA("<date>","<pcode>","<flag>"))"},
    {"O4", R"(D GET1N^QXUSLVA)"},
    {"O5", R"(D GET1^QXUSLVA(<n>))"},
    {"O6", R"(D DRU1^QXUSLVA("<von>","<bis>","<pcode>","<flag>"))"},
    {"O7", R"(S P0=$$ASCIANSI^%UML(^SELV(FIRMA,1,<n>)) W:$F($ZV,"MSM") P0)"},
    {"O8", R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"<user_anzeige>","<printer id>"))"},
    {"O9", R"(S P0=$G(^AM(FIRMA,4,"<ean>")) W:$F($ZV,"MSM") P0)"},
    {"O9", R"(S P0=$G(^AM(FIRMA,2,"<ean>")) W:$F($ZV,"MSM") P0)"},
    {"O10", R"(S P0=$$ASCIANSI^%UML($G(^AA(FIRMA,<n>,1))) W:$F($ZV,"MSM") P0)"},
    {"O10", R"(S P0=$$ASCIANSI^%UML($G(^AA(FIRMA,<n>,2))) W:$F($ZV,"MSM") P0)"},
    {"O11", R"(S P0=^PA(FIRMA,35,"<type>") W:$F($ZV,"MSM") P0)"},
    {"O12", R"(S P0=$P(^BP(FIRMA,5,<n>),%,1) W:$F($ZV,"MSM") P0)"},
    {"O13", R"(S P0=$$VKPR^QXUSLVA(<n>,<n>,"<ean>") W:$F($ZV,"MSM") P0)"},
    {"O14", R"(S P0=$$EST^QXUSLVA(FIRMA,<n>,<d>) W:$F($ZV,"MSM") P0)"},
    {"O15", R"(S P0=$P($G(^PA(FIRMA,101,<n>)),%,1) W:$F($ZV,"MSM") P0)"},
    {"O16", R"(D SET1^QXUSLVA("<evnr>","<speicher_satz>"))"},
    {"O17", R"(D LOE1^QXUSLVA(<n>))"},
};

// The one expression check_program_expression accepts, parsed once into
// parsed_shapes().result_node; it has no holes.
constexpr const char* result_node_expression = R"($G(^SELV(FIRMA,"R")))";
// Compared byte for byte with the entry a job names: any other spelling of it is refused.
constexpr std::string_view job_entry = "LK^QXUSLVA";

// The bare holes become locals of names no line of the programs uses, so that the shapes
// parse with the interpreter's own parser.
constexpr std::string_view digits_hole = "%HOLEDIGITS";
constexpr std::string_view decimal_hole = "%HOLEDECIMAL";

// Copies the shape, putting a hole name in place of each <n> and <d>. Quoted holes such as "<ean>"
// stay string literals and are found later by is_text_hole. Example: d UGRP^QXCLSU(<n>) becomes d
// UGRP^QXCLSU(%HOLEDIGITS).
std::string with_hole_names(std::string_view shape) {
    std::string out;
    for (std::size_t i = 0; i < shape.size();) {
        if (shape.substr(i, 3) == "<n>") {
            out += digits_hole;
            i += 3;
        } else if (shape.substr(i, 3) == "<d>") {
            out += decimal_hole;
            i += 3;
        } else {
            out += shape[i++];
        }
    }
    return out;
}

// How well a line fits a shape. A bad hole counts only when everything else fits.
enum class Fit { Match, BadHole, No };

// Combines two fits: No wins over BadHole, which wins over Match. As an overloaded operator it
// does not short-circuit, so both sides are always evaluated; fit_command tests for No itself
// before walking the arguments.
Fit operator&&(Fit a, Fit b) {
    if (a == Fit::No || b == Fit::No) return Fit::No;
    return a == Fit::BadHole || b == Fit::BadHole ? Fit::BadHole : Fit::Match;
}

Fit fit_if(bool b) { return b ? Fit::Match : Fit::No; }

// An empty text is not digits, so an empty value never fits a hole.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// At most one dot, with digits after it and maybe none before: "1.5" and ".5" fit, while "5." and
// "1.2.3" do not (in "1.2.3" the fraction "2.3" is not all digits).
bool is_decimal(std::string_view s) {
    const auto dot = s.find('.');
    if (dot == std::string_view::npos) return all_digits(s);
    const std::string_view whole = s.substr(0, dot), fraction = s.substr(dot + 1);
    return (whole.empty() || all_digits(whole)) && all_digits(fraction);
}

const NumberLiteral* number_literal(const Expr& e) { return std::get_if<NumberLiteral>(&e.node); }

// A <n> hole takes only a number literal made of digits alone. Anything else in its place, a
// variable or a negative number included, is a bad hole rather than a different line.
Fit fit_digits(const Expr& e) {
    const NumberLiteral* n = number_literal(e);
    return n && all_digits(n->text) ? Fit::Match : Fit::BadHole;
}

// A <d> hole also takes one leading unary minus, so -1.5 fits; two minuses or a plus do not.
Fit fit_decimal(const Expr& e) {
    const Expr* operand = &e;
    if (const auto* u = std::get_if<Unary>(&e.node); u && u->op == UnaryOp::Minus)
        operand = u->operand.get();
    const NumberLiteral* n = number_literal(*operand);
    return n && is_decimal(n->text) ? Fit::Match : Fit::BadHole;
}

// Only a plain local with one of the two reserved names is a bare hole; a global or subscripted
// variable of that name is not.
const std::string* bare_hole(const Expr& shape) {
    const auto* v = std::get_if<Variable>(&shape.node);
    if (!v || v->global || !v->subscripts.empty()) return nullptr;
    if (v->name != digits_hole && v->name != decimal_hole) return nullptr;
    return &v->name;
}

// A quoted hole is a string literal of more than two bytes between < and >. So "<>" and the "`"
// delimiter are fixed literals that must match exactly, while a hole matches any string literal,
// the empty one included.
bool is_text_hole(const Expr& shape) {
    const auto* s = std::get_if<StringLiteral>(&shape.node);
    return s && s->value.size() > 2 && s->value.front() == '<' && s->value.back() == '>';
}

Fit fit(const Expr& shape, const Expr& line);

// An absent part, such as a postcondition, matches only when both sides lack it.
Fit fit(const ExprPtr& shape, const ExprPtr& line) {
    if (!shape || !line) return fit_if(!shape && !line);
    return fit(*shape, *line);
}

// Actual parameters. Trailing bare holes the line leaves out are empty holes.
Fit fit_list(const std::vector<ExprPtr>& shape, const std::vector<ExprPtr>& line) {
    // More arguments than the shape has never fit. Fewer are allowed: each left-out trailing bare
    // hole makes the fit BadHole, and each other left-out argument makes it No.
    if (line.size() > shape.size()) return Fit::No;
    Fit result = Fit::Match;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i < line.size())
            result = result && fit(shape[i], line[i]);
        else
            result = result && (bare_hole(*shape[i]) ? Fit::BadHole : Fit::No);
    }
    return result;
}

Fit fit_variable(const Variable& shape, const Variable& line) {
    // Name, global flag and subscript count must agree; the subscripts are then compared in order.
    return fit_if(shape.global == line.global && shape.name == line.name &&
                  shape.subscripts.size() == line.subscripts.size()) &&
           fit_list(shape.subscripts, line.subscripts);
}

Fit fit_entry(const EntryRef& shape, const EntryRef& line) {
    // Label and routine must be the same. A line that leaves out the argument list of a shape that
    // has one still passes here, so fit_list sees no arguments and reports the left-out holes; a
    // line with arguments never fits a shape without them.
    return fit_if(shape.label == line.label && shape.routine == line.routine &&
                  shape.has_args == (line.has_args || (shape.has_args && line.args.empty()))) &&
           fit_list(shape.args, line.args);
}

Fit fit(const Expr& shape, const Expr& line) {
    // Holes are checked before node kinds are compared: in the shape a hole is a Variable or
    // StringLiteral, while the line holds a number or any string there.
    if (const std::string* hole = bare_hole(shape))
        return *hole == digits_hole ? fit_digits(line) : fit_decimal(line);
    if (is_text_hole(shape)) return fit_if(std::holds_alternative<StringLiteral>(line.node));
    // Past the holes, both trees must hold the same alternative, which makes the std::get on the
    // line's node below valid.
    if (shape.node.index() != line.node.index()) return Fit::No;

    return std::visit(
        [&](const auto& s) -> Fit {
            using T = std::decay_t<decltype(s)>;
            const T& l = std::get<T>(line.node);
            if constexpr (std::is_same_v<T, StringLiteral>) {
                return fit_if(s.value == l.value);
            } else if constexpr (std::is_same_v<T, NumberLiteral>) {
                return fit_if(s.value == l.value);
            } else if constexpr (std::is_same_v<T, Variable>) {
                return fit_variable(s, l);
            } else if constexpr (std::is_same_v<T, Unary>) {
                return fit_if(s.op == l.op) && fit(s.operand, l.operand);
            } else if constexpr (std::is_same_v<T, Binary>) {
                return fit_if(s.op == l.op && s.negated == l.negated) && fit(s.left, l.left) &&
                       fit(s.right, l.right);
            } else if constexpr (std::is_same_v<T, FunctionCall>) {
                return fit_if(s.function == l.function && s.args.size() == l.args.size()) &&
                       fit_list(s.args, l.args);
            } else if constexpr (std::is_same_v<T, Select>) {
                // A $SELECT fits only with as many cases, each condition and value fitting in
                // order.
                if (s.cases.size() != l.cases.size()) return Fit::No;
                Fit result = Fit::Match;
                for (std::size_t i = 0; i < s.cases.size(); ++i)
                    result = result && fit(s.cases[i].condition, l.cases[i].condition) &&
                             fit(s.cases[i].value, l.cases[i].value);
                return result;
            } else if constexpr (std::is_same_v<T, Special>) {
                return fit_if(s.variable == l.variable);
            } else {
                // Adding a node kind to the variant fails to compile here until it is handled.
                static_assert(std::is_same_v<T, Extrinsic>);
                return fit_entry(s.entry, l.entry);
            }
        },
        shape.node);
}

template <typename T, typename F>
Fit fit_each(const std::vector<T>& shape, const std::vector<T>& line, F fit_one) {
    // Commands, set arguments, targets and the like must have equal lengths; only actual
    // parameters may be shorter, through fit_list.
    if (shape.size() != line.size()) return Fit::No;
    Fit result = Fit::Match;
    for (std::size_t i = 0; i < shape.size(); ++i) result = result && fit_one(shape[i], line[i]);
    return result;
}

Fit fit_command(const Command& s, const Command& l) {
    Fit result = fit_if(s.kind == l.kind) && fit(s.postcondition, l.postcondition) &&
                 fit(s.quit_value, l.quit_value);
    // A different command kind, postcondition or quit value ends the check before the arguments
    // are walked.
    if (result == Fit::No) return result;
    result = result && fit_each(s.set, l.set, [](const SetArgument& a, const SetArgument& b) {
        return fit_each(a.targets, b.targets,
                        [](const SetTarget& x, const SetTarget& y) {
                            return fit_if(x.kind == y.kind) && fit_variable(x.variable, y.variable) &&
                                   fit_if(x.args.size() == y.args.size()) && fit_list(x.args, y.args);
                        }) &&
               fit(a.value, b.value);
    });
    result = result && fit_each(s.entries, l.entries, [](const DoArgument& a, const DoArgument& b) {
        return fit_entry(a.entry, b.entry) && fit(a.postcondition, b.postcondition);
    });
    result = result && fit_each(s.kill, l.kill, fit_variable);
    result = result && fit_each(s.conditions, l.conditions,
                                [](const ExprPtr& a, const ExprPtr& b) { return fit(a, b); });
    return result && fit_each(s.write, l.write, [](const WriteItem& a, const WriteItem& b) {
               return fit_if(a.kind == b.kind) && fit(a.value, b.value);
           });
}

Fit fit_line(const Line& shape, const Line& line) {
    // A line fits only with the same commands in the same order, so a shape's line with one more
    // command appended gives No.
    return fit_each(shape.commands, line.commands, fit_command);
}

struct ParsedShapes {
    std::vector<Line> lines;
    ExprPtr result_node;
};

const ParsedShapes& parsed_shapes() {
    // Built once, on first use, under the parser's default token limit; C++ runs this
    // initialisation only once even when sessions reach it at the same time.
    static const ParsedShapes parsed = [] {
        ParsedShapes p;
        for (const LineShape& s : shapes) p.lines.push_back(parse(with_hole_names(s.line)));
        p.result_node = parse_expression(result_node_expression);
        return p;
    }();
    return parsed;
}

// The most tokens a line of the programs has: twice the longest shape's (a negative number in a
// hole, more spaces). A longer line is refused while it is read, never held whole as a tree.
std::size_t max_program_tokens() {
    // Example: if the longest shape tokenises to 40 tokens, a program's line may have 80.
    static const std::size_t most = [] {
        std::size_t n = 0;
        for (const LineShape& s : shapes) n = std::max(n, tokenize(with_hole_names(s.line), max_line_tokens).size());
        return 2 * n;
    }();
    return most;
}

// The start of a refused line, for its error: a long one is not sent back whole.
std::string quoted(std::string_view text) {
    // Example: a 200-byte line is shown as its first 80 bytes followed by "...".
    constexpr std::size_t shown = 80;
    return text.size() <= shown ? std::string(text) : std::string(text.substr(0, shown)) + "...";
}

// A program's line that does not parse: a syntax error stays one (an empty hole such as
// ^BP(FIRMA,5,) ends up here); names outside the subset are simply not allowed.
template <typename Parse>
auto parse_program_text(std::string_view text, Parse parse_text) {
    try {
        return parse_text(text);
    } catch (const MError& e) {
        // Only syntax errors pass through unchanged; any other error the parser raises becomes
        // <PROTECT>.
        if (e.code() == ErrorCode::Syntax) throw;
        throw MError(ErrorCode::Protect, "not a line of the programs: " + quoted(text));
    }
}

[[noreturn]] void refuse(Fit best, std::string_view text) {
    // BadHole is the best result only when some shape fit in everything but a hole, so the error
    // tells of a known line with a wrong value.
    if (best == Fit::BadHole)
        throw MError(ErrorCode::Syntax, "a value that must be digits is not: " + quoted(text));
    throw MError(ErrorCode::Protect, "not a line of the programs: " + quoted(text));
}

}  // namespace

// The table itself, in its order; several shapes share a name, such as the two named S2.
std::span<const LineShape> program_line_shapes() { return shapes; }

ProgramLine check_program_line(std::string_view text) {
    Line line = parse_program_text(text, [](std::string_view t) { return parse(t, max_program_tokens()); });
    // Every shape is tried in table order. The first Match returns at once with that shape's name,
    // while a BadHole is only remembered in case no shape matches.
    Fit best = Fit::No;
    const std::vector<Line>& parsed = parsed_shapes().lines;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        const Fit f = fit_line(parsed[i], line);
        if (f == Fit::Match) return {shapes[i].name, std::move(line)};
        if (f == Fit::BadHole) best = f;
    }
    refuse(best, text);
}

mumps::ExprPtr check_program_expression(std::string_view text) {
    ExprPtr e = parse_program_text(text, [](std::string_view t) { return parse_expression(t, max_program_tokens()); });
    // The result node has no holes, so BadHole cannot arise here and any mismatch leads refuse to
    // <PROTECT>.
    const Fit f = fit(*parsed_shapes().result_node, *e);
    if (f != Fit::Match) refuse(f, text);
    return e;
}

void check_program_job(std::string_view entry) {
    if (entry != job_entry)
        throw MError(ErrorCode::Protect, "a program may not start " + std::string(entry));
}

mumps::JobLauncher program_job_launcher(mumps::JobLauncher launch) {
    // The check runs before launch, so any entry other than LK^QXUSLVA throws and no job starts.
    return [launch = std::move(launch)](mumps::Session& starter, std::string_view entry,
                                        std::vector<std::string> args) {
        check_program_job(entry);
        launch(starter, entry, std::move(args));
    };
}

}  // namespace orbisk::objects
