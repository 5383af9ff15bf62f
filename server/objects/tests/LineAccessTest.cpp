// Which lines may write: the decision that lets a line that only reads run in a read
// transaction. Every line shape of a program session is in the table.
#include "server/mumps/Access.h"
#include "server/mumps/Parser.h"
#include "server/objects/ProgramLines.h"
#include "server/routines/Registry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace orbisk::objects {
namespace {

struct Case {
    const char* line;
    bool writes;
};

// Free lines of an administrator session.
constexpr Case free_lines[] = {
    {"S P0=^X(1)", false},
    {"S A=1,B(^X(2))=$O(^X(\"\"),-1),C=$D(^X)+$G(^Y(1),0)", false},
    {"S (A,B)=^X,$P(C,\"^\",2)=^Y,$E(D,1)=1", false},
    {"S A=$S(^X:1,1:2),B=-^X,C=$T_$ZV", false},
    {"K A,B(^X(1))", false},
    {"K  S P0=1", false},
    {"I ^X(1)=2 W !,^X(2),?10 Q", false},
    {"S ^X(1)=2", true},
    {"S A=1,^X(1,\"x\")=2", true},
    {"S (A,^X)=1", true},
    {"S $P(^X(1),\"^\",2)=5", true},
    {"S $E(^X,1)=5", true},
    {"K ^X(1)", true},
    {"K A,^X", true},
    {"D ^R", true},
    {"D:0 X^R(1)", true},
    {"J LK^R(1)", true},
    {"S A=$$F^R", true},
    {"S A($$F^R)=1", true},
    {"S A=1+-$$F^R", true},
    {"S A=$S(^X:1,1:$$F^R)", true},
    {"S $P(A,$$F^R)=1", true},
    {"K:$$F^R A", true},
    {"K A($$F^R)", true},
    {"I $$F^R S A=1", true},
    {"W $G(^X(1),$$F^R)", true},
    {"I  S ^X=1", true},
    {"S A=1 Q:A  S ^X=1", true},
};

TEST(LineAccess, FreeLines) {
    for (const Case& c : free_lines) EXPECT_EQ(mumps::may_write(mumps::parse(c.line)), c.writes) << c.line;
}

// F^R is registered as reading only, W^R is not: a call of F^R reads, unless its arguments or
// its postcondition call W^R or it is reached another way.
TEST(LineAccess, CallsOfRoutinesThatOnlyRead) {
    mumps::RoutineRegistry routines;
    const auto nothing = [](mumps::Session&, std::span<const std::string>) { return std::optional<std::string>(); };
    routines.add("F^R", 2, nothing, mumps::RoutineAccess::ReadsOnly);
    routines.add("W^R", 2, nothing);
    constexpr Case cases[] = {
        {"S A=$$F^R(^X(1),$G(^Y))", false},
        {"D F^R,F^R(1):^X", false},
        {"S A=$$F^R($$F^R) W A", false},
        {"S A=$$F^R($$W^R)", true},
        {"D F^R($$W^R)", true},
        {"D F^R:$$W^R", true},
        {"D F^R,W^R", true},
        {"S A=$$W^R", true},
        {"S A=$$G^R", true},
        {"D F", true},
        {"J F^R", true},
        {"S A=$$F^R,^X=A", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mumps::may_write(mumps::parse(c.line), &routines), c.writes) << c.line;
        EXPECT_TRUE(mumps::may_write(mumps::parse(c.line))) << c.line << " without the registry";
    }
}

// The shapes with their holes filled, as the programs send them.
std::string filled(std::string_view shape) {
    std::string out;
    for (std::size_t i = 0; i < shape.size();) {
        if (shape.substr(i, 3) == "<n>" || shape.substr(i, 3) == "<d>") {
            out += shape.substr(i, 3) == "<n>" ? "12" : "-1.5";
            i += 3;
        } else {
            out += shape[i++];
        }
    }
    return out;
}

TEST(LineAccess, EveryProgramLineShape) {
    // Reads of globals and locals and calls of the server's routines that only read
    // ($$ASCIANSI^%UML, the group lists and the article search of QXCLSU, the lists, the record
    // list's pages, the record and the prices of QXUSLVA: their cursors live in the login's slots,
    // in memory) run in a read transaction; any other call into
    // a routine counts as writing.
    const std::map<std::string, bool> writes = {
        {R"(S FIRMA=<n>,FIL=<n>,PERSONAL="<user code>")", false},
        {R"(D ^%XTT)", true},
        {R"(D ^%XTT("<token>"))", true},
        {R"(S P0=$P(^FA(0),"`",2) W P0)", false},
        {R"(d HGRP^QXCLSU)", false},
        {R"(d ABTNR^QXCLSU)", false},
        {R"(d UGRP^QXCLSU(<n>))", false},
        {R"(d UGRP^QXCLSU("<main group>"))", false},
        {R"(D GETARF^QXCLSU("<t1>","<t2>","<t3>","<t4>","<t5>","<t6>","<t7>"))", false},
        {R"(D GETARN^QXCLSU)", false},
        {R"(S P0=$$ASCIANSI^%UML($P($G(^B(FIRMA,"L",<n>,1)),%,2)) W:$F($ZV,"MSM") P0)", false},
        {R"(d GETKART^QXUSLVA)", false},
        {R"(D GETPCODE^QXUSLVA)", false},
        {R"(D GET1F^QXUSLVA("<date>","<pcode>","<flag>"))", false},
        {R"(D GET1N^QXUSLVA)", false},
        {R"(D GET1^QXUSLVA(<n>))", false},
        {R"(D DRU1^QXUSLVA("<von>","<bis>","<pcode>","<flag>"))", false},
        {R"(S P0=$$ASCIANSI^%UML(^SELV(FIRMA,1,<n>)) W:$F($ZV,"MSM") P0)", false},
        {R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"<user_anzeige>","<printer id>"))", true},
        {R"(S P0=$G(^AM(FIRMA,4,"<ean>")) W:$F($ZV,"MSM") P0)", false},
        {R"(S P0=$G(^AM(FIRMA,2,"<ean>")) W:$F($ZV,"MSM") P0)", false},
        {R"(S P0=$$ASCIANSI^%UML($G(^AA(FIRMA,<n>,1))) W:$F($ZV,"MSM") P0)", false},
        {R"(S P0=$$ASCIANSI^%UML($G(^AA(FIRMA,<n>,2))) W:$F($ZV,"MSM") P0)", false},
        {R"(S P0=^PA(FIRMA,35,"<type>") W:$F($ZV,"MSM") P0)", false},
        {R"(S P0=$P(^BP(FIRMA,5,<n>),%,1) W:$F($ZV,"MSM") P0)", false},
        {R"(S P0=$$VKPR^QXUSLVA(<n>,<n>,"<ean>") W:$F($ZV,"MSM") P0)", false},
        {R"(S P0=$$EST^QXUSLVA(FIRMA,<n>,<d>) W:$F($ZV,"MSM") P0)", false},
        {R"(S P0=$P($G(^PA(FIRMA,101,<n>)),%,1) W:$F($ZV,"MSM") P0)", false},
        {R"(D SET1^QXUSLVA("<evnr>","<speicher_satz>"))", true},
        {R"(D LOE1^QXUSLVA(<n>))", true},
    };
    mumps::RoutineRegistry routines;
    routines::register_routines(routines);
    EXPECT_EQ(writes.size(), program_line_shapes().size());
    for (const LineShape& shape : program_line_shapes()) {
        const auto want = writes.find(shape.line);
        if (want == writes.end()) {
            ADD_FAILURE() << "no entry for shape " << shape.name << ": " << shape.line;
            continue;
        }
        // Checked as a program session runs it, so the line is one the session accepts.
        const ProgramLine line = check_program_line(filled(shape.line));
        EXPECT_STREQ(line.shape, shape.name);
        EXPECT_EQ(mumps::may_write(line.line, &routines), want->second) << shape.name << " " << shape.line;
    }
}

}  // namespace
}  // namespace orbisk::objects
