#pragma once
// The parsed form of one M line. Public so that callers can inspect a line's shape
// (which commands, which routines, which literals) before running it.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orbisk::mumps {

// A chain of n binary operators is a tree of height n + 1; brackets add nothing, unary operators,
// functions and subscripts add one level each.
constexpr int max_expression_height = 256;
// The size of one line, whatever it holds: the programs' lines have a few dozen tokens, an
// administrator's a few thousand. A longer line is refused while it is read, before it is held.
constexpr std::size_t max_line_tokens = 65536;
constexpr std::size_t max_line_commands = 1024;
constexpr std::size_t max_line_nodes = 16384;  // expression nodes

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct StringLiteral {
    std::string value;  // inner doubled quotes already undoubled
};

struct NumberLiteral {
    std::string text;   // as written: "01.50"
    std::string value;  // canonical: "1.5"
};

// A local (FIRMA, %, P0(1)) or global (^FA(0)) variable reference.
struct Variable {
    bool global = false;
    std::string name;  // without the caret
    std::vector<ExprPtr> subscripts;
};

enum class UnaryOp { Plus, Minus, Not };

struct Unary {
    UnaryOp op;
    ExprPtr operand;
};

enum class BinaryOp {
    Concat,      // _
    Add,         // +
    Subtract,    // -
    Multiply,    // *
    Divide,      // /
    IntDivide,   // backslash
    Modulo,      // #
    Equals,      // =
    Less,        // <
    Greater,     // >
    Contains,    // [
    Follows,     // ]
    SortsAfter,  // ]]
    And,         // &
    Or,          // !
};

struct Binary {
    BinaryOp op;
    bool negated = false;  // '= '< '> '[ '] ']]
    ExprPtr left;
    ExprPtr right;
};

enum class Intrinsic {
    Ascii, Char, Data, Extract, Find, Get, Justify, Length, Order, Piece, Translate,
};

// $PIECE(...), $G(...) ... ; $SELECT is a node of its own.
struct FunctionCall {
    Intrinsic function;
    std::string name;  // as written, without "$": "P", "piece"
    std::vector<ExprPtr> args;
};

struct SelectCase {
    ExprPtr condition;
    ExprPtr value;
};

struct Select {
    std::vector<SelectCase> cases;
};

enum class SpecialVariable { Test, ZVersion };

struct Special {
    SpecialVariable variable;
    std::string name;  // as written, without "$"
};

// label^routine, ^routine, or label alone; args present when written with parentheses.
struct EntryRef {
    std::string label;    // "" for the routine's top
    std::string routine;  // "" when written without ^routine
    bool has_args = false;
    std::vector<ExprPtr> args;
};

// $$label^routine(args)
struct Extrinsic {
    EntryRef entry;
};

struct Expr {
    std::size_t pos = 0;  // offset in the line
    // Nodes on the longest path down to a leaf, this one included. The parser refuses a tree
    // higher than max_expression_height, so every walk over it (evaluation, scans, freeing)
    // stays within a known depth of recursion whatever the input.
    int height = 1;
    std::variant<StringLiteral, NumberLiteral, Variable, Unary, Binary, FunctionCall, Select,
                 Special, Extrinsic>
        node;
};

// ---- commands

// Left side of SET: a variable, $PIECE(var,delim[,from[,to]]) or $EXTRACT(var[,from[,to]]).
struct SetTarget {
    enum class Kind { Variable, Piece, Extract } kind = Kind::Variable;
    Variable variable;
    std::vector<ExprPtr> args;  // the arguments after the variable
};

struct SetArgument {
    std::vector<SetTarget> targets;  // S (A,B)=1 has two
    ExprPtr value;
};

struct DoArgument {
    EntryRef entry;
    ExprPtr postcondition;  // D X^Y:cond
};

struct WriteItem {
    enum class Kind { Expression, NewLine, FormFeed, Tab, Char } kind = Kind::Expression;
    ExprPtr value;  // the expression, the tab column, the character code
};

enum class CommandKind { Set, Do, Kill, Quit, If, Write, Job };

struct Command {
    CommandKind kind;
    std::string name;  // as written: "S", "set", "d"
    std::size_t pos = 0;
    ExprPtr postcondition;
    // Exactly one is used, by kind; all empty for an argumentless command.
    std::vector<SetArgument> set;
    std::vector<DoArgument> entries;  // DO and JOB
    std::vector<Variable> kill;
    std::vector<ExprPtr> conditions;  // IF
    std::vector<WriteItem> write;
    ExprPtr quit_value;
};

struct Line {
    std::string source;
    std::vector<Command> commands;
};

}  // namespace orbisk::mumps
