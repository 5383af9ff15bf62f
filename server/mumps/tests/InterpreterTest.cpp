/*
 * Tests the M interpreter end to end through a fixture session on a real store file, with the
 * server's routines plus test routines. Each case runs one line the way the server does: P0 is
 * killed, the line runs in a transaction that is committed on success, and P0 is read back as the
 * answer. Cases cover operator order, functions, collation, SET of pieces, postconditions, routine
 * calls, JOB, errors and rollback, and a final test checks the error table.
 */
#include "server/mumps/Interpreter.h"
#include "server/routines/Registry.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orbisk::mumps {
namespace {

struct Case {
    const char* line;
    const char* want;
};

struct ErrorCase {
    const char* line;
    ErrorCode want;
};

struct Job {
    std::string entry;
    std::vector<std::string> args;
};

// A session on a real store file, with the server's routines and a few of the test's own.
class Interpreter : public ::testing::Test {
protected:
    // Each test gets a file named after itself, removed first so that a leftover file from an
    // earlier run cannot leak globals in.
    Interpreter() {
        file_ = std::filesystem::temp_directory_path() /
                (std::string("mumps-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        std::filesystem::remove(file_);
        store_ = store::Connection::open(file_);
        routines::register_routines(registry_);
        // ECHO brackets each argument, so "[1][a][6]" shows which arguments arrived and in what
        // order; it accepts at most 3.
        registry_.add("ECHO^TST", 3, [](Session&, std::span<const std::string> args) {
            std::string joined;
            for (const std::string& a : args) joined += "[" + a + "]";
            return std::optional<std::string>(joined);
        });
        // SETP0 writes "none" when called without arguments, which tells D SETP0^TST() apart from
        // a call with an empty argument.
        registry_.add("SETP0^TST", 1, [](Session& s, std::span<const std::string> args) {
            s.locals().set("P0", args.empty() ? "none" : args[0]);
            return std::optional<std::string>();
        });
        // LK does nothing. It exists as a four-argument JOB target, so the JOB tests can see the
        // launcher's record.
        registry_.add("LK^TST", 4, [](Session&, std::span<const std::string>) { return std::optional<std::string>(); });
        // The launcher only records the entry and arguments, so JOB tests can inspect what would
        // have started.
        session_ = std::make_unique<Session>(*store_, registry_, [this](Session&, std::string_view entry, std::vector<std::string> args) {
            jobs_.push_back({std::string(entry), std::move(args)});
        });
    }
    ~Interpreter() override {
        // The session holds a reference to the connection, so it is destroyed before the store,
        // and the file is removed last.
        session_.reset();
        store_.reset();
        std::filesystem::remove(file_);
    }

    // One call as the server makes it: P0 killed before, the line in a transaction, P0 answered.
    std::string call(std::string_view line) {
        session_->locals().kill("P0");
        // On an MError, execute throws past commit. AFailingLineLeavesNothingOfItsGlobals expects
        // that line's global sets and kills to be gone afterwards.
        store::Transaction tx(*store_, true);
        execute(line, *session_);
        tx.commit();
        return session_->locals().get("P0").value_or("");
    }

    // Returns the raised code. A line that raises nothing records a test failure, and the Syntax
    // it then returns carries no meaning.
    ErrorCode error_of(std::string_view line) {
        try {
            call(line);
        } catch (const MError& e) {
            return e.code();
        }
        ADD_FAILURE() << "no error: " << line;
        return ErrorCode::Syntax;
    }

    // Catching per case lets one raising line fail alone while the remaining cases still run.
    void check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            try {
                EXPECT_EQ(call(c.line), c.want) << c.line;
            } catch (const MError& e) {
                ADD_FAILURE() << c.line << ": " << e.what();
            }
        }
    }

    std::filesystem::path file_;
    std::unique_ptr<store::Connection> store_;
    RoutineRegistry registry_;
    std::unique_ptr<Session> session_;
    std::vector<Job> jobs_;
};

// There is no precedence: 2+3*4 is (2+3)*4 = 20, and 1+2_3 is "3"_"3" = "33". "01"=1 compares
// strings and gives 0; unary + makes it numeric, giving 1. ] compares by string order ("10" is not
// after "9"), while ]] uses collation, where 10 follows 9.
TEST_F(Interpreter, EvaluatesOperatorsStrictlyLeftToRight) {
    check({
        {"S P0=2+3*4", "20"},
        {"S P0=2+(3*4)", "14"},
        {"S P0=-2+3", "1"},
        {"S P0=1+2_3", "33"},
        {"S P0=.1+.2", ".3"},
        {"S P0=1/4", ".25"},
        {"S P0=-7#3", "2"},
        {"S P0=7\\2", "3"},
        {"S P0=10/4*2", "5"},
        {"S P0=1.50+0", "1.5"},
        {"S P0=\"3abc\"+1", "4"},
        {"S P0=\"abc\"+0", "0"},
        {"S P0=+\"1E2\"", "100"},
        {"S P0=1E2", "100"},
        {"S P0=2.50E-1", ".25"},
        {"S P0=-\"-5\"", "5"},
        {"S P0=\"01\"=1", "0"},
        {"S P0=+\"01\"=1", "1"},
        {"S P0=\"10\"<9", "0"},
        {"S P0=2>1", "1"},
        {"S P0=\"abc\"[\"b\"", "1"},
        {"S P0=\"abc\"'[\"x\"", "1"},
        {"S P0=\"b\"]\"a\"", "1"},
        {"S P0=\"a\"]\"a\"", "0"},
        {"S P0=\"10\"]\"9\"", "0"},
        {"S P0=10]]9", "1"},
        {"S P0=1'=2", "1"},
        {"S P0=1'<2", "0"},
        {"S P0=1'>2", "1"},
        {"S P0='0", "1"},
        {"S P0='\"a\"", "1"},
        {"S P0=1&0", "0"},
        {"S P0=0!\"2x\"", "1"},
        {"S P0=1=1&(2=2)", "1"},
        {"S P0=\"a\"\"b\"", "a\"b"},
        {"S P0=$A(\"\xf5\")", "245"},
        {"S P0=$C(255)]\"z\"", "1"},
    });
}

TEST_F(Interpreter, AnswersFunctions) {
    // % is set to $C(96) here so that later cases can use it as a delimiter.
    call("S X=\"a^b^c^d\",%=$C(96)");
    check({
        {"S P0=$P(X,\"^\")", "a"},
        {"S P0=$P(X,\"^\",3)", "c"},
        {"S P0=$P(X,\"^\",2,3)", "b^c"},
        {"S P0=$P(X,\"^\",9)", ""},
        {"S P0=$P(X,\"^\",0)", ""},
        {"S P0=$P(X,\"^\",3,2)", ""},
        {"S P0=$P(X,\"\")", ""},
        {"S P0=$piece(\"a::b\",\"::\",2)", "b"},
        {"S P0=$P(\"a`b\",%,2)", "b"},
        {"S P0=$E(\"hello\")", "h"},
        {"S P0=$E(\"hello\",2)", "e"},
        {"S P0=$E(\"hello\",2,4)", "ell"},
        {"S P0=$E(\"hello\",4,99)", "lo"},
        {"S P0=$E(\"hello\",0)", ""},
        {"S P0=$extract(\"hello\",-1,2)", "he"},
        {"S P0=$L(\"\")", "0"},
        {"S P0=$L(X)", "7"},
        {"S P0=$L(X,\"^\")", "4"},
        {"S P0=$L(\"\",\"^\")", "1"},
        {"S P0=$L(X,\"\")", "0"},
        {"S P0=$F(\"abcabc\",\"c\")", "4"},
        {"S P0=$F(\"abcabc\",\"c\",4)", "7"},
        {"S P0=$F(\"abc\",\"x\")", "0"},
        {"S P0=$F(\"abc\",\"\")", "1"},
        // A start past the end: an empty substring is found at the start, any other is not found.
        {"S P0=$F(\"aaa\",\"\",1E18)", "1000000000000000000"},
        {"S P0=$F(\"aaa\",\"\",1E25)", "10000000000000000000000000"},
        {"S P0=$F(\"aaa\",\"\",5.9)", "5"},
        {"S P0=$F(\"aaa\",\"\",-3)", "1"},
        {"S P0=$F(\"aaa\",\"a\",1E18)", "0"},
        {"S P0=$F(\"aaa\",\"a\",4)", "0"},
        {"S P0=$F(\"aaa\",\"a\",3)", "4"},
        {"S P0=$F($ZV,\"MSM\")", "0"},
        {"S P0=$A(\"A\")", "65"},
        {"S P0=$A(\"AB\",2)", "66"},
        {"S P0=$A(\"\")", "-1"},
        {"S P0=$A($C(255))", "255"},
        {"S P0=$C(72,105)", "Hi"},
        {"S P0=$C(65,-1,256,66)", "AB"},
        {"S P0=$TR(\"abc\",\"ab\",\"AB\")", "ABc"},
        {"S P0=$TR(\"abc\",\"b\")", "ac"},
        {"S P0=$translate(\"aabb\",\"ab\",\"b\")", "bb"},
        {"S P0=$J(5,3)", "  5"},
        {"S P0=$J(\"abcd\",2)", "abcd"},
        {"S P0=$J(3.14159,6,2)", "  3.14"},
        {"S P0=$J(.5,0,2)", "0.50"},
        {"S P0=$J(-.5,6,1)", "  -0.5"},
        {"S P0=$J(2.5,0,0)", "3"},
        {"S P0=$J(12,0,2)", "12.00"},
        {"S P0=$J(-.001,0,2)", "0.00"},
        {"S P0=$S(0:\"a\",1:\"b\")", "b"},
        {"S P0=$select(X[\"b\":1,1:2)", "1"},
        {"S P0=$ZV", "ORBISK M stand-in 0.1"},
        {"S P0=$zversion[\"ORBISK\"", "1"},
    });
}

// The expected order puts numeric subscripts first in numeric order (-1, .5, 1, 9, 10) and strings
// after them ("10x", "b"). The string "10" is the same subscript as 10. $D answers 10 for a node
// with descendants but no data, and 1 for data without descendants.
TEST_F(Interpreter, ReadsAndOrdersLocalsAndGlobalsInCollation) {
    call(R"(S A("b")=1,A(10)=2,A(9)=3,A(-1)=4,A("10x")=5,A(.5)=6,A(1,2)=7)");
    call(R"(S ^G("b")=1,^G(10)=2,^G(9)=3,^G(-1)=4,^G("10x")=5,^G(.5)=6,^G(1,2)=7)");
    // The same table runs once on local A and once on global ^G, so locals and globals must
    // collate and answer identically.
    for (const char* v : {"A", "^G"}) {
        const std::string n(v);
        check({
            {("S P0=$O(" + n + "(\"\"))").c_str(), "-1"},
            {("S P0=$O(" + n + "(-1))").c_str(), ".5"},
            {("S P0=$O(" + n + "(.5))").c_str(), "1"},
            {("S P0=$O(" + n + "(9))").c_str(), "10"},
            {("S P0=$O(" + n + "(10))").c_str(), "10x"},
            {("S P0=$O(" + n + "(\"b\"))").c_str(), ""},
            {("S P0=$O(" + n + "(\"\"),-1)").c_str(), "b"},
            {("S P0=$O(" + n + "(10),-1)").c_str(), "9"},
            {("S P0=$O(" + n + "(\"10\"),-1)").c_str(), "9"},
            {("S P0=$D(" + n + "(1))").c_str(), "10"},
            {("S P0=$D(" + n + "(1,2))").c_str(), "1"},
            {("S P0=$D(" + n + "(2))").c_str(), "0"},
            {("S P0=$D(" + n + ")").c_str(), "10"},
            {("S P0=$G(" + n + "(2),\"none\")").c_str(), "none"},
            {("S P0=$G(" + n + "(2))").c_str(), ""},
            {("S P0=" + n + "(\"10\")").c_str(), "2"},
            {("K " + n + "(1,2) S P0=$D(" + n + "(1))").c_str(), "0"},
        });
    }
    // A $O direction other than 1 or -1 raises an error; the error table below names <FUNCTION>
    // for 0.
    EXPECT_THROW(call("S P0=$O(A(1),2)"), MError);
}

// Setting a piece past the end pads with delimiters ("a" becomes "a^^c"), and setting an extract
// past the end pads with spaces ("ab" becomes "ab  e"). An empty delimiter leaves the string
// unchanged.
TEST_F(Interpreter, SetsPiecesAndExtracts) {
    check({
        {R"(S X="a^b^c",$P(X,"^",2)="B",P0=X)", "a^B^c"},
        {R"(S X="a",$P(X,"^",3)="c",P0=X)", "a^^c"},
        {R"(S X="a^b^c^d",$P(X,"^",2,3)="x",P0=X)", "a^x^d"},
        {R"(K X S $P(X,"^",2)=5,P0=X)", "^5"},
        {R"(S X="abc",$P(X,"",2)="z",P0=X)", "abc"},
        {R"(S X="hello",$E(X,1)="J",P0=X)", "Jello"},
        {R"(S X="ab",$E(X,5)="e",P0=X)", "ab  e"},
        {R"(S X="hello",$E(X,2,4)="",P0=X)", "ho"},
        {R"(S ^P(1)="x`y",$P(^P(1),"`",2)="z",P0=^P(1))", "x`z"},
        {R"(S (A,B)=3,P0=A+B)", "6"},
        {R"(S I=1,I=I+1,P0=I)", "2"},
    });
}

// "I 0  I  S ..." shows that an argumentless IF tests $T left by the previous IF. Q ends the rest
// of the line unless its postcondition is false. A postcondition on a DO argument (":0") skips
// only that call. W goes nowhere in this session, so only P0 matters.
TEST_F(Interpreter, HonoursPostconditionsAndIf) {
    check({
        {"S:0 P0=1", ""},
        {"S:1 P0=1", "1"},
        {"S P0=1 S:P0=2 P0=3", "1"},
        {"I 0 S P0=1", ""},
        {"I 1 S P0=1", "1"},
        {"I 1,0 S P0=1", ""},
        {"S P0=1 I 0 S P0=2", "1"},
        {"I 0  I  S P0=\"then\"", ""},
        {"I 1 I  S P0=$T", "1"},
        {"S P0=1 Q  S P0=2", "1"},
        {"S P0=1 Q:0  S P0=2", "2"},
        {"D SETP0^TST:0", ""},
        {"D SETP0^TST:1", "none"},
        {"W:$F($ZV,\"MSM\") P0 S P0=\"ok\"", "ok"},
        {"S P0=\"x\" W P0,!,?10,#,*65 W !", "x"},
    });
}

// Arguments are evaluated before the call: 1+1 arrives as "2" and 2*3 as "6". $$ECHO^TST without
// arguments gets an empty span and joins nothing.
TEST_F(Interpreter, CallsRoutinesWithEvaluatedArguments) {
    check({
        {"D SETP0^TST(1+1)", "2"},
        {"D SETP0^TST()", "none"},
        {"S X=5 D SETP0^TST(X_\"a\")", "5a"},
        {"S P0=$$ECHO^TST(1,\"a\",2*3)", "[1][a][6]"},
        {"S P0=$$ECHO^TST", ""},
    });
}

// ^%XTT comes from the server's registry. These cases expect it to leave % holding $C(96) and to
// kill P0, even when called with an argument.
TEST_F(Interpreter, XttSetsTheDelimiterAndKillsP0) {
    call("D ^%XTT");
    check({
        {R"(S P0=$P("a"_$C(96)_"b",%,2))", "b"},
        {R"(S P0=1 D ^%XTT)", ""},
        {R"(D ^%XTT("token") S P0=%)", "`"},
    });
}

// Locals survive between calls because the fixture keeps one session and call kills only P0. The
// second line gives $G(X) = "" joined to $D(Y) = "10". An argumentless K kills all locals.
TEST_F(Interpreter, KeepsLocalsBetweenCallsAndKillsThem) {
    call("S X=5,Y(1)=2");
    EXPECT_EQ(call("S P0=X"), "5");
    EXPECT_EQ(call("K X S P0=$G(X)_$D(Y)"), "10");
    EXPECT_EQ(call("K  S P0=$D(Y)"), "0");
}

TEST_F(Interpreter, JobHandsEvaluatedArgumentsToTheLauncher) {
    call(R"(S FIRMA=1,FIL=7,^SELV(1,"R")="old")");
    // The K before the J is committed with the line, as the $D check afterwards confirms.
    EXPECT_EQ(call(R"(K ^SELV(FIRMA,"R") J LK^TST(FIRMA,FIL,"12|M","P"_1))"), "");
    ASSERT_EQ(jobs_.size(), 1u);
    EXPECT_EQ(jobs_[0].entry, "LK^TST");
    EXPECT_EQ(jobs_[0].args, (std::vector<std::string>{"1", "7", "12|M", "P1"}));
    EXPECT_EQ(call(R"(S P0=$D(^SELV(1,"R")))"), "0");
    // An unknown label raises <NOLINE>, and the unchanged job count shows the launcher was never
    // reached.
    EXPECT_EQ(error_of("J NOPE^TST"), ErrorCode::NoLine);
    EXPECT_EQ(jobs_.size(), 1u);
}

TEST_F(Interpreter, JobWithoutLauncherIsAnError) {
    // This session has no launcher, so launch_job must raise <JOB>.
    Session plain(*store_, registry_);
    try {
        execute("J LK^TST(1)", plain);
        ADD_FAILURE();
    } catch (const MError& e) {
        EXPECT_EQ(e.code(), ErrorCode::Job);
    }
}

// Covers, among others: $$ on a routine that returns nothing gives <NOVALUE>, one argument too
// many gives <PARAMETER>, and an empty subscript gives <SUBSCRIPT> even inside $G. Q with an
// argument raises <COMMAND>.
TEST_F(Interpreter, RaisesMErrorsWithNumbersAndDescriptions) {
    const ErrorCase cases[] = {
        {"S P0=NOSUCH", ErrorCode::Undefined},
        {"S P0=^NOSUCH(1)", ErrorCode::Undefined},
        {"S P0=1/0", ErrorCode::Divide},
        {"S P0=1\\0", ErrorCode::Divide},
        {"S P0=1#0", ErrorCode::Divide},
        {"D ^NOSUCH", ErrorCode::NoRoutine},
        {"D X^NOSUCH", ErrorCode::NoRoutine},
        {"D NOSUCH^TST", ErrorCode::NoLine},
        {"D LABEL", ErrorCode::NoRoutine},
        {"S P0=$$NOSUCH^%XTT", ErrorCode::NoLine},
        {"S P0=$$SETP0^TST(1)", ErrorCode::NoValue},
        {"D SETP0^TST(1,2)", ErrorCode::Parameter},
        {"S X(\"\")=1", ErrorCode::Subscript},
        {"S ^X(1,\"\")=1", ErrorCode::Subscript},
        {"S P0=$G(X(\"\"))", ErrorCode::Subscript},
        {"S P0=$S(0:1)", ErrorCode::Select},
        {"S P0=1E40*1E40", ErrorCode::MaxNumber},
        {"S P0=$J(1,9999999999)", ErrorCode::MaxString},
        {"S P0=$O(X(1),0)", ErrorCode::Function},
        {"Q 1", ErrorCode::Command},
        {"S P0=$P(", ErrorCode::Syntax},
    };
    for (const ErrorCase& c : cases) EXPECT_EQ(error_of(c.line), c.want) << c.line;

    // Checks the full error text: the mnemonic, a description and the global reference exactly as
    // written.
    try {
        call("S P0=^PA(1,35,\"X\")");
        ADD_FAILURE();
    } catch (const MError& e) {
        EXPECT_EQ(e.number(), 4);
        EXPECT_EQ(e.mnemonic(), "<UNDEFINED>");
        EXPECT_EQ(e.description(), "<UNDEFINED> undefined variable: ^PA(1,35,\"X\")");
    }
    // The session goes on after an error.
    EXPECT_EQ(call("S P0=1"), "1");
}

// The failing line sets ^X(1) and ^X(2) before dividing by zero. Afterwards ^X(1) is still
// "before" and ^X(2) is undefined, and a kill of ^X followed by an error leaves ^X(1) defined.
TEST_F(Interpreter, AFailingLineLeavesNothingOfItsGlobals) {
    call("S ^X(1)=\"before\"");
    EXPECT_EQ(error_of("S ^X(1)=\"after\",^X(2)=2,P0=1/0"), ErrorCode::Divide);
    EXPECT_EQ(call("S P0=^X(1)_\"|\"_$D(^X(2))"), "before|0");
    EXPECT_EQ(error_of("K ^X S P0=NOSUCH"), ErrorCode::Undefined);
    EXPECT_EQ(call("S P0=$D(^X(1))"), "1");
}

TEST_F(Interpreter, EvaluatesAStandaloneExpression) {
    call(R"(S FIRMA=1,^SELV(1,"R")="OK`3")");
    EXPECT_EQ(evaluate(R"($G(^SELV(FIRMA,"R")))", *session_), "OK`3");
    EXPECT_EQ(evaluate(R"($G(^SELV(2,"R")))", *session_), "");
    // A standalone expression followed by more text ("1 S X=1") is refused rather than run as a
    // line.
    EXPECT_THROW(evaluate("1 S X=1", *session_), MError);
}

// Error numbers must run 1, 2, 3, … in table order, error_info must return the table's own entry
// for each code, and every mnemonic starts with "<".
TEST(ErrorTable, NumbersAreUniqueAndInOrder) {
    int expected = 1;
    for (const ErrorInfo& info : error_table()) {
        EXPECT_EQ(info.number, expected++);
        EXPECT_EQ(&error_info(info.code), &info);
        EXPECT_EQ(info.mnemonic.front(), '<');
    }
}

}  // namespace
}  // namespace orbisk::mumps
