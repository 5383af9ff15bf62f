/*
 * Turns one M line into the syntax tree the interpreter runs, by recursive descent over a token
 * vector with a single cursor i_. line splits commands on spaces, command dispatches through the
 * command table to per-command argument readers, and these all end up in expression and atom,
 * which build Expr nodes through make. Three limits bound the work: depth_ counts the active
 * expression and atom frames, nodes_ counts the nodes built for the whole line, and each node's
 * height is derived from its children when it is made. Command, function and special names match
 * case-insensitively against full names or abbreviations.
 */
#include "Parser.h"

#include "number/Errors.h"
#include "Lexer.h"
#include "number/Number.h"

#include <algorithm>
#include <cctype>

namespace orbisk::mumps {
namespace {

// Deeper nesting is refused rather than risking the stack.
constexpr int max_nesting = 64;
// Subscripts of one variable, as in GT.M.
constexpr std::size_t max_subscripts = 31;

// The cast to unsigned char is needed because passing a negative char to std::toupper is undefined
// behaviour.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

struct NameEntry {
    std::string_view full;
    std::string_view abbreviation;
};

// Linear scan that returns the first entry whose full name or abbreviation equals the upper-cased
// text. The tables are separate, so "D" means DO as a command and DATA as a function.
template <typename T, std::size_t N>
const std::pair<NameEntry, T>* lookup(const std::pair<NameEntry, T> (&table)[N], std::string_view written) {
    const std::string name = upper(written);
    for (const auto& entry : table)
        if (name == entry.first.full || name == entry.first.abbreviation) return &entry;
    return nullptr;
}

constexpr std::pair<NameEntry, CommandKind> commands[] = {
    {{"SET", "S"}, CommandKind::Set},     {{"DO", "D"}, CommandKind::Do},
    {{"KILL", "K"}, CommandKind::Kill},   {{"QUIT", "Q"}, CommandKind::Quit},
    {{"IF", "I"}, CommandKind::If},       {{"WRITE", "W"}, CommandKind::Write},
    {{"JOB", "J"}, CommandKind::Job},
};

constexpr std::pair<NameEntry, Intrinsic> functions[] = {
    {{"ASCII", "A"}, Intrinsic::Ascii},       {{"CHAR", "C"}, Intrinsic::Char},
    {{"DATA", "D"}, Intrinsic::Data},         {{"EXTRACT", "E"}, Intrinsic::Extract},
    {{"FIND", "F"}, Intrinsic::Find},         {{"GET", "G"}, Intrinsic::Get},
    {{"JUSTIFY", "J"}, Intrinsic::Justify},   {{"LENGTH", "L"}, Intrinsic::Length},
    {{"ORDER", "O"}, Intrinsic::Order},       {{"PIECE", "P"}, Intrinsic::Piece},
    {{"TRANSLATE", "TR"}, Intrinsic::Translate},
};

constexpr std::pair<NameEntry, SpecialVariable> specials[] = {
    {{"TEST", "T"}, SpecialVariable::Test},
    {{"ZVERSION", "ZV"}, SpecialVariable::ZVersion},
};

// Smallest and largest argument counts; the first argument of $D, $G, $O is a variable.
struct Arity {
    std::size_t min, max;
};

// The maximum for $CHAR is 255. Intrinsics not listed get {0, 0}, and since a call always has at
// least one argument, such a call fails the count check.
Arity arity(Intrinsic f) {
    switch (f) {
    case Intrinsic::Ascii: return {1, 2};
    case Intrinsic::Char: return {1, 255};
    case Intrinsic::Data: return {1, 1};
    case Intrinsic::Extract: return {1, 3};
    case Intrinsic::Find: return {2, 3};
    case Intrinsic::Get: return {1, 2};
    case Intrinsic::Justify: return {2, 3};
    case Intrinsic::Length: return {1, 2};
    case Intrinsic::Order: return {1, 2};
    case Intrinsic::Piece: return {2, 4};
    case Intrinsic::Translate: return {2, 3};
    }
    return {0, 0};
}

bool takes_variable(Intrinsic f) {
    return f == Intrinsic::Data || f == Intrinsic::Get || f == Intrinsic::Order;
}

class Parser {
public:
    // tokenize runs in the constructor, so lexical errors are raised before any parsing starts.
    Parser(std::string_view text, std::size_t max_tokens) : text_(text), tokens_(tokenize(text, max_tokens)) {}

    // Leading spaces are skipped. After each command a single space is required and any further
    // spaces are skipped, so "S X=1  W X" yields two commands.
    Line line() {
        Line result{std::string(text_), {}};
        skip_spaces();
        while (!at_end()) {
            if (result.commands.size() == max_line_commands)
                fail("more than " + std::to_string(max_line_commands) + " commands in one line");
            result.commands.push_back(command());
            if (at_end()) break;
            expect_space("after a command");
            skip_spaces();
        }
        return result;
    }

    ExprPtr standalone_expression() {
        ExprPtr e = expression();
        if (!at_end()) fail("unexpected text after the expression");
        return e;
    }

private:
    // ---- tokens
    const Token& peek(std::size_t ahead = 0) const {
        // Indices past the end are clamped to the last token, which is End, so reading beyond the
        // line keeps returning End instead of going out of range.
        return tokens_[std::min(i_ + ahead, tokens_.size() - 1)];
    }
    // i_ may move past the last index, but the same clamp keeps the read on End.
    const Token& take() { return tokens_[std::min(i_++, tokens_.size() - 1)]; }
    bool at_end() const { return peek().kind == TokenKind::End; }
    bool at_space_or_end() const { return peek().kind == TokenKind::Space || at_end(); }
    bool is_symbol(std::string_view s, std::size_t ahead = 0) const {
        return peek(ahead).kind == TokenKind::Symbol && peek(ahead).text == s;
    }
    bool accept(std::string_view symbol) {
        if (!is_symbol(symbol)) return false;
        ++i_;
        return true;
    }
    void expect(std::string_view symbol) {
        if (!accept(symbol)) fail("expected \"" + std::string(symbol) + "\"");
    }
    void expect_space(const char* where) {
        if (peek().kind != TokenKind::Space) fail(std::string("expected a space ") + where);
        ++i_;
    }
    void skip_spaces() {
        while (peek().kind == TokenKind::Space) ++i_;
    }
    [[noreturn]] void fail(const std::string& what) const {
        const Token& t = peek();
        // The message quotes up to 20 characters of source text from the failing token's position.
        std::string at = t.kind == TokenKind::End ? "the end of the line" : "\"" + std::string(text_.substr(t.pos, 20)) + "\"";
        throw MError(ErrorCode::Syntax, what + " at " + at);
    }

    // ---- commands
    Command command() {
        const Token& name = take();
        if (name.kind != TokenKind::Name) fail("expected a command");
        const auto* known = lookup(commands, name.text);
        // An unknown command name raises a Command error rather than a Syntax error.
        if (!known) throw MError(ErrorCode::Command, name.text);
        Command cmd{known->second, name.text, name.pos, nullptr, {}, {}, {}, {}, {}, nullptr};
        // A postcondition follows the name directly, as in S:X=1 Y=2.
        if (accept(":")) cmd.postcondition = expression();
        if (at_end()) return cmd;
        expect_space("after the command name");
        // With a space after the name, a second space or the end of the line means the command has
        // no arguments, as in "K  W 1".
        if (at_space_or_end()) return cmd;  // argumentless: two spaces or the end
        switch (cmd.kind) {
        case CommandKind::Set: list([&] { cmd.set.push_back(set_argument()); }); break;
        case CommandKind::Do: list([&] { cmd.entries.push_back(do_argument()); }); break;
        // Job parameters and time-outs (J X^Y:...) are not part of the subset.
        case CommandKind::Job: list([&] { cmd.entries.push_back({entry_ref(), nullptr}); }); break;
        case CommandKind::Kill: list([&] { cmd.kill.push_back(variable()); }); break;
        case CommandKind::If: list([&] { cmd.conditions.push_back(expression()); }); break;
        case CommandKind::Write: list([&] { write_argument(cmd.write); }); break;
        // QUIT takes one expression, not a comma list.
        case CommandKind::Quit: cmd.quit_value = expression(); break;
        }
        return cmd;
    }

    // Reads at least one item, then more for as long as a comma follows.
    template <typename F>
    void list(F one) {
        do one();
        while (accept(","));
    }

    // A parenthesised target list assigns one value to several targets, as in S (A,B)=0.
    SetArgument set_argument() {
        SetArgument arg;
        if (accept("(")) {
            list([&] { arg.targets.push_back(set_target()); });
            expect(")");
        } else {
            arg.targets.push_back(set_target());
        }
        expect("=");
        arg.value = expression();
        return arg;
    }

    // Only $PIECE and $EXTRACT may appear on the left. The argument count excludes the variable:
    // $P(X,",",2)=1 has two arguments, and $PIECE needs one to three while $EXTRACT takes at most
    // two.
    SetTarget set_target() {
        SetTarget target;
        if (peek().kind != TokenKind::Dollar) {
            target.variable = variable();
            return target;
        }
        const auto* f = lookup(functions, peek().text);
        if (!f || (f->second != Intrinsic::Piece && f->second != Intrinsic::Extract))
            fail("only $PIECE and $EXTRACT may be set");
        ++i_;
        target.kind = f->second == Intrinsic::Piece ? SetTarget::Kind::Piece : SetTarget::Kind::Extract;
        expect("(");
        target.variable = variable();
        while (accept(",")) target.args.push_back(expression());
        expect(")");
        const std::size_t count = target.args.size();
        if (target.kind == SetTarget::Kind::Piece ? (count < 1 || count > 3) : count > 2)
            throw MError(ErrorCode::Function, "wrong number of arguments to $" + std::string(f->first.full) + " on the left of SET");
        return target;
    }

    DoArgument do_argument() {
        DoArgument arg;
        arg.entry = entry_ref();
        if (accept(":")) arg.postcondition = expression();
        return arg;
    }

    EntryRef entry_ref() {
        EntryRef ref;
        // A numeric label must be all digits, so 1.5 or 1E2 is refused. At least a label or a
        // routine is required. has_args separates D X() from D X.
        if (peek().kind == TokenKind::Name || peek().kind == TokenKind::Number) {
            if (peek().kind == TokenKind::Number &&
                !std::all_of(peek().text.begin(), peek().text.end(), [](char c) { return c >= '0' && c <= '9'; }))
                fail("expected a label");
            ref.label = take().text;
        }
        if (accept("^")) {
            if (peek().kind != TokenKind::Name) fail("expected a routine name");
            ref.routine = take().text;
        }
        if (ref.label.empty() && ref.routine.empty()) fail("expected a label or ^routine");
        if (accept("(")) {
            ref.has_args = true;
            if (!accept(")")) {
                list([&] { ref.args.push_back(expression()); });
                expect(")");
            }
        }
        return ref;
    }

    // An expression, *code, or a run of formats such as !!?10.
    void write_argument(std::vector<WriteItem>& items) {
        // A run of formats such as !!?10 becomes NewLine, NewLine, Tab(10) within one argument. An
        // expression is read only when no format was seen, so text after formats needs a comma.
        if (accept("*")) {
            items.push_back({WriteItem::Kind::Char, expression()});
            return;
        }
        bool format = false;
        for (;;) {
            if (accept("!")) {
                items.push_back({WriteItem::Kind::NewLine, nullptr});
            } else if (accept("#")) {
                items.push_back({WriteItem::Kind::FormFeed, nullptr});
            } else if (accept("?")) {
                items.push_back({WriteItem::Kind::Tab, expression()});
            } else {
                break;
            }
            format = true;
        }
        if (!format) items.push_back({WriteItem::Kind::Expression, expression()});
    }

    // ---- expressions
    struct DepthGuard {
        // Both expression and atom take a guard, so each parenthesis level costs two, and about 32
        // nested parentheses fit within max_nesting.
        explicit DepthGuard(Parser& p) : p(p) {
            if (++p.depth_ > max_nesting) p.fail("expression nested too deeply");
        }
        ~DepthGuard() { --p.depth_; }
        Parser& p;
    };

    // Every node counts against max_line_nodes for the whole line. Height is capped separately
    // because a chain such as 1+1+1+... builds a left-nested tree that grows one level per
    // operator while depth_ stays flat.
    ExprPtr make(std::size_t pos, auto node) {
        if (++nodes_ > max_line_nodes) fail("more than " + std::to_string(max_line_nodes) + " expressions in one line");
        auto e = std::make_unique<Expr>();
        e->pos = pos;
        e->node = std::move(node);
        e->height = 1 + child_height(e->node);
        if (e->height > max_expression_height) fail("expression too long or nested too deeply");
        return e;
    }

    // The children's heights are already known: this looks one level down only.
    static int child_height(const decltype(Expr::node)& node) {
        int h = 0;
        auto take = [&h](const ExprPtr& e) {
            if (e) h = std::max(h, e->height);
        };
        auto take_all = [&](const std::vector<ExprPtr>& list) {
            for (const ExprPtr& e : list) take(e);
        };
        std::visit(
            [&](const auto& n) {
                using T = std::decay_t<decltype(n)>;
                if constexpr (std::is_same_v<T, Variable>) {
                    take_all(n.subscripts);
                } else if constexpr (std::is_same_v<T, Unary>) {
                    take(n.operand);
                } else if constexpr (std::is_same_v<T, Binary>) {
                    take(n.left);
                    take(n.right);
                } else if constexpr (std::is_same_v<T, FunctionCall>) {
                    take_all(n.args);
                } else if constexpr (std::is_same_v<T, Select>) {
                    for (const SelectCase& c : n.cases) {
                        take(c.condition);
                        take(c.value);
                    }
                } else if constexpr (std::is_same_v<T, Extrinsic>) {
                    take_all(n.entry.args);
                }
            },
            node);
        return h;
    }

    // Binary operators are applied strictly left to right, without precedence.
    ExprPtr expression() {
        DepthGuard guard(*this);
        ExprPtr left = atom();
        for (;;) {
            // The node's position is the operator, or the "'" when the operator is negated.
            const std::size_t pos = peek().pos;
            bool negated = false;
            if (is_symbol("'") && binary_op(1)) {
                negated = true;
                ++i_;
            }
            auto op = binary_op(0);
            if (!op) {
                if (negated) fail("expected an operator after \"'\"");
                return left;
            }
            ++i_;
            // Only relational operators can be negated, so '= works but '+ and '& fail.
            if (negated && !is_relation(*op)) fail("operator cannot be negated");
            ExprPtr right = atom();
            left = make(pos, Binary{*op, negated, std::move(left), std::move(right)});
        }
    }

    static bool is_relation(BinaryOp op) {
        return op == BinaryOp::Equals || op == BinaryOp::Less || op == BinaryOp::Greater ||
               op == BinaryOp::Contains || op == BinaryOp::Follows || op == BinaryOp::SortsAfter;
    }

    std::optional<BinaryOp> binary_op(std::size_t ahead) const {
        const Token& t = peek(ahead);
        if (t.kind != TokenKind::Symbol) return std::nullopt;
        static const std::pair<std::string_view, BinaryOp> ops[] = {
            {"_", BinaryOp::Concat},   {"+", BinaryOp::Add},        {"-", BinaryOp::Subtract},
            {"*", BinaryOp::Multiply}, {"/", BinaryOp::Divide},     {"\\", BinaryOp::IntDivide},
            {"#", BinaryOp::Modulo},   {"=", BinaryOp::Equals},     {"<", BinaryOp::Less},
            {">", BinaryOp::Greater},  {"[", BinaryOp::Contains},   {"]", BinaryOp::Follows},
            {"]]", BinaryOp::SortsAfter}, {"&", BinaryOp::And},     {"!", BinaryOp::Or},
        };
        for (const auto& [text, op] : ops)
            if (t.text == text) return op;
        return std::nullopt;
    }

    // A unary operator applies to one atom only: -2+3 is (-2)+3. A parenthesised expression
    // returns its inner node without adding one.
    ExprPtr atom() {
        DepthGuard guard(*this);
        const Token& t = peek();
        switch (t.kind) {
        case TokenKind::String: {
            ++i_;
            return make(t.pos, StringLiteral{t.text});
        }
        case TokenKind::Number: {
            ++i_;
            // The literal keeps both its text as written and its canonical form.
            return make(t.pos, NumberLiteral{t.text, canonical(t.text)});
        }
        case TokenKind::Name: {
            const std::size_t pos = t.pos;
            return make(pos, variable());
        }
        case TokenKind::Dollar: return intrinsic();
        case TokenKind::DollarDollar: {
            ++i_;
            return make(t.pos, Extrinsic{entry_ref()});
        }
        case TokenKind::Symbol:
            // "^" begins a global variable reference.
            if (t.text == "^") {
                const std::size_t pos = t.pos;
                return make(pos, variable());
            }
            if (t.text == "(") {
                ++i_;
                ExprPtr inner = expression();
                expect(")");
                return inner;
            }
            if (t.text == "+" || t.text == "-" || t.text == "'") {
                ++i_;
                const UnaryOp op = t.text == "+" ? UnaryOp::Plus : t.text == "-" ? UnaryOp::Minus : UnaryOp::Not;
                return make(t.pos, Unary{op, atom()});
            }
            break;
        default: break;
        }
        // fail does not return, so no value is needed after it.
        fail("expected an expression");
    }

    // Each subscript is a full expression. An empty one, as in X(1,) or X(), fails with "missing
    // subscript".
    Variable variable() {
        Variable v;
        v.global = accept("^");
        if (peek().kind != TokenKind::Name) fail(v.global ? "expected a global name" : "expected a variable");
        v.name = take().text;
        if (accept("(")) {
            list([&] {
                if (is_symbol(",") || is_symbol(")")) fail("missing subscript");
                // Each subscript is one level of a variable's tree, freed and walked level by level.
                if (v.subscripts.size() == max_subscripts) fail("more than " + std::to_string(max_subscripts) + " subscripts");
                v.subscripts.push_back(expression());
            });
            expect(")");
        }
        return v;
    }

    // Specials are matched first, then $SELECT or $S, then the function table, so $S always means
    // $SELECT.
    ExprPtr intrinsic() {
        const Token& t = take();
        if (const auto* s = lookup(specials, t.text)) return make(t.pos, Special{s->second, t.text});
        if (upper(t.text) == "SELECT" || upper(t.text) == "S") return make(t.pos, select());
        const auto* f = lookup(functions, t.text);
        if (!f) throw MError(ErrorCode::Function, "$" + t.text);
        // The name is kept as written, for use in later error messages.
        FunctionCall call{f->second, t.text, {}};
        expect("(");
        if (takes_variable(f->second)) {
            const std::size_t pos = peek().pos;
            // For $DATA, $GET and $ORDER the first argument must begin with a name or "^", so
            // $G(1) fails here; the later arguments are free expressions.
            if (peek().kind != TokenKind::Name && !is_symbol("^")) fail("expected a variable");
            call.args.push_back(make(pos, variable()));
            while (accept(",")) call.args.push_back(expression());
        } else {
            list([&] { call.args.push_back(expression()); });
        }
        expect(")");
        // Argument counts are checked only after the closing parenthesis, against the table in
        // arity.
        const Arity a = arity(f->second);
        if (call.args.size() < a.min || call.args.size() > a.max)
            throw MError(ErrorCode::Function, "wrong number of arguments to $" + std::string(f->first.full));
        return make(t.pos, std::move(call));
    }

    // Each case is condition:value, separated by commas, with at least one case.
    Select select() {
        Select s;
        expect("(");
        list([&] {
            SelectCase c;
            c.condition = expression();
            expect(":");
            c.value = expression();
            s.cases.push_back(std::move(c));
        });
        expect(")");
        return s;
    }

    std::string_view text_;
    std::vector<Token> tokens_;
    std::size_t i_ = 0;
    int depth_ = 0;
    std::size_t nodes_ = 0;
};

}  // namespace

// A new Parser is built for each call, so no state carries over from one line to the next.
Line parse(std::string_view line, std::size_t max_tokens) { return Parser(line, max_tokens).line(); }

// The whole text must form one expression; any text left after it fails.
ExprPtr parse_expression(std::string_view text, std::size_t max_tokens) {
    return Parser(text, max_tokens).standalone_expression();
}

}  // namespace orbisk::mumps
