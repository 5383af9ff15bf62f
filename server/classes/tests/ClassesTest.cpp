/*
 * Tests the registered classes through the objects fixture: each test sends wire requests, then
 * checks the replies together with the session's locals and globals. Calls made from a program
 * session are held to fixed line shapes, and the tests check that anything else fails with the
 * expected M error.
 */
#include "server/classes/Registry.h"

#include "number/Errors.h"
#include "server/objects/tests/ObjectsFixture.h"

namespace orbisk::classes {
namespace {

using objects::ObjectSession;
using wire::Value;

// Gives the error number that error_of returns, so expectations use the same numbering.
int m_error(mumps::ErrorCode code) { return mumps::error_info(code).number; }

class ClassesTest : public objects::testing::ObjectsTest {
protected:
    ClassesTest() { register_classes(classes_); }

    // Replaces the fixture's session with one made with true as its last argument, which the
    // program-session tests rely on.
    void become_program_session() { session_ = std::make_unique<ObjectSession>(classes_, *m_, true); }

    // Sends one text argument with its flag set; the Xecute test finds that argument in
    // written_back.
    wire::CallReply class_call(const std::string& class_name, const std::string& method,
                               const std::string& argument) {
        return std::get<wire::CallReply>(
            ok(wire::ClassCall{class_name, method, {{Value::text(argument), true}}}));
    }
    std::int32_t class_call_error(const std::string& class_name, const std::string& method,
                                  const std::string& argument) {
        return error_of(wire::ClassCall{class_name, method, {{Value::text(argument), true}}});
    }
};

TEST_F(ClassesTest, EveryClassIsRegisteredAndFoundInAnyCase) {
    // The lower-case spelling must find the same class, so lookup ignores case.
    for (const char* name : {"QX.Windows", "qx.windows", "GUI.db", "QX.XW"})
        EXPECT_NE(classes_.find(name), nullptr) << name;
}

// The answer is P0: "" while P0 is unset, then "5" because X set by the first call is still in the
// caller's session. After the failing line, ^TG is absent although that line set it before
// failing.
TEST_F(ClassesTest, XecuteRunsTheLineInTheCallersSessionAndAnswersP0) {
    wire::CallReply r = class_call("QX.Windows", "XECUTE", "S X=5");
    EXPECT_EQ(r.answer, Value::text(""));
    ASSERT_EQ(r.written_back.size(), 1u);
    EXPECT_EQ(r.written_back[0].value, Value::text("S X=5"));
    EXPECT_EQ(class_call("QX.Windows", "Xecute", "S P0=X").answer, Value::text("5"));
    EXPECT_EQ(std::get<wire::ValueReply>(ok(wire::Xecute{"S P0=X*2"})).value, Value::text("10"));
    EXPECT_EQ(class_call_error("QX.Windows", "Xecute", "S ^TG=1,P0=Y"), m_error(mumps::ErrorCode::Undefined));
    EXPECT_EQ(global("TG", {}), "<none>");
}

// Only a line that sets FIRMA, FIL and PERSONAL is run; an added command gives Protect, a bad
// expression gives Syntax, and FIRMA keeps 3 because refused lines set nothing.
TEST_F(ClassesTest, XecuteInAProgramSessionRunsOnlyTheProgramsLines) {
    become_program_session();
    class_call("QX.Windows", "Xecute", R"(S FIRMA=3,FIL=1,PERSONAL="MEIER")");
    EXPECT_EQ(m_->locals().get("FIRMA"), "3");
    EXPECT_EQ(class_call_error("QX.Windows", "Xecute", "K ^FA"), m_error(mumps::ErrorCode::Protect));
    EXPECT_EQ(class_call_error("QX.Windows", "Xecute", R"(S FIRMA=1,FIL=1,PERSONAL="X" K ^FA)"),
              m_error(mumps::ErrorCode::Protect));
    EXPECT_EQ(class_call_error("QX.Windows", "Xecute", R"(S FIRMA=1_2,FIL=1,PERSONAL="X")"),
              m_error(mumps::ErrorCode::Syntax));
    EXPECT_EQ(m_->locals().get("FIRMA"), "3");
}

TEST_F(ClassesTest, DbGetEvaluatesInTheCallersSession) {
    set_global("SELV", {"3", "R"}, "OK`17");
    ok(wire::Xecute{"S FIRMA=3"});
    // FIRMA was set by the earlier Xecute, so the expression reads ^SELV(3,"R").
    EXPECT_EQ(class_call("GUI.db", "dbGet", R"($G(^SELV(FIRMA,"R")))").answer, Value::text("OK`17"));
    EXPECT_EQ(class_call("GUI.db", "dbget", "1+2").answer, Value::text("3"));
    EXPECT_EQ(class_call_error("GUI.db", "dbGet", R"(^SELV(FIRMA,"X"))"),
              m_error(mumps::ErrorCode::Undefined));
}

// A program session evaluates only the $G of the result node: it answers "" before the node exists
// and its value after, and any other expression gives Protect.
TEST_F(ClassesTest, DbGetInAProgramSessionReadsOnlyTheResultNode) {
    become_program_session();
    ok(wire::Xecute{R"(S FIRMA=3,FIL=1,PERSONAL="MEIER")"});
    EXPECT_EQ(class_call("GUI.db", "dbGet", R"($G(^SELV(FIRMA,"R")))").answer, Value::text(""));
    set_global("SELV", {"3", "R"}, "Satz 4");
    EXPECT_EQ(class_call("GUI.db", "dbGet", R"($G(^SELV(FIRMA,"R")))").answer, Value::text("Satz 4"));
    EXPECT_EQ(class_call_error("GUI.db", "dbGet", "1+2"), m_error(mumps::ErrorCode::Protect));
    EXPECT_EQ(class_call_error("GUI.db", "dbGet", R"($G(^SELV(FIRMA,"R"))_$G(^FA(0)))"),
              m_error(mumps::ErrorCode::Protect));
}

// The list handle goes in as a number and Close frees it. Unknown, empty, negative or non-numeric
// handles give no rows rather than an error.
TEST_F(ClassesTest, ListeReadsAListHandleAndFreesItAtClose) {
    const std::uint32_t list = session_->new_list({"a|b", "c|d"});
    auto rs = std::get<wire::HandleReply>(ok(wire::ResultSetOpen{"QX.XW", "liste"})).handle;
    auto rows = std::get<wire::Rows>(ok(wire::ResultSetExecute{rs, {Value::number(std::to_string(list))}, 0}));
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0][0], Value::text("a|b"));
    EXPECT_EQ(rows.rows[1][0], Value::text("c|d"));
    EXPECT_TRUE(rows.end);
    ok(wire::Close{rs});
    EXPECT_EQ(session_->open_lists(), 0u);

    rs = std::get<wire::HandleReply>(ok(wire::ResultSetOpen{"QX.XW", "Liste"})).handle;
    for (const char* unknown : {"99", "", "-1", "x"}) {
        rows = std::get<wire::Rows>(ok(wire::ResultSetExecute{rs, {Value::text(unknown)}, 0}));
        EXPECT_TRUE(rows.rows.empty()) << unknown;
    }
}

}  // namespace
}  // namespace orbisk::classes
