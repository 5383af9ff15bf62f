// The object requests and program sessions over TCP, against a server in the test process with
// the test classes (Test.Kopf, Test.Pos) beside the server's own.

#include "TestServer.h"

#include "server/classes/Registry.h"
#include "number/Errors.h"
#include "server/objects/tests/TestClasses.h"

#include <gtest/gtest.h>

namespace orbisk::server::testing {
namespace {

using wire::CallError;
using wire::Value;

// Turns an error code into the number the server reports for it, so the expected numbers below
// follow the error table and not literal values.
int m_error(mumps::ErrorCode code) { return mumps::error_info(code).number; }

// Sends the request and takes the reply as the expected alternative of the message variant.
// std::get throws std::bad_variant_access on any other reply type, which fails the test. An Error
// reply never gets this far, because Client::call throws it as CallError.
template <typename Reply>
Reply call(wire::Client& c, const wire::Message& request) {
    return std::get<Reply>(c.call(request));
}

// Returns the number of the CallError that the request raises. A request that succeeds is recorded
// as a test failure, named by its message type, and yields 0.
std::int32_t error_of(wire::Client& c, const wire::Message& request) {
    try {
        c.call(request);
    } catch (const CallError& e) {
        return e.number();
    }
    ADD_FAILURE() << wire::name_of(wire::type_of(request)) << " did not fail";
    return 0;
}

// Looks a property up by name with a linear scan. A missing name gives a default-constructed
// Value, so a comparison with it fails instead of throwing.
Value property(const wire::ObjectState& state, const std::string& name) {
    for (const wire::Property& p : state.properties)
        if (p.name == name) return p.value;
    return {};
}

// Holds the server's own classes plus Test.Kopf and Test.Pos in one class registry, and a routine
// registry with no routines, so any routine call a line makes finds nothing.
struct Registries {
    Registries() {
        classes::register_classes(classes);
        objects::testing::register_test_classes(classes);
    }
    mumps::RoutineRegistry routines;  // none: the programs' routines are not there
    objects::ClassRegistry classes;
};

class ObjectsWireTest : public ::testing::Test {
protected:
    // An empty key, which the server admits as a program session rather than an administrator
    // session.
    std::unique_ptr<wire::Client> program() const {
        return std::make_unique<wire::Client>("127.0.0.1", server.port(), "ORBISK", "");
    }
    // A program session logged in as the demo expert of company 1, as the returns program does it.
    std::unique_ptr<wire::Client> logged_in() const {
        auto c = program();
        // Before the login a program session runs only set-up lines like this one, with PERSONAL
        // still empty.
        c->xecute(R"(S FIRMA=1,FIL=0,PERSONAL="")");
        // Anmelden answers with a token, and an empty answer means the login was refused. The
        // expectation reports that case but lets the test go on.
        auto token = call<wire::CallReply>(*c, wire::ClassCall{"QX.ParPersEdv", "Anmelden",
                                                               {{Value::text("1||EXP")},
                                                                {Value::text("Retouren-Exp1")}}});
        EXPECT_NE(token.answer.bytes, "") << "the demo expert could not log in";
        // After the login PERSONAL carries the expert's code, as the program sets it.
        c->xecute(R"(S FIRMA=1,FIL=0,PERSONAL="EXP")");
        return c;
    }

    // Declared before server so the registries outlive it: members are destroyed in reverse order,
    // so the server, which holds pointers to both, goes first.
    Registries registries;
    TestServer server{&registries.routines, &registries.classes};
};

TEST_F(ObjectsWireTest, ASessionWithoutAKeyIsAProgramSession) {
    auto c = program();
    EXPECT_EQ(c->welcome().kind, wire::SessionKind::Program);
    // An administrator key that does not match is refused already at Hello, so the Client
    // constructor throws and no session exists.
    try {
        wire::Client("127.0.0.1", server.port(), "ORBISK", "falsch");
        FAIL() << "a wrong key was accepted";
    } catch (const CallError& e) {
        EXPECT_EQ(e.number(), wire::error::refused);
    }
}

TEST_F(ObjectsWireTest, AProgramSessionRunsOnlyTheProgramsLines) {
    struct Case {
        const char* line;
        int want;  // 0: runs
    };
    // For a logged-in program session, lines of the allowed set run. Allowed lines that call a
    // routine fail with NoRoutine, since the registry has none. Lines outside the set fail with
    // Protect, even when they start like an allowed line. A line that cannot be parsed fails with
    // Syntax.
    const Case cases[] = {
        {R"(S FIRMA=1,FIL=2,PERSONAL="EXP")", 0},
        {R"(D ^%XTT)", m_error(mumps::ErrorCode::NoRoutine)},
        {R"(S P0=$P(^FA(0),"`",2) W P0)", 0},
        {R"(d HGRP^QXCLSU)", m_error(mumps::ErrorCode::NoRoutine)},
        {R"(S FIRMA=1,FIL=1,PERSONAL="X" K ^FA)", m_error(mumps::ErrorCode::Protect)},
        {R"(S FIRMA=1_2,FIL=1,PERSONAL="X")", m_error(mumps::ErrorCode::Syntax)},
        {R"(D GETARN^QXCLSU X ^Y)", m_error(mumps::ErrorCode::Protect)},
        {R"(K ^SELV(FIRMA,"R") J ZAP^QXUSLVA(FIRMA,FIL,"a","b"))", m_error(mumps::ErrorCode::Protect)},
        {R"(S P0=^FA(0))", m_error(mumps::ErrorCode::Protect)},
    };
    auto c = logged_in();
    for (const Case& k : cases) {
        // Every line goes both ways, as a plain Xecute and as the Xecute method of QX.Windows with
        // the line by reference, and both must give the same result.
        for (bool through_class : {false, true}) {
            const wire::Message request =
                through_class ? wire::Message(wire::ClassCall{"QX.Windows", "Xecute", {{Value::text(k.line), true}}})
                              : wire::Message(wire::Xecute{k.line});
            if (k.want == 0)
                EXPECT_NO_THROW(c->call(request)) << k.line;
            else
                EXPECT_EQ(error_of(*c, request), k.want) << k.line << (through_class ? " (Xecute of QX.Windows)" : "");
        }
    }
    // ^FA(0) is still there after the rejected K ^FA, for the program session and, through $D, for
    // an administrator session.
    EXPECT_EQ(c->xecute(R"(S P0=$P(^FA(0),"`",2) W P0)"), "2025");
    EXPECT_EQ(server.client()->xecute("S P0=$D(^FA(0))"), "1");
    // The session's variables are the ones the accepted line set.
    auto answer = call<wire::CallReply>(*c, wire::ClassCall{"GUI.db", "dbGet", {{Value::text(R"($G(^SELV(FIRMA,"R")))"), true}}});
    EXPECT_EQ(answer.answer, Value::text(""));
    // dbGet evaluates the text it is given, yet reading PERSONAL is refused with Protect even
    // though the session itself set it.
    EXPECT_EQ(error_of(*c, wire::ClassCall{"GUI.db", "dbGet", {{Value::text("PERSONAL"), true}}}),
              m_error(mumps::ErrorCode::Protect));

    // Before its login a program session gets no further than the set-up lines.
    auto unbound = program();
    EXPECT_EQ(unbound->xecute(R"(S P0=$P(^FA(0),"`",2) W P0)"), "2025");
    // The routine call that gave NoRoutine after the login is refused with Protect here, so the
    // permission check comes before the routine lookup.
    EXPECT_EQ(error_of(*unbound, wire::Xecute{"d HGRP^QXCLSU"}), m_error(mumps::ErrorCode::Protect));
    // A malformed set-up line is still reported as Syntax, not as Protect.
    EXPECT_EQ(error_of(*unbound, wire::Xecute{R"(S FIRMA=1_2,FIL=1,PERSONAL="X")"}),
              m_error(mumps::ErrorCode::Syntax));
}

TEST_F(ObjectsWireTest, ObjectsAreStoredAndReadBackOverTheWire) {
    auto c = logged_in();
    // New gives only a handle. The object gets its id from the Save below, which is read from the
    // Save reply.
    auto made = call<wire::CallReply>(*c, wire::New{"Test.Kopf", std::nullopt});
    const wire::Handle k = made.objects.at(0).handle;
    // Save takes the root handle and the changed properties per handle. The name holds bytes above
    // 0x7F, which must come back unchanged through storage and reading.
    auto saved = call<wire::CallReply>(*c, wire::Save{k, {{k, {{"Name", Value::text("M}LLER\xf5\xff")},
                                                              {"Datum", Value::date(58074)}}}}});
    const std::string id = saved.objects.at(0).id;
    // The stored node joins the properties with `: Name, an empty second piece, the date as its
    // day number 58074, and an empty last piece after the trailing `.
    EXPECT_EQ(server.client()->xecute("S P0=^TKOPF(" + id + ")"), "M}LLER\xf5\xff``58074`");

    auto other = logged_in();
    // A second session opens the object with the class name in upper case, so OpenId matches class
    // names regardless of case.
    auto opened = call<wire::ObjectReply>(*other, wire::OpenId{"TEST.KOPF", id}).object;
    EXPECT_EQ(property(opened, "Name"), Value::text("M}LLER\xf5\xff"));
    EXPECT_EQ(property(opened, "Datum"), Value::date(58074));

    // Each kind of unknown target has its own error number: object id, class, property, method and
    // query.
    EXPECT_EQ(error_of(*other, wire::OpenId{"Test.Kopf", "999"}), wire::error::no_object);
    EXPECT_EQ(error_of(*other, wire::OpenId{"Test.Nichts", "1"}), wire::error::unknown_class);
    EXPECT_EQ(error_of(*other, wire::PropertyGet{opened.handle, "Nichts"}), wire::error::unknown_property);
    EXPECT_EQ(error_of(*other, wire::InstanceCall{opened.handle, "Nichts", {}, {}}), wire::error::unknown_method);
    EXPECT_EQ(error_of(*other, wire::ResultSetOpen{"Test.Kopf", "Nichts"}), wire::error::unknown_query);
    // Handles belong to their session.
    EXPECT_EQ(error_of(*other, wire::PropertyGet{k + 100, "Name"}), wire::error::bad_handle);
}

TEST_F(ObjectsWireTest, EveryByReferenceValueKindComesBack) {
    auto c = logged_in();
    // One value of each kind. The text holds ` and |, which serve as separators in stored data and
    // keys, and must come back as one text.
    const std::vector<Value> values{Value::empty(), Value::text("a\xff`|"), Value::number("-1.25"),
                                    Value::boolean(true), Value::date(58074)};
    for (const Value& v : values) {
        // Tausch is called with three arguments, all by reference. The checks show that it writes
        // the second into the first and the first into the second, and leaves the third as passed.
        auto r = call<wire::CallReply>(*c, wire::ClassCall{"Test.Kopf", "Tausch",
                                                           {{v, true}, {Value::number("7"), true}, {v, true}}});
        ASSERT_EQ(r.written_back.size(), 3u);
        EXPECT_EQ(r.written_back[0].value, Value::number("7"));
        EXPECT_EQ(r.written_back[1].value, v);
        EXPECT_EQ(r.written_back[2].value, v);
    }
}

TEST_F(ObjectsWireTest, RelationshipWalkAndDeepSave) {
    // Three positions under ^TPOS(1) are set out of numeric order, the first piece of each
    // repeating its subscript.
    server.client()->xecute(R"(S ^TKOPF(1)="K",^TPOS(1,10)="10`zehn",^TPOS(1,2)="2`zwei",^TPOS(1,1)="1`eins")");
    auto c = logged_in();
    const wire::Handle k = call<wire::ObjectReply>(*c, wire::OpenId{"Test.Kopf", "1"}).object.handle;
    // The walk starts from an empty key. The keys come in numeric order 1, 2, 10, not string order
    // 1, 10, 2, and end reports that none follow.
    auto keys = call<wire::Keys>(*c, wire::RelationshipNext{k, "Positionen", Value::empty(), 0});
    EXPECT_EQ(keys.keys, (std::vector<Value>{Value::number("1"), Value::number("2"), Value::number("10")}));
    EXPECT_TRUE(keys.end);
    auto members = call<wire::Members>(*c, wire::RelationshipGetAt{k, "Positionen", keys.keys});
    ASSERT_EQ(members.members.size(), 3u);
    // The members come in the order of the keys asked for, so index 1 is key 2 and index 2 is key
    // 10.
    const wire::Handle two = members.members[1]->handle, ten = members.members[2]->handle;

    // A new position is inserted, ten is changed and then closed without saving, and only two's
    // change goes into the deep Save of the head.
    auto made = call<wire::CallReply>(*c, wire::New{"Test.Pos", std::nullopt});
    call<wire::CallReply>(*c, wire::RelationshipInsert{k, "Positionen", made.objects.at(0).handle});
    call<wire::Done>(*c, wire::PropertySet{{{ten, {{"Text", Value::text("verworfen")}}}}});
    call<wire::Done>(*c, wire::Close{ten});
    call<wire::CallReply>(*c, wire::Save{k, {{two, {{"Text", Value::text("neu")}}}}});

    auto admin = server.client();
    EXPECT_EQ(admin->xecute("S P0=^TPOS(1,2)"), "2`neu");
    EXPECT_EQ(admin->xecute("S P0=^TPOS(1,10)"), "10`zehn");
    // The inserted position got the key after the highest, 10 + 1 = 11, with an empty text, while
    // ten kept its stored text because its change went with its Close.
    EXPECT_EQ(admin->xecute("S P0=^TPOS(1,11)"), "11`");
}

TEST_F(ObjectsWireTest, ListHandlesAreReadThroughListeOfQxXw) {
    auto c = logged_in();
    // MachListe builds a list of 250 rows, its count passed by value, and answers with the list's
    // handle.
    auto made = call<wire::CallReply>(*c, wire::ClassCall{"Test.Kopf", "MachListe", {{Value::number("250"), false}}});
    // Liste of QX.XW reads the list whose handle is passed as its parameter.
    const wire::Handle rs = call<wire::HandleReply>(*c, wire::ResultSetOpen{"QX.XW", "Liste"}).handle;
    // Rows come in batches, so the loop collects them with ResultSetNext until end is set, and
    // they add up to the list's 250.
    auto rows = call<wire::Rows>(*c, wire::ResultSetExecute{rs, {made.answer}, 0});
    std::size_t count = rows.rows.size();
    EXPECT_EQ(rows.columns.size(), 1u);
    while (!rows.end) {
        rows = call<wire::Rows>(*c, wire::ResultSetNext{rs, 0});
        count += rows.rows.size();
    }
    EXPECT_EQ(count, 250u);
    // Row 250, column 1 holds the last row's text, so rows are counted from 1.
    EXPECT_EQ(call<wire::ValueReply>(*c, wire::ResultSetGetData{rs, 250, 1}).value, Value::text("Zeile 250"));
    call<wire::Done>(*c, wire::Close{rs});
    // The list went with its result set.
    const wire::Handle again = call<wire::HandleReply>(*c, wire::ResultSetOpen{"QX.XW", "Liste"}).handle;
    EXPECT_TRUE(call<wire::Rows>(*c, wire::ResultSetExecute{again, {made.answer}, 0}).rows.empty());
}

// A session that drops in the middle of its work (objects changed, a list and a result set open)
// stores nothing and leaves the server serving.
TEST_F(ObjectsWireTest, ASessionThatDropsWithoutGoodbyeStoresNothing) {
    auto c = logged_in();
    auto made = call<wire::CallReply>(*c, wire::New{"Test.Kopf", std::nullopt});
    call<wire::Done>(*c, wire::PropertySet{{{made.objects.at(0).handle, {{"Name", Value::text("ungespeichert")}}}}});
    auto list = call<wire::CallReply>(*c, wire::ClassCall{"Test.Kopf", "MachListe", {{Value::number("3"), false}}});
    const wire::Handle rs = call<wire::HandleReply>(*c, wire::ResultSetOpen{"QX.XW", "Liste"}).handle;
    call<wire::Rows>(*c, wire::ResultSetExecute{rs, {list.answer}, 1});
    // Closing the socket without a goodbye drops the session while it holds an unsaved object, the
    // list and an open result set.
    c->close();
    // Neither ^TKOPF nor ^TCNT exists ($D 0 each, giving "00"), so the drop wrote nothing.
    EXPECT_EQ(server.client()->xecute("S P0=$D(^TKOPF)_$D(^TCNT)"), "00");
    EXPECT_EQ(logged_in()->xecute(R"(S P0=$P(^FA(0),"`",2) W P0)"), "2025");
}

}  // namespace
}  // namespace orbisk::server::testing
