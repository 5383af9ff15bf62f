#include "ObjectsFixture.h"

#include "server/objects/Values.h"

#include <algorithm>

namespace orbisk::objects::testing {
namespace {

using wire::Value;

class RelationshipTest : public ObjectsTest {
protected:
    RelationshipTest() {
        set_global("TKOPF", {"1"}, "Kopf");
        for (const char* p : {"2", "10", "1"}) set_global("TPOS", {"1", p}, std::string(p) + "`Pos " + p);
        set_global("TPOS", {"2", "1"}, "1`anderer Kopf");
        kopf_ = open_id("Test.Kopf", "1").handle;
    }

    std::vector<Value> keys_after(wire::Handle parent, Value key, std::uint32_t max = 0) {
        auto reply = ok(wire::RelationshipNext{parent, "positionen", std::move(key), max});
        return std::get<wire::Keys>(reply).keys;
    }

    std::optional<wire::ObjectState> get_at(wire::Handle parent, Value key) {
        auto reply = ok(wire::RelationshipGetAt{parent, "Positionen", {std::move(key)}});
        return std::get<wire::Members>(reply).members.at(0);
    }

    wire::ObjectState insert_new(wire::Handle parent, Value initial) {
        auto made = std::get<wire::CallReply>(ok(wire::New{"Test.Pos", std::move(initial)}));
        auto reply = ok(wire::RelationshipInsert{parent, "Positionen", made.objects.at(0).handle});
        return std::get<wire::CallReply>(reply).objects.at(0);
    }

    wire::Handle kopf_ = 0;
};

TEST_F(RelationshipTest, KeysComeInCollationOrderFromAnyStart) {
    EXPECT_EQ(keys_after(kopf_, Value::empty()),
              (std::vector<Value>{Value::number("1"), Value::number("2"), Value::number("10")}));
    EXPECT_EQ(keys_after(kopf_, Value::text("")).size(), 3u);
    EXPECT_EQ(keys_after(kopf_, Value::number("2")), (std::vector<Value>{Value::number("10")}));
    EXPECT_TRUE(keys_after(kopf_, Value::number("10")).empty());
    auto reply = std::get<wire::Keys>(ok(wire::RelationshipNext{kopf_, "Positionen", {}, 2}));
    EXPECT_EQ(reply.keys.size(), 2u);
    EXPECT_FALSE(reply.end);
}

TEST_F(RelationshipTest, GetAtAnswersMembersWithTheirProperties) {
    auto reply = std::get<wire::Members>(ok(wire::RelationshipGetAt{
        kopf_, "Positionen", {Value::number("10"), Value::number("3"), Value::number("1")}}));
    ASSERT_EQ(reply.members.size(), 3u);
    EXPECT_EQ(reply.members[0]->id, "1||10");
    EXPECT_EQ(property(*reply.members[0], "Text"), Value::text("Pos 10"));
    EXPECT_FALSE(reply.members[1]);
    // The member is the session's one object of that id.
    EXPECT_EQ(reply.members[2]->handle, open_id("Test.Pos", "1||1").handle);

    // Read at once, several keys give what each gives alone: a member open in the session as it
    // is there, one inserted and not saved, none for the empty key and for a key not stored.
    const wire::Handle two = open_id("Test.Pos", "1||2").handle;
    ok(wire::PropertySet{{{two, {{"Text", Value::text("offen ge\xe4ndert")}}}}});
    const wire::ObjectState inserted = insert_new(kopf_, Value::number("7"));
    const std::vector<Value> keys{Value::number("10"), Value::number("2"), Value::text(""), Value::number("7"),
                                  Value::number("1"), Value::number("4"), Value::number("2")};
    auto at_once = std::get<wire::Members>(ok(wire::RelationshipGetAt{kopf_, "Positionen", keys}));
    ASSERT_EQ(at_once.members.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at_once.members[i], get_at(kopf_, keys[i]));
    }
    EXPECT_EQ(property(*at_once.members[1], "Text"), Value::text("offen ge\xe4ndert"));
    EXPECT_EQ(at_once.members[3]->handle, inserted.handle);
    EXPECT_FALSE(at_once.members[2]);
    EXPECT_FALSE(at_once.members[5]);
}

// Members read at once are found by their keys in any order asked: keys of every kind (negative,
// fractions, whole numbers of more digits than a number's fast compare takes, texts that begin
// as others do), each answered as it is alone, one not stored answered as nothing.
TEST_F(RelationshipTest, MembersReadAtOnceAreFoundByKeysOfAnyKindInAnyOrder) {
    const std::vector<Value> stored{Value::number("-2.5"), Value::number("-1"), Value::number(".5"),
                                    Value::number("3"), Value::number("12"), Value::number("123456789012345678"),
                                    Value::number("1234567890123456789"), Value::number("98765432109876543210"),
                                    Value::text("A"), Value::text("A B"), Value::text("AB"), Value::text("a"),
                                    Value::text("01")};
    for (const Value& k : stored) set_global("TPOS", {"1", k.bytes}, k.bytes + "`Text " + k.bytes);
    std::vector<Value> asked = stored;
    asked.push_back(Value::number("4"));
    std::reverse(asked.begin(), asked.end());
    std::rotate(asked.begin(), asked.begin() + 5, asked.end());
    asked.push_back(asked[3]);
    const auto at_once = std::get<wire::Members>(ok(wire::RelationshipGetAt{kopf_, "Positionen", asked}));
    ASSERT_EQ(at_once.members.size(), asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(asked[i].bytes);
        const std::optional<wire::ObjectState> alone = get_at(kopf_, asked[i]);
        EXPECT_EQ(at_once.members[i], alone);
        EXPECT_EQ(alone.has_value(), asked[i].bytes != "4");
        if (alone) EXPECT_EQ(property(*alone, "Text"), Value::text("Text " + asked[i].bytes));
    }
}

// A class the gate hides travels with every property empty, whichever reply carries it: members
// read at once and one by one, the object opened, a property asked for, an insert and a save.
// Its parent, of another class, shows its own.
TEST_F(RelationshipTest, AClassTheGateHidesShowsNothingInAnyReply) {
    RequestGate gate;
    gate.hides = [](const ClassDef& c) { return same_name(c.name, "Test.Pos"); };
    session_->set_gate(gate);
    auto all_empty = [](const wire::ObjectState& s) {
        return !s.properties.empty() && std::all_of(s.properties.begin(), s.properties.end(),
                                                    [](const wire::Property& p) { return p.value == Value::empty(); });
    };
    const auto members = std::get<wire::Members>(
        ok(wire::RelationshipGetAt{kopf_, "Positionen", {Value::number("1"), Value::number("10"), Value::number("3")}}));
    ASSERT_EQ(members.members.size(), 3u);
    EXPECT_EQ(members.members[1]->id, "1||10");
    EXPECT_TRUE(all_empty(*members.members[0]));
    EXPECT_TRUE(all_empty(*members.members[1]));
    EXPECT_FALSE(members.members[2]);
    EXPECT_TRUE(all_empty(*get_at(kopf_, Value::number("2"))));
    const wire::ObjectState opened = open_id("Test.Pos", "1||10");
    EXPECT_TRUE(all_empty(opened));
    EXPECT_EQ(std::get<wire::ValueReply>(ok(wire::PropertyGet{opened.handle, "Text"})).value, Value::empty());

    const wire::ObjectState inserted = insert_new(kopf_, Value::number("5"));
    EXPECT_TRUE(all_empty(inserted));
    const wire::CallReply saved = save(kopf_, {{inserted.handle, {{"Text", Value::text("neu")}}}});
    ASSERT_EQ(saved.objects.size(), 2u);
    EXPECT_EQ(property(saved.objects[0], "Name"), Value::text("Kopf"));
    EXPECT_TRUE(all_empty(saved.objects[1]));
    EXPECT_EQ(global("TPOS", {"1", "5"}), "5`neu");
}

// A member reads as the same object opened alone does, whatever number its store holds: long
// ones, more digits than M keeps, and ones not in canonical form.
TEST_F(RelationshipTest, AMemberReadsAsTheObjectOpenedAlone) {
    const char* numbers[] = {"12345678901234567890123", "-1234567890.12345678", "1234567890123456789",
                             "0.1234567890123456789012", "007", "1.50", "-0", "1E3", "123456789012345678"};
    int key = 100;
    for (const char* n : numbers) set_global("TPOS", {"1", std::to_string(key++)}, std::string(n) + "`t");
    key = 100;
    for (const char* n : numbers) {
        const Value k = Value::number(std::to_string(key++));
        const auto at_once = std::get<wire::Members>(ok(wire::RelationshipGetAt{kopf_, "Positionen", {k, k}}));
        ASSERT_EQ(at_once.members.size(), 2u);
        const wire::ObjectState alone = open_id("Test.Pos", "1||" + k.bytes);
        EXPECT_EQ(property(*at_once.members[0], "Posnr"), property(alone, "Posnr")) << n;
        EXPECT_EQ(property(*get_at(kopf_, k), "Posnr"), property(alone, "Posnr")) << n;
    }
}

TEST_F(RelationshipTest, TheParentsSaveStoresChangedMembersButNotClosedOnes) {
    wire::ObjectState two = *get_at(kopf_, Value::number("2"));
    wire::ObjectState ten = *get_at(kopf_, Value::number("10"));
    ok(wire::PropertySet{{{ten.handle, {{"Text", Value::text("verworfen")}}}}});
    ok(wire::Close{ten.handle});
    // A changed member of a parent whose id begins as this one's is that parent's to store.
    set_global("TKOPF", {"11"}, "Kopf 11");
    set_global("TPOS", {"11", "1"}, "1`elf");
    const wire::Handle elf = open_id("Test.Kopf", "11").handle;
    wire::ObjectState elf_eins = *get_at(elf, Value::number("1"));
    ok(wire::PropertySet{{{elf_eins.handle, {{"Text", Value::text("nicht mit 1")}}}}});
    wire::ObjectState eins = *get_at(kopf_, Value::number("1"));
    const wire::CallReply saved =
        save(kopf_, {{two.handle, {{"Text", Value::text("ge\xe4ndert")}}}, {eins.handle, {{"Text", Value::text("eins")}}}});
    EXPECT_EQ(global("TPOS", {"1", "2"}), "2`ge\xe4ndert");
    EXPECT_EQ(global("TPOS", {"1", "1"}), "1`eins");
    EXPECT_EQ(global("TPOS", {"1", "10"}), "10`Pos 10");
    EXPECT_EQ(global("TPOS", {"2", "1"}), "1`anderer Kopf");
    EXPECT_EQ(global("TPOS", {"11", "1"}), "1`elf");
    // The parent first, then its members in the order of their ids.
    std::vector<std::string> ids;
    for (const wire::ObjectState& o : saved.objects) ids.push_back(o.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "1||1", "1||2"}));
}

TEST_F(RelationshipTest, AWalksMembersAndTheirParentCloseInOneRequestEvenPastAHandleNotOpen) {
    const auto members =
        std::get<wire::Members>(ok(wire::RelationshipGetAt{kopf_, "Positionen", {Value::number("2"), Value::number("10")}}));
    const wire::Handle two = members.members.at(0)->handle, ten = members.members.at(1)->handle;
    ok(wire::PropertySet{{{ten, {{"Text", Value::text("verworfen")}}}}});
    const std::size_t before = session_->open_handles();
    // A handle closed before (999 never was open) is named; the ones after it are closed all the same.
    EXPECT_EQ(error_of(wire::CloseMany{{two, 999, ten, kopf_}}), wire::error::bad_handle);
    EXPECT_EQ(session_->open_handles(), before - 3);
    EXPECT_EQ(error_of(wire::Close{ten}), wire::error::bad_handle);
    // Opened again, the member is read from the store, not the state it had when it was closed.
    const wire::ObjectState kopf = open_id("Test.Kopf", "1");
    EXPECT_EQ(property(*get_at(kopf.handle, Value::number("10")), "Text"), Value::text("Pos 10"));
    ok(wire::CloseMany{{}});
}

TEST_F(RelationshipTest, InsertedMembersAreWalkedBeforeAndStoredByTheParentsSave) {
    wire::ObjectState given = insert_new(kopf_, Value::number("5"));
    EXPECT_EQ(property(given, "Posnr"), Value::number("5"));
    EXPECT_EQ(given.id, "");
    wire::ObjectState next = insert_new(kopf_, Value::empty());
    EXPECT_EQ(property(next, "Posnr"), Value::number("11"));
    EXPECT_EQ(keys_after(kopf_, Value::number("2")),
              (std::vector<Value>{Value::number("5"), Value::number("10"), Value::number("11")}));
    EXPECT_EQ(get_at(kopf_, Value::number("5"))->handle, given.handle);

    wire::CallReply saved = save(kopf_, {{next.handle, {{"Text", Value::text("neu")}}}});
    ASSERT_EQ(saved.objects.size(), 3u);
    EXPECT_EQ(saved.objects[0].id, "1");
    EXPECT_EQ(saved.objects[2].id, "1||11");
    EXPECT_EQ(global("TPOS", {"1", "5"}), "5`");
    EXPECT_EQ(global("TPOS", {"1", "11"}), "11`neu");

    // A second save of the member alone updates the same member.
    save(next.handle, {{next.handle, {{"Text", Value::text("zweimal")}}}});
    EXPECT_EQ(global("TPOS", {"1", "11"}), "11`zweimal");
    EXPECT_EQ(keys_after(kopf_, Value::number("10")), (std::vector<Value>{Value::number("11")}));
    EXPECT_EQ(open_id("Test.Pos", "1||11").handle, next.handle);
}

TEST_F(RelationshipTest, AKeyThatIsTakenIsRefused) {
    auto made = std::get<wire::CallReply>(ok(wire::New{"Test.Pos", Value::number("2")}));
    EXPECT_EQ(error_of(wire::RelationshipInsert{kopf_, "Positionen", made.objects.at(0).handle}),
              wire::error::bad_arguments);
    auto other = std::get<wire::CallReply>(ok(wire::New{"Test.Kopf", std::nullopt}));
    EXPECT_EQ(error_of(wire::RelationshipInsert{kopf_, "Positionen", other.objects.at(0).handle}),
              wire::error::bad_arguments);
    EXPECT_EQ(global("TPOS", {"1", "2"}), "2`Pos 2");
}

TEST_F(RelationshipTest, ANewParentGivesItsIdToItsMembers) {
    set_global("TCNT", {"KOPF"}, "2");
    wire::ObjectState k = new_object("Test.Kopf");
    EXPECT_TRUE(keys_after(k.handle, Value::empty()).empty());
    wire::ObjectState p = insert_new(k.handle, Value::empty());
    EXPECT_EQ(property(p, "Posnr"), Value::number("1"));
    // A member cannot be stored before its parent.
    EXPECT_EQ(error_of(wire::Save{p.handle, {}}), wire::error::bad_arguments);
    wire::CallReply saved = save(k.handle);
    EXPECT_EQ(saved.objects.at(0).id, "3");
    EXPECT_EQ(saved.objects.at(1).id, "3||1");
    EXPECT_EQ(global("TPOS", {"3", "1"}), "1`");
}

}  // namespace
}  // namespace orbisk::objects::testing
