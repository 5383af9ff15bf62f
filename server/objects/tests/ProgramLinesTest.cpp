/*
 * Checks the rules that decide which MUMPS lines a program session may run. check_program_line
 * matches a line against a table of known shapes whose holes accept only certain values. It
 * returns the matched shape or throws MError: Syntax when a shape matched but a hole's value was
 * refused, Protect when nothing matched. Further tests cover single expressions, where only the
 * ^SELV result node may be read, and the job launcher, which starts just one entry.
 */
#include "server/objects/ProgramLines.h"

#include "number/Errors.h"
#include "server/mumps/Session.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <vector>
#include <string>

namespace orbisk::objects {
namespace {

using mumps::ErrorCode;
using mumps::MError;

// nullopt: accepted.
template <typename Check>
std::optional<ErrorCode> outcome(Check check, const std::string& text) {
    // Only MError is caught and turned into its code; any other exception escapes and fails the
    // test.
    try {
        check(text);
        return std::nullopt;
    } catch (const MError& e) {
        return e.code();
    }
}

std::optional<ErrorCode> outcome_of_line(const std::string& line) {
    return outcome(check_program_line, line);
}

std::optional<ErrorCode> outcome_of_expression(const std::string& expression) {
    return outcome(check_program_expression, expression);
}

struct Case {
    const char* line;
    std::optional<ErrorCode> want;
};

// Named outcomes keep the case tables below readable.
constexpr std::optional<ErrorCode> accepted = std::nullopt;
constexpr std::optional<ErrorCode> syntax = ErrorCode::Syntax;
constexpr std::optional<ErrorCode> protect = ErrorCode::Protect;

TEST(ProgramLines, AcceptsTheProgramsLinesAndRefusesEverythingElse) {
    // Protect covers lower-case variable names (only command words may be any case), extra
    // commands, extra set targets, post-conditions, changed globals or subscripts, and a changed
    // or missing job argument.
    const Case cases[] = {
        // the set-up lines, any case and abbreviation of the command
        {R"(S FIRMA=1,FIL=2,PERSONAL="MEIER")", accepted},
        {R"(set FIRMA=12,FIL=0,PERSONAL="")", accepted},
        {R"(S FIRMA=1,FIL=2,PERSONAL="O""BRIEN")", accepted},
        {R"(S FIRMA=1,FIL=2,PERSONAL=""" K ^FA S X=""")", accepted},  // quotes inside are data
        {R"(D ^%XTT)", accepted},
        {R"(D ^%XTT("0123abcd"))", accepted},
        {R"(S P0=$P(^FA(0),"`",2) W P0)", accepted},
        {R"(S P0=$PIECE(^FA(0),"`",2) WRITE P0)", accepted},
        // article search, own consumption
        {R"(d HGRP^QXCLSU)", accepted},
        {R"(D ABTNR^QXCLSU)", accepted},
        {R"(d UGRP^QXCLSU(12))", accepted},
        {R"(d UGRP^QXCLSU("12"))", accepted},
        {R"(D GETARF^QXCLSU("A","","","1","","J","N"))", accepted},
        {R"(S P0=$$ASCIANSI^%UML($P($G(^B(FIRMA,"L",4711,1)),%,2)) W:$F($ZV,"MSM") P0)", accepted},
        {R"(D GET1F^QXUSLVA("1250115","","0"))", accepted},
        {R"(D GET1^QXUSLVA(7))", accepted},
        {R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"MEIER`Hans","3"))", accepted},
        {R"(S P0=$G(^AM(FIRMA,2,"4006381333931")) W:$F($ZV,"MSM") P0)", accepted},
        {R"(S P0=$$ASCIANSI^%UML($G(^AA(FIRMA,123,2))) W:$F($ZV,"MSM") P0)", accepted},
        {R"(S P0=$$EST^QXUSLVA(FIRMA,123,12.5) W:$F($ZV,"MSM") P0)", accepted},
        {R"(S P0=$$EST^QXUSLVA(FIRMA,123,.5) W:$F($ZV,"MSM") P0)", accepted},
        {R"(S P0=$$EST^QXUSLVA(FIRMA,123,-1.25) W:$F($ZV,"MSM") P0)", accepted},
        {R"(D SET1^QXUSLVA("neu","1`2`3"))", accepted},

        // a known shape with a bare hole that is empty or not digits
        {R"(S FIRMA=1_2,FIL=1,PERSONAL="X")", syntax},
        {R"(S FIRMA=X,FIL=1,PERSONAL="X")", syntax},
        {R"(S FIRMA="1",FIL=1,PERSONAL="X")", syntax},
        {R"(S FIRMA=$$ZAP^QXUSLVA,FIL=1,PERSONAL="X")", syntax},
        {R"(S FIRMA=,FIL=1,PERSONAL="X")", syntax},
        {R"(S FIRMA=1.5,FIL=1,PERSONAL="X")", syntax},
        {R"(S FIRMA=1E3,FIL=1,PERSONAL="X")", syntax},
        {R"(d UGRP^QXCLSU())", syntax},
        {R"(D LOE1^QXUSLVA(1+1))", syntax},
        {R"(D GET1^QXUSLVA(-1))", syntax},
        {R"(S P0=$P(^BP(FIRMA,5,),%,1) W:$F($ZV,"MSM") P0)", syntax},
        {R"(S P0=$$EST^QXUSLVA(FIRMA,123,1_2) W:$F($ZV,"MSM") P0)", syntax},

        // anything else
        {R"(S FIRMA=1,FIL=1,PERSONAL="X" K ^FA)", protect},
        {R"(S FIRMA=1,FIL=1,PERSONAL="X",P0=1)", protect},
        {R"(S FIRMA=1,FIL=1,PERSONAL="X"_$$ZAP^QXUSLVA)", protect},
        {R"(S FIRMA=1,FIL=1,PERSONAL=X)", protect},
        {R"(s firma=1,fil=1,personal="X")", protect},
        {R"(D GETARN^QXCLSU X ^Y)", protect},
        {R"(D GETARN^QXCLSU K ^FA)", protect},
        {R"(D GETARN^QXCLSU())", protect},
        {R"(d HGRP^QXCLSU:1)", protect},
        {R"(D ^%XTT(TOKEN))", protect},
        {R"(D GETARF^QXCLSU("A","B"))", protect},
        {R"(K ^FA)", protect},
        {R"(S P0=^FA(0))", protect},
        {R"(S P0=$P(^FA(0),"`",2) W P0 S X=1)", protect},
        {R"(S P0=$G(^AM(FIRMA,3,"1")) W:$F($ZV,"MSM") P0)", protect},
        {R"(S P0=$G(^AM(1,4,"1")) W:$F($ZV,"MSM") P0)", protect},
        {R"(S P0=$$VKPR^QXUSLVA(1,2,"x") W:$F($ZV,"MSM") P0 W:1 P0)", protect},
        {R"(J LK^QXUSLVA(FIRMA,FIL,"a","b"))", protect},
        {R"(K ^SELV(FIRMA,"R") J ZAP^QXUSLVA(FIRMA,FIL,"a","b"))", protect},
        {R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(1,FIL,"a","b"))", protect},
        // the booking job's line altered
        {R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"a","b"),ZAP^QXUSLVA)", protect},
        {R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"a",X))", protect},
        {R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"a","b"_$$ZAP^QXUSLVA))", protect},
        {R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"a","b"):1)", syntax},
        {R"(K ^SELV(FIRMA,"X") J LK^QXUSLVA(FIRMA,FIL,"a","b"))", protect},
        {R"(K ^SELV(FIRMA,"R"),^SELV(FIRMA,1) J LK^QXUSLVA(FIRMA,FIL,"a","b"))", protect},
        {R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,2,"a","b"))", protect},
        {R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"a"))", protect},
        {R"(ZZ)", protect},
        {"", protect},
    };
    // The line is printed with each mismatch so the failing case can be found in the table.
    for (const Case& c : cases) EXPECT_EQ(outcome_of_line(c.line), c.want) << c.line;
}

// Every shape of the table is reachable with ordinary values in its holes.
TEST(ProgramLines, EveryShapeAcceptsOrdinaryValues) {
    for (const LineShape& shape : program_line_shapes()) {
        std::string line = shape.line;
        // A <n> hole is filled with digits only, since the table shows decimals there are refused.
        line = std::regex_replace(line, std::regex("<n>"), "12");
        // A <d> hole takes a decimal; 3.5 is used here.
        line = std::regex_replace(line, std::regex("<d>"), "3.5");
        // A quoted placeholder becomes a string with a doubled quote inside, so quote handling
        // inside holes is exercised as well.
        line = std::regex_replace(line, std::regex(R"("<[^>"]+>")"), R"("a""b")");
        ASSERT_EQ(outcome_of_line(line), accepted) << shape.name << ": " << line;
        // The shape returned must be the one the line was built from, which shows no earlier shape
        // also matches it.
        EXPECT_STREQ(check_program_line(line).shape, shape.name) << line;
    }
}

TEST(ProgramLines, OnlyTheResultNodeMayBeEvaluated) {
    const Case cases[] = {
        {R"($G(^SELV(FIRMA,"R")))", accepted},
        {R"($GET(^SELV(FIRMA,"R")))", accepted},
        {R"($G(^SELV(FIRMA,"X")))", protect},
        {R"($G(^SELV(1,"R")))", protect},
        {R"(^SELV(FIRMA,"R"))", protect},
        {R"($$ZAP^QXUSLVA)", protect},
        {R"($G(^SELV(FIRMA,"R"))_$$ZAP^QXUSLVA)", protect},
        {R"($G(^SELV(FIRMA,"R")", syntax},
    };
    // A bare global reference, a wrong subscript, a different routine or anything joined on is
    // refused with Protect; an unbalanced parenthesis is Syntax.
    for (const Case& c : cases) EXPECT_EQ(outcome_of_expression(c.line), c.want) << c.line;
}

TEST(ProgramLines, OnlyTheBookingJobMayBeStarted) {
    std::vector<std::string> started;
    // The callback runs only for entries the launcher lets through, so started records exactly
    // what was allowed.
    const mumps::JobLauncher launch = program_job_launcher(
        [&](mumps::Session&, std::string_view entry, std::vector<std::string>) { started.emplace_back(entry); });
    // The store and routine registry exist only so a MUMPS session can be passed to the launcher.
    const auto store = store::Connection::open(std::filesystem::path(::testing::TempDir()) / "program-lines-job.db");
    const mumps::RoutineRegistry routines;
    mumps::Session starter(*store, routines);
    EXPECT_NO_THROW(launch(starter, "LK^QXUSLVA", {"1", "2"}));
    // The match is exact and case-sensitive, so a lower-case label, a missing label or another
    // routine are each refused with Protect.
    for (const char* entry : {"ZAP^QXUSLVA", "lk^QXUSLVA", "^QXUSLVA", "LK^QXCLSU"})
        EXPECT_EQ(outcome([&](const std::string& e) { launch(starter, e, {}); }, entry), protect) << entry;
    // Only the one allowed start reached the callback.
    EXPECT_EQ(started, std::vector<std::string>{"LK^QXUSLVA"});
}

}  // namespace
}  // namespace orbisk::objects
