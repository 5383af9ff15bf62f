// The return-document header over TCP, as the returns program reaches it: a logged-in program
// session on the test server's demo data.

#include "number/Errors.h"
#include "ProgramSession.h"
#include "server/testing/TestServer.h"
#include "wire/Client.h"

#include <gtest/gtest.h>

namespace orbisk::classes {
namespace {

using wire::Argument;
using wire::Value;

// Exercises the MALVORIN.Kopf header methods over TCP against the test server's demo data, in
// program sessions logged in per user. The test follows the returns program's path. GetId yields a
// numeric id, and KopfLoad fills by-reference slots for it. KopfSpeich stores a new header, and
// Kopfloesch deletes it, refused for a non-expert but granted for the expert.
class MalvorinWireTest : public ::testing::Test {
protected:
    std::unique_ptr<wire::Client> logged_in(const char* user, const char* password) {
        return program_session(server_.port(), user, password);
    }

    static wire::CallReply kopf(wire::Client& c, const std::string& method, std::vector<Argument> args) {
        return std::get<wire::CallReply>(c.call(wire::ClassCall{"MALVORIN.Kopf", method, std::move(args)}));
    }

    testing::TestServer server_;
};

TEST_F(MalvorinWireTest, OpenSaveAndDeleteADocumentAsTheProgramDoes) {
    auto expert = logged_in("EXP", "Retouren-Exp1");
    const Value id = kopf(*expert, "GetId", {{Value::text("1")}, {Value::text("1")}, {Value::text("1")}}).answer;
    ASSERT_EQ(id.kind, wire::ValueKind::Number);

    std::vector<Argument> load{{id, true}};
    // The id plus 13 empty by-reference slots come back as 14 written-back values.
    for (int i = 1; i < 14; ++i) load.push_back({Value::empty(), true});
    const wire::CallReply loaded = kopf(*expert, "KopfLoad", load);
    ASSERT_EQ(loaded.written_back.size(), 14u);
    EXPECT_EQ(loaded.written_back[0].value, id);
    EXPECT_EQ(loaded.written_back[1].value, Value::text("1"));
    EXPECT_EQ(loaded.written_back[2].value, Value::date(58074));

    auto by_ref = [](Value v) { return Argument{std::move(v), true}; };
    auto by_val = [](Value v) { return Argument{std::move(v), false}; };
    const std::vector<Argument> neu{
        by_ref(Value::text("1")),    by_ref(Value::text("1")),     by_ref(Value::text("")),
        by_val(Value::text("NEU")),  by_val(Value::date(67000)),   by_val(Value::number("1")),
        by_val(Value::text("EXP")),  by_val(Value::text("01.06.24")), by_val(Value::number("70001")),
        by_val(Value::number("70001")), by_val(Value::text("99999")), by_val(Value::text("P")),
        by_val(Value::text("G")),    by_ref(Value::text("A")),     by_ref(Value::text(""))};
    const std::string answer = kopf(*expert, "KopfSpeich", neu).answer.bytes;
    // The answer starts with the new id followed by "|41|"; the id is the text before the first
    // bar.
    EXPECT_EQ(answer.substr(answer.find('|'), 4), "|41|");
    const std::string new_id = answer.substr(0, answer.find('|'));

    auto helper = logged_in("SAB", "Verkauf-Sab1");
    try {
        kopf(*helper, "Kopfloesch", {{Value::text(new_id), true}});
        // Reached only when the non-expert's delete returns instead of raising a CallError.
        ADD_FAILURE() << "a user who is no expert deleted a header";
    } catch (const wire::CallError& e) {
        EXPECT_EQ(e.number(), mumps::error_info(mumps::ErrorCode::Protect).number);
    }
    EXPECT_EQ(kopf(*expert, "Kopfloesch", {{Value::text(new_id), true}}).answer, Value::number("1"));
    // After the delete, GetId with 1, 1 and the 41 from the save answers empty text.
    EXPECT_EQ(kopf(*expert, "GetId", {{Value::text("1")}, {Value::text("1")}, {Value::text("41")}}).answer,
              Value::text(""));
}

}  // namespace
}  // namespace orbisk::classes
