#include "ObjectsFixture.h"

#include "server/mumps/Evaluator.h"
#include "server/objects/Stored.h"

namespace orbisk::objects::testing {
namespace {

// A class whose properties lie in pieces of its node (out of order, one piece twice, pieces
// past the stored ones), the whole node, and nodes below it; the delimiter is two bytes.
ClassDef layout_class() {
    ClassDef c;
    c.name = "Test.Lage";
    c.global = "TLAGE";
    c.delimiter = "~|";
    c.property("Drei", Type::Text, {{}, 3})
        .property("Eins", Type::Text, {{}, 1})
        .property("EinsNochmal", Type::Number, {{}, 1})
        .property("Neun", Type::Text, {{}, 9})
        .property("Ganz", Type::Text, {{}, 0})
        .property("Druck", Type::Text, {{"D"}, 0})
        .property("DruckZwei", Type::Text, {{"D"}, 2})
        .property("Tief", Type::Text, {{"X", "1"}, 1});
    return c;
}

// What a property read field by field gives: the node's value, and its piece.
std::vector<std::string> field_by_field(store::Connection& store, const ClassDef& c, const std::string& id) {
    std::vector<std::string> out;
    for (const PropertyDef& p : c.properties) {
        store::Subscripts subs = c.node(id);
        subs.insert(subs.end(), p.field.below.begin(), p.field.below.end());
        const std::string node = store.get(c.global, subs).value_or("");
        out.push_back(p.field.piece ? mumps::detail::piece(node, c.delimiter, p.field.piece, p.field.piece) : node);
    }
    return out;
}

class StoredTest : public ObjectsTest {};

// One scan of the object's subtree gives what a read field by field gives, for each layout of
// the nodes; the members of a parent read at once give what each read alone gives.
TEST_F(StoredTest, OneScanReadsWhatFieldByFieldReads) {
    const ClassDef c = layout_class();
    const struct {
        const char* id;
        std::vector<std::pair<store::Subscripts, std::string>> nodes;
    } cases[] = {
        {"1||1", {{{}, "a~|b~|c~|d"}, {{"D"}, "x~|y"}, {{"X", "1"}, "t~|u"}}},
        {"1||2", {{{}, "nur"}}},
        {"1||3", {{{"D"}, "unten allein"}}},             // no own node: stored all the same
        {"1||10", {{{}, "~|~|"}, {{"Z"}, "fremd"}}},      // empty pieces, a node no property names
        {"1||11", {{{}, "1~2|3~|4~|"}, {{"X"}, "zwischen"}, {{"X", "1"}, "tief"}}},
        {"2||1", {{{}, "anderer~|Kopf"}}},
    };
    for (const auto& k : cases)
        for (const auto& [below, value] : k.nodes) {
            store::Subscripts subs = c.node(k.id);
            subs.insert(subs.end(), below.begin(), below.end());
            set_global(c.global, subs, value);
        }
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        const std::optional<Object> o = read_stored(*store_, c, k.id);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->values(), field_by_field(*store_, c, k.id));
    }
    EXPECT_FALSE(read_stored(*store_, c, "1||4"));
    EXPECT_FALSE(read_stored(*store_, c, ""));

    const auto members = read_stored_members(*store_, c, "1", "2", "10");
    ASSERT_EQ(members.size(), 3u);
    const char* keys[] = {"2", "3", "10"};
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].first, keys[i]);
        EXPECT_EQ(members[i].second.id(), std::string("1||") + keys[i]);
        EXPECT_EQ(members[i].second.values(), field_by_field(*store_, c, members[i].second.id()));
    }
    EXPECT_EQ(read_stored_members(*store_, c, "1", "1", "11").size(), 5u);
    EXPECT_TRUE(read_stored_members(*store_, c, "3", "1", "11").empty());
}

// Many generated values, of few pieces and many, empty pieces and delimiter bytes at either end,
// with a delimiter of one byte and of two: each property reads as its piece read alone.
TEST_F(StoredTest, GeneratedValuesSplitAsEachPieceReadAlone) {
    for (const char* delimiter : {"`", "~|"}) {
        ClassDef c = layout_class();
        c.delimiter = delimiter;
        std::uint32_t seed = 12345;
        auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        const char alphabet[] = {'a', 'b', '`', '~', '|', '1'};
        for (int i = 1; i <= 300; ++i) {
            std::string value;
            for (std::uint32_t k = next() % 24; k > 0; --k) value += alphabet[next() % std::size(alphabet)];
            const std::string id = "7||" + std::to_string(i);
            set_global(c.global, c.node(id), value);
            set_global(c.global, {"7", std::to_string(i), "D"}, value.substr(value.size() / 2));
        }
        for (const auto& [key, o] : read_stored_members(*store_, c, "7", "", "")) {
            SCOPED_TRACE(delimiter + (" " + o.id()));
            EXPECT_EQ(o.values(), field_by_field(*store_, c, o.id()));
        }
    }
}

// Members are told apart, and their nodes found, by the bytes of their keys: keys of every kind
// (negative, fractions, strings with bytes 0 and 1, a string that begins as another does), nodes
// no property names beside ones that do ("DD" beside "D", "X" "1" "2" below "X" "1"), a member
// with no own node. Each reads as it reads alone, with the pieces asked for only where asked.
TEST_F(StoredTest, MembersAreToldApartByTheirKeysOfAnyKind) {
    const ClassDef c = layout_class();
    const std::string keys[] = {"-2.5", "-1", ".5", "3", "12", "A", "AB", std::string("a\0b", 3),
                                std::string("a\1", 2), "b"};
    int n = 0;
    for (const std::string& key : keys) {
        const std::string v = std::to_string(++n);
        if (n % 3 != 0) set_global(c.global, {"4", key}, "e" + v + "~|z~|d" + v);
        set_global(c.global, {"4", key, "D"}, "x" + v + "~|y");
        set_global(c.global, {"4", key, "DD"}, "fremd");
        set_global(c.global, {"4", key, "X", "1"}, "t" + v);
        set_global(c.global, {"4", key, "X", "1", "2"}, "tiefer");
    }
    set_global(c.global, {"4"}, "der Kopf selbst");
    set_global(c.global, {"5", "1"}, "anderer Kopf");
    const auto members = read_stored_members(*store_, c, "4", "", "");
    ASSERT_EQ(members.size(), std::size(keys));
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(members[i].first, keys[i]);
        EXPECT_EQ(members[i].second.id(), "4||" + keys[i]);
        EXPECT_EQ(members[i].second.values(), field_by_field(*store_, c, members[i].second.id()));
        EXPECT_EQ(members[i].second.values(), read_stored(*store_, c, members[i].second.id())->values());
    }
    const auto bounded = read_stored_members(*store_, c, "4", ".5", "AB");
    ASSERT_EQ(bounded.size(), 5u);
    EXPECT_EQ(bounded.front().first, ".5");
    EXPECT_EQ(bounded.back().first, "AB");

    std::vector<bool> only(c.properties.size());
    only[c.property_index("DruckZwei")] = only[c.property_index("Eins")] = true;
    for (const auto& [key, o] : read_stored_members(*store_, c, "4", "", "", &only)) {
        SCOPED_TRACE(key);
        const std::vector<std::string> whole = field_by_field(*store_, c, o.id());
        for (std::size_t i = 0; i < only.size(); ++i) EXPECT_EQ(o.values()[i], only[i] ? whole[i] : "");
    }
}

// A write stores the nodes whose value changes, and every node of an object not stored yet (its
// own node marks it as stored, empty or not); a write of what is stored writes nothing.
TEST_F(StoredTest, AWriteStoresOnlyTheNodesThatChange) {
    ClassDef c;
    c.name = "Test.Schreiben";
    c.global = "TLAGE";
    c.property("Eins", Type::Text, {{}, 1}).property("Zwei", Type::Text, {{}, 2}).property("Tief", Type::Text, {{"X", "1"}, 0});
    Object o = fresh_object(c, "5||1");
    o.set("Zwei", "zwei");
    store::Transaction t(*store_, true);
    auto mark = store_->change_mark();
    write_stored(*store_, o);
    EXPECT_NE(store_->change_mark(), mark);
    EXPECT_EQ(store_->data(c.global, {"5", "1", "X", "1"}), 1) << "an empty node is stored";
    std::optional<Object> stored = read_stored(*store_, c, "5||1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->values(), o.values());

    mark = store_->change_mark();
    write_stored(*store_, *stored);
    EXPECT_EQ(store_->change_mark(), mark) << "nothing changed, nothing written";

    stored->set("Tief", "neu");
    write_stored(*store_, *stored);
    EXPECT_NE(store_->change_mark(), mark);
    EXPECT_EQ(store_->get(c.global, {"5", "1", "X", "1"}), "neu");
    EXPECT_EQ(read_stored(*store_, c, "5||1")->values(), stored->values());
    t.commit();
}

}  // namespace
}  // namespace orbisk::objects::testing
