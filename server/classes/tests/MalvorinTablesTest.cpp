// The return-kind and return-type tables (Speich), the head texts (GetText) and the
// departments (AbtnrAlle of QX.ParABTNR).

#include "server/classes/Registry.h"

#include "server/login/Binding.h"
#include "number/Errors.h"
#include "server/objects/tests/ObjectsFixture.h"

namespace orbisk::classes {
namespace {

using wire::Argument;
using wire::Value;

// Drives the MALVORIN table classes and QX.ParABTNR in-process against globals the constructor
// seeds: return types under MALVT, one MALVPARA row, and PA rows under subscript 30 (departments)
// and 60 (head texts). Each test first binds the session to a company-1 user of a given group
// through bind. It then calls Speich or GetText, or reads a query through rows, and checks both
// the answer and the globals left behind. Group 7 may save; group 6 gets the Protect error.
class MalvorinTablesTest : public objects::testing::ObjectsTest {
protected:
    MalvorinTablesTest() {
        register_classes(classes_);
        login_.server_key = std::string(64, '0');
        set_global("MALVPARA", {"1"}, "1`7`5`3`A");
        // Garantie rows under three company/branch pairs (1/0, 1/1, 2/0) let the clearing test
        // show that only one pair is emptied.
        set_global("MALVT", {"1", "0", "G"}, "Garantie`0010110");
        set_global("MALVT", {"1", "1", "G"}, "Garantie`0010110");
        set_global("MALVT", {"2", "0", "G"}, "Garantie`0010110");
        // Company 1 owns departments 10 and 20 and company 2 owns 10, so an unbound session sees
        // three rows and a company-1 session sees two.
        set_global("PA", {"1", "30", "10"}, "Gesch{ftsleitung``10");
        set_global("PA", {"1", "30", "20"}, "Lager``20");
        set_global("PA", {"2", "30", "10"}, "Verkauf``10");
        // Company 1's head texts, keyed 1 and 2, in their stored 7-bit form.
        set_global("PA", {"1", "60", "1"}, "R}cksendung");
        set_global("PA", {"1", "60", "2"}, "Kundenretoure");
    }

    // The session becomes a program session bound to a user of company 1 with that group
    // (experts from 7 on).
    void bind(const std::string& user, const std::string& bergrp) {
        // The fifth backtick field of the person record carries the group and is written before
        // the session is created and bound.
        set_global("PERS", {"1", "E", user}, "Name`1`1`1`" + bergrp + "`J");
        session_ = std::make_unique<objects::ObjectSession>(classes_, *m_, true);
        login::attach(*m_, login_, true);
        login::bind_new(*m_, "1", user);
    }

    std::vector<Argument> arguments(const std::vector<std::string>& values) {
        std::vector<Argument> out;
        // Every argument is passed by value (false), never by reference.
        for (const std::string& v : values) out.push_back({Value::text(v), false});
        return out;
    }
    std::string speich(const std::string& klasse, const std::vector<std::string>& values) {
        return std::get<wire::CallReply>(ok(wire::ClassCall{klasse, "Speich", arguments(values)})).answer.bytes;
    }
    std::vector<std::vector<Value>> rows(const std::string& klasse, const std::string& query,
                                         const std::vector<Value>& args = {}) {
        // Opens the named query of the class and executes it once with args, returning its rows as
        // Value vectors.
        const wire::Handle rs = std::get<wire::HandleReply>(ok(wire::ResultSetOpen{klasse, query})).handle;
        return std::get<wire::Rows>(ok(wire::ResultSetExecute{rs, args, 0})).rows;
    }

    login::LoginServices login_;
};

TEST_F(MalvorinTablesTest, SpeichStoresGoodRowsAndRefusesBadOnesWithoutStoringThem) {
    bind("CHEF", "7");
    struct Case {
        std::string code, bez, flags, answer;
    };
    // Only the first case is valid. It has exactly seven flags, all 0 or 1, a code that is neither
    // blank nor holds "|" or "`", and a description without "`". Each other case breaks one of
    // these rules and must answer "0".
    const Case cases[] = {
        {"R", "Reparatur", "0100110", "1"},
        {"X", "Sieben Stellen", "010011", "0"},  // six flags
        {"X", "Acht", "01001101", "0"},
        {"X", "Nur 0 und 1", "0100112", "0"},
        {"X", "Leer", "", "0"},
        {"X|Y", "Trennzeichen im Code", "0100110", "0"},
        {"X`Y", "Akzent im Code", "0100110", "0"},
        {"X", "Akzent`in der Bezeichnung", "0100110", "0"},
        {"   ", "Nur Blanks", "0100110", "0"},
        {"", "Ohne Code", "0100110", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(speich("MALVORIN.Typ", {"1", "0", c.code, c.bez, c.flags}), c.answer) << c.code << " " << c.flags;
    // No refused "X" case left a row, while R was stored as description`flags.
    EXPECT_EQ(global("MALVT", {"1", "0", "R"}), "Reparatur`0100110");
    EXPECT_EQ(global("MALVT", {"1", "0", "X"}), "<none>");

    EXPECT_EQ(speich("MALVORIN.Art", {"1", "0", "P", "Paket"}), "1");
    EXPECT_EQ(speich("MALVORIN.Art", {"1", "0", "Q|", "Paket"}), "0");
    // A branch of "x" is refused even with a valid code and text.
    EXPECT_EQ(speich("MALVORIN.Art", {"1", "x", "P", "Paket"}), "0");
    EXPECT_EQ(global("MALVA", {"1", "0", "P"}), "Paket");

    // The same code again overwrites its row.
    EXPECT_EQ(speich("MALVORIN.Typ", {"1", "0", "R", "Reparatur neu", "1111111"}), "1");
    EXPECT_EQ(global("MALVT", {"1", "0", "R"}), "Reparatur neu`1111111");
    // Company 1, branch 0 gives G from the constructor first and the overwritten R second. Each
    // row holds an id joining company, branch and code with "||", then the code, description and
    // flags.
    const auto typ = rows("MALVORIN.Typ", "Typ", {Value::text("1"), Value::text("0")});
    ASSERT_EQ(typ.size(), 2u);
    EXPECT_EQ(typ[1], (std::vector<Value>{Value::text("1||0||R"), Value::text("R"), Value::text("Reparatur neu"),
                                          Value::text("1111111")}));
}

TEST_F(MalvorinTablesTest, TheClearingCallEmptiesOnlyThatCompanyAndBranch) {
    bind("CHEF", "7");
    // With or without the fifth argument.
    EXPECT_EQ(speich("MALVORIN.Typ", {"1", "0", "", ""}), "1");
    EXPECT_EQ(global("MALVT", {"1", "0", "G"}), "<none>");
    EXPECT_EQ(global("MALVT", {"1", "1", "G"}), "Garantie`0010110");
    EXPECT_EQ(global("MALVT", {"2", "0", "G"}), "Garantie`0010110");
    EXPECT_EQ(speich("MALVORIN.Typ", {"1", "1", "", "", ""}), "1");
    EXPECT_EQ(global("MALVT", {"1", "1", "G"}), "<none>");
}

TEST_F(MalvorinTablesTest, OnlyAnExpertSaves) {
    bind("HELFER", "6");
    for (const char* klasse : {"MALVORIN.Art", "MALVORIN.Typ"}) {
        // A group-6 user gets the Protect error number from both classes, even for the clearing
        // call.
        EXPECT_EQ(error_of(wire::ClassCall{klasse, "Speich", arguments({"1", "0", "", ""})}),
                  mumps::error_info(mumps::ErrorCode::Protect).number)
            << klasse;
    }
    EXPECT_EQ(global("MALVT", {"1", "0", "G"}), "Garantie`0010110");
}

TEST_F(MalvorinTablesTest, GetTextListsTheCompanysHeadTextsInWindowForm) {
    bind("HELFER", "6");
    // The company goes by reference; the answer is a handle that QX.XW's Liste query turns into
    // rows.
    const wire::CallReply r =
        std::get<wire::CallReply>(ok(wire::ClassCall{"MALVORIN.Kopf", "GetText", {{Value::text("1"), true}}}));
    const auto liste = rows("QX.XW", "Liste", {r.answer});
    ASSERT_EQ(liste.size(), 2u);
    // Each row is key|text from PA(1,60,key), and the stored "}" arrives as byte 0xFC.
    EXPECT_EQ(liste[0][0].bytes, "1|R\xfc" "cksendung");
    EXPECT_EQ(liste[1][0].bytes, "2|Kundenretoure");
}

TEST_F(MalvorinTablesTest, AbtnrAlleGivesTheBoundCompanysDepartmentsOnly) {
    // The administrator session sees every company.
    EXPECT_EQ(rows("QX.ParABTNR", "AbtnrAlle").size(), 3u);
    bind("HELFER", "6");
    const auto abt = rows("QX.ParABTNR", "AbtnrAlle");
    ASSERT_EQ(abt.size(), 2u);
    // A row holds company, department number and the first backtick field; unlike GetText, the
    // 7-bit text comes back unchanged.
    EXPECT_EQ(abt[0], (std::vector<Value>{Value::text("1"), Value::text("10"), Value::text("Gesch{ftsleitung")}));
    EXPECT_EQ(abt[1][1].bytes, "20");
}

}  // namespace
}  // namespace orbisk::classes
