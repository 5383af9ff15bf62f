/*
 * Tests the M line parser: parse turns one line into a Line of Commands, parse_expression turns
 * one expression into an ExprPtr tree, and every refusal is thrown as MError carrying an
 * ErrorCode. The tests cover the line shapes the client programs send, the shape of the trees the
 * parser builds, case-insensitive and abbreviated commands, and the two-space rule after
 * argumentless commands. They also pin the error code for each kind of malformed line and the
 * limits on bracket depth, tree height and subscript count.
 */
#include "number/Errors.h"
#include "server/mumps/Parser.h"

#include <gtest/gtest.h>

namespace orbisk::mumps {
namespace {

// Every line shape the programs send, with sample values in the holes.
const char* const client_lines[] = {
    R"(S FIRMA=1,FIL=2,PERSONAL="MUE")",
    R"(D ^%XTT)",
    R"(D ^%XTT("0123456789abcdef"))",
    R"(S P0=$P(^FA(0),"`",2) W P0)",
    R"(d HGRP^QXCLSU)",
    R"(d ABTNR^QXCLSU)",
    R"(d UGRP^QXCLSU(12))",
    R"(D GETARF^QXCLSU("SCHRAUBE","1","","","","J",""))",
    R"(D GETARN^QXCLSU)",
    R"(S P0=$$ASCIANSI^%UML($P($G(^B(FIRMA,"L",4711,1)),%,2)) W:$F($ZV,"MSM") P0)",
    R"(d GETKART^QXUSLVA)",
    R"(D GETPCODE^QXUSLVA)",
    R"(D GET1F^QXUSLVA("67000","12","0"))",
    R"(D GET1N^QXUSLVA)",
    R"(D GET1^QXUSLVA(15))",
    R"(D DRU1^QXUSLVA("67000","67100","","0"))",
    R"(S P0=$$ASCIANSI^%UML(^SELV(FIRMA,1,15)) W:$F($ZV,"MSM") P0)",
    R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"12|Meier ""Jr""","DRUCKER1"))",
    R"(S P0=$G(^AM(FIRMA,4,"4006381333931")) W:$F($ZV,"MSM") P0)",
    R"(S P0=$G(^AM(FIRMA,2,"4006381333931")) W:$F($ZV,"MSM") P0)",
    R"(S P0=$$ASCIANSI^%UML($G(^AA(FIRMA,4711,1))) W:$F($ZV,"MSM") P0)",
    R"(S P0=$$ASCIANSI^%UML($G(^AA(FIRMA,4711,2))) W:$F($ZV,"MSM") P0)",
    R"(S P0=^PA(FIRMA,35,"A") W:$F($ZV,"MSM") P0)",
    R"(S P0=$P(^BP(FIRMA,5,1),%,1) W:$F($ZV,"MSM") P0)",
    R"(S P0=$$VKPR^QXUSLVA(1,4711,"4006381333931") W:$F($ZV,"MSM") P0)",
    R"(S P0=$$EST^QXUSLVA(FIRMA,4711,12.5) W:$F($ZV,"MSM") P0)",
    R"(S P0=$P($G(^PA(FIRMA,101,12)),%,1) W:$F($ZV,"MSM") P0)",
    R"(D SET1^QXUSLVA("neu","4711`2`67000`0`Schraube```A`1`2`1.5`1.2`ST`12"))",
    R"(D LOE1^QXUSLVA(15))",
};

TEST(Parser, AcceptsEveryClientLine) {
    // The streamed line names the failing sample, so one bad shape does not hide the others.
    for (const char* line : client_lines) EXPECT_NO_THROW(parse(line)) << line;
}

TEST(Parser, AcceptsTheClientExpressions) {
    // Expressions are also parsed on their own, outside any command, so parse_expression must
    // accept a function around a global reference and an extrinsic call with eleven arguments.
    EXPECT_NO_THROW(parse_expression(R"($G(^SELV(FIRMA,"R")))"));
    EXPECT_NO_THROW(parse_expression(R"($$DruckenKu^QXTLUtils(1,0,4711,54,"MUE","K1",0,1,"2",67220,12345))"));
}

TEST(Parser, GivesTheShapeOfAJobLine) {
    // The doubled quote inside "a""b" is the string's escaped quote, which the check on the third
    // argument expects to come back as a single quote.
    const Line line = parse(R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"a""b","P"))");
    ASSERT_EQ(line.commands.size(), 2u);
    const Command& kill = line.commands[0];
    EXPECT_EQ(kill.kind, CommandKind::Kill);
    ASSERT_EQ(kill.kill.size(), 1u);
    EXPECT_TRUE(kill.kill[0].global);
    EXPECT_EQ(kill.kill[0].name, "SELV");
    // The two subscripts are FIRMA and "R"; the caret sets the global flag and stays out of the
    // name.
    EXPECT_EQ(kill.kill[0].subscripts.size(), 2u);

    const Command& job = line.commands[1];
    EXPECT_EQ(job.kind, CommandKind::Job);
    ASSERT_EQ(job.entries.size(), 1u);
    const EntryRef& entry = job.entries[0].entry;
    EXPECT_EQ(entry.label, "LK");
    EXPECT_EQ(entry.routine, "QXUSLVA");
    ASSERT_EQ(entry.args.size(), 4u);
    EXPECT_EQ(std::get<Variable>(entry.args[0]->node).name, "FIRMA");
    EXPECT_EQ(std::get<StringLiteral>(entry.args[2]->node).value, "a\"b");
}

TEST(Parser, KeepsNumberLiteralsAsWrittenAndCanonical) {
    const Line line = parse("d UGRP^QXCLSU(012.50)");
    // The literal keeps both forms: the source text as written, and the canonical value without
    // the leading zero or the trailing fractional zero, so "012.50" becomes "12.5".
    const auto& lit = std::get<NumberLiteral>(line.commands[0].entries[0].entry.args[0]->node);
    EXPECT_EQ(lit.text, "012.50");
    EXPECT_EQ(lit.value, "12.5");
}

TEST(Parser, BuildsOperatorsLeftToRight) {
    // 2+3*4 is (2+3)*4: the outer node is the multiplication.
    const ExprPtr e = parse_expression("2+3*4");
    const auto& outer = std::get<Binary>(e->node);
    EXPECT_EQ(outer.op, BinaryOp::Multiply);
    EXPECT_EQ(std::get<Binary>(outer.left->node).op, BinaryOp::Add);

    // A leading apostrophe on = does not make a separate unary node: it becomes the negated flag
    // on the Equals node.
    const ExprPtr n = parse_expression("A'=B");
    const auto& negated = std::get<Binary>(n->node);
    EXPECT_EQ(negated.op, BinaryOp::Equals);
    EXPECT_TRUE(negated.negated);
}

TEST(Parser, ReadsCommandsInAnyCaseAndAbbreviated) {
    const struct {
        const char* line;
        CommandKind kind;
    } cases[] = {
        {"S X=1", CommandKind::Set},    {"set X=1", CommandKind::Set},  {"Set X=1", CommandKind::Set},
        {"d ^%XTT", CommandKind::Do},   {"DO ^%XTT", CommandKind::Do},  {"k X", CommandKind::Kill},
        {"KILL X", CommandKind::Kill},  {"q", CommandKind::Quit},       {"QUIT", CommandKind::Quit},
        {"i 1", CommandKind::If},       {"If 1", CommandKind::If},      {"w 1", CommandKind::Write},
        {"write !!,?5,#,*65,1,?X+1", CommandKind::Write}, {"j X^Y", CommandKind::Job}, {"JOB X^Y", CommandKind::Job},
    };
    for (const auto& c : cases) {
        const Line line = parse(c.line);
        ASSERT_EQ(line.commands.size(), 1u) << c.line;
        EXPECT_EQ(line.commands[0].kind, c.kind) << c.line;
    }
}

TEST(Parser, SeparatesArgumentlessCommandsByTwoSpaces) {
    // Q:X and K take no argument, so two spaces must follow each before the next command; four
    // commands result.
    const Line line = parse("Q:X  S Y=1 K  W:1 2");
    ASSERT_EQ(line.commands.size(), 4u);
    EXPECT_NE(line.commands[0].postcondition, nullptr);
    // An argumentless kill is represented by an empty kill list.
    EXPECT_TRUE(line.commands[2].kill.empty());
    EXPECT_EQ(line.commands[3].write.size(), 1u);
}

TEST(Parser, ReadsSetTargetsWithPieceAndExtract) {
    // $P and $E are allowed as set targets, and a bracketed list sets several targets at once.
    const Line line = parse(R"(S $P(X,"^",2)=5,$P(X,"^",2,3)=6,$E(Y,1,2)="ab",(A,B(1))=7)");
    const auto& args = line.commands[0].set;
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0].targets[0].kind, SetTarget::Kind::Piece);
    // $P(X,"^",2,3) has four arguments, and the check expects three, so the variable is not
    // counted in the target's args.
    EXPECT_EQ(args[1].targets[0].args.size(), 3u);
    EXPECT_EQ(args[2].targets[0].kind, SetTarget::Kind::Extract);
    EXPECT_EQ(args[3].targets.size(), 2u);
}

// One malformed line paired with the error code its parse must raise.
struct ErrorCase {
    const char* line;
    ErrorCode want;
};

TEST(Parser, RejectsMalformedLines) {
    // Unknown commands (including XECUTE) raise Command; an unknown function or a $P with one or
    // five arguments raises Function; everything else here, including $G around a literal, raises
    // Syntax.
    const ErrorCase cases[] = {
        {R"(S P0=$P(^BP(FIRMA,5,),%,1))", ErrorCode::Syntax},  // a hole left empty
        {R"(S X="abc)", ErrorCode::Syntax},
        {"S X=", ErrorCode::Syntax},
        {"S X=1,", ErrorCode::Syntax},
        {"S X=(1", ErrorCode::Syntax},
        {"S X=1)", ErrorCode::Syntax},
        {"S X=1,,Y=2", ErrorCode::Syntax},
        {"S X=1S Y=2", ErrorCode::Syntax},
        {"S X=$", ErrorCode::Syntax},
        {"S X=1'+2", ErrorCode::Syntax},
        {"S X=\x01", ErrorCode::Syntax},
        {"S ^=1", ErrorCode::Syntax},
        {"D ^", ErrorCode::Syntax},
        {"S $L(X)=1", ErrorCode::Syntax},
        {"J LK^X(1):5", ErrorCode::Syntax},
        {"W ?", ErrorCode::Syntax},
        {"ZZ X", ErrorCode::Command},
        {"XECUTE \"K\"", ErrorCode::Command},
        {"S X=$ZZ(1)", ErrorCode::Function},
        {"S X=$P(1)", ErrorCode::Function},
        {"S X=$P(1,2,3,4,5)", ErrorCode::Function},
        {"S X=$G(1)", ErrorCode::Syntax},
    };
    for (const ErrorCase& c : cases) {
        try {
            parse(c.line);
            // Reaching this line means the parse succeeded, and that counts as a failure.
            ADD_FAILURE() << "parsed: " << c.line;
        } catch (const MError& e) {
            EXPECT_EQ(e.code(), c.want) << c.line << ": " << e.what();
        }
    }
}

TEST(Parser, RefusesDeepNestingInsteadOfOverflowingTheStack) {
    // Ten thousand nested brackets must raise MError rather than recurse that deep; twenty must
    // still parse.
    const std::string line = "S X=" + std::string(10000, '(') + "1" + std::string(10000, ')');
    EXPECT_THROW(parse(line), MError);
    EXPECT_NO_THROW(parse("S X=" + std::string(20, '(') + "1" + std::string(20, ')')));
}

// A tree as high as its input is long would be freed, scanned and evaluated by recursion as deep:
// every way of making a tree higher is bounded, not only brackets.
TEST(Parser, RefusesTreesHigherThanTheLimit) {
    // Builds "1" followed by n copies of op and "1"; for example, chain("+", 2) is "1+1+1".
    auto chain = [](const std::string& op, int n) {
        std::string s = "1";
        for (int i = 0; i < n; ++i) s += op + "1";
        return s;
    };
    // Wraps the expression in $L n times, so nested_calls(2) is "$L($L(1))".
    auto nested_calls = [](int n) {
        std::string s = "1";
        for (int i = 0; i < n; ++i) s = "$L(" + s + ")";
        return s;
    };
    // Wraps the expression as a subscript n times, so nested_subscripts(2) is "X(X(1))".
    auto nested_subscripts = [](int n) {
        std::string s = "1";
        for (int i = 0; i < n; ++i) s = "X(" + s + ")";
        return s;
    };
    // Long left-to-right chains of +, concatenation and negated equals, a run of unary minus
    // signs, and a mix of brackets with a chain, all of which must be refused.
    const std::string too_high[] = {
        chain("+", 200000),
        chain("_", max_expression_height),
        chain("'=", max_expression_height),
        "1" + chain("+(1", 10) + std::string(10, ')') + chain("*2", max_expression_height),
        std::string(max_expression_height, '-') + "1",
    };
    for (const std::string& e : too_high) {
        // The same expression is tried as a set value, an If condition, a subscript of a set
        // target and an argument of a Do entry; every position must refuse it with Syntax.
        for (const std::string& line : {"S FIRMA=" + e, "I " + e + " S P0=1", "S X(" + e + ")=1", "D X^Y(" + e + ")"}) {
            try {
                parse(line);
                ADD_FAILURE() << "parsed a line of " << line.size() << " bytes";
            } catch (const MError& error) {
                EXPECT_EQ(error.code(), ErrorCode::Syntax) << error.what();
            }
        }
        EXPECT_THROW(parse_expression(e), MError);
    }
    // Nesting through functions and subscripts stays under the bracket limit.
    EXPECT_THROW(parse_expression(nested_calls(100)), MError);
    EXPECT_THROW(parse_expression(nested_subscripts(100)), MError);
    // Just under the limit is accepted, as are two hundred concatenations and twenty levels of
    // calls or subscripts.
    for (const std::string& e : {chain("+", max_expression_height - 1), chain("_", 200), nested_calls(20),
                                 nested_subscripts(20)})
        EXPECT_NO_THROW(parse("S X=" + e)) << e.substr(0, 40);
}

// A local's subscripts are the levels of its tree: as many as a line can hold would make it as deep.
TEST(Parser, AllowsThirtyOneSubscripts) {
    // Thirty-one subscripts are accepted on both a local set and a global kill; one more is
    // refused.
    constexpr std::size_t max_subscripts = 31;
    // Builds X with n subscripts of 1; for example, variable(3) is "X(1,1,1)".
    auto variable = [](std::size_t n) {
        std::string v = "X(1";
        for (std::size_t i = 1; i < n; ++i) v += ",1";
        return v + ")";
    };
    EXPECT_NO_THROW(parse("S " + variable(max_subscripts) + "=1 K ^" + variable(max_subscripts)));
    // Thirty-two subscripts on a set or a kill, and two hundred thousand inside $D, must each
    // raise Syntax.
    for (const std::string& line : {"S " + variable(max_subscripts + 1) + "=1", "S P0=$D(^" + variable(200000) + ")",
                                    "K " + variable(max_subscripts + 1)}) {
        try {
            parse(line);
            ADD_FAILURE() << "parsed " << line.substr(0, 60);
        } catch (const MError& e) {
            EXPECT_EQ(e.code(), ErrorCode::Syntax) << e.what();
        }
    }
}

}  // namespace
}  // namespace orbisk::mumps
