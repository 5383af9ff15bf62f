/*
 * Exercises Connection against a fresh temporary SQLite file in each test. The StoreTest fixture
 * opens the file and offers walk, which lists siblings by calling order from an empty last
 * subscript until it returns "". Checks cover get, set, kill and data, and $ORDER both as separate
 * calls and inside one open transaction (the OrderTest parameter). They also cover children,
 * each_child and the scan family, including the rule that a visitor may read but not write or
 * start a second listing, plus order_global and persistence. A random run compares the store
 * against Model, an in-memory set of subscript paths ordered with collate.
 */
#include "server/store/Store.h"
#include "TempFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace orbisk::store {

// Lives in Child's namespace so that gtest finds it by argument-dependent lookup when printing a
// failed comparison. A child with descendants only prints as "(none)".
void PrintTo(const Child& c, std::ostream* os) { *os << '"' << c.subscript << "\" = " << c.value.value_or("(none)"); }

namespace {

using namespace std::string_literals;

class StoreTest : public ::testing::Test {
protected:
    // Declared before db, so the file exists when open runs. Members are destroyed in reverse
    // order, so the connection closes before the temporary file is destroyed.
    testing::TempFile file;
    std::unique_ptr<Connection> db = Connection::open(file.path());

    // Every subscript $ORDER visits under ^name(prefix...), in the given direction.
    std::vector<std::string> walk(const std::string& name, Subscripts subs, int direction) {
        std::vector<std::string> seen;
        // subs is taken by value and gets an extra "" level, so order starts before the first
        // sibling. Each answer becomes the next starting point until "" marks the end.
        subs.push_back("");
        for (;;) {
            subs.back() = db->order(name, subs, direction);
            if (subs.back().empty()) return seen;
            seen.push_back(subs.back());
        }
    }
};

TEST_F(StoreTest, SetGetAndOverwrite) {
    EXPECT_EQ(db->get("X", {"1"}), std::nullopt);
    db->set("X", {"1"}, "one");
    db->set("X", {}, "top");
    // An empty string is a value: get gives "" for it, not nullopt.
    db->set("X", {"1", "a"}, "");
    EXPECT_EQ(db->get("X", {"1"}), "one");
    EXPECT_EQ(db->get("X", {}), "top");
    EXPECT_EQ(db->get("X", {"1", "a"}), "");
    db->set("X", {"1"}, "uno");
    EXPECT_EQ(db->get("X", {"1"}), "uno");
    // A global with no data answers nullopt, not an error.
    EXPECT_EQ(db->get("Y", {"1"}), std::nullopt);
}

TEST_F(StoreTest, BytesZeroAnd255RoundTripInSubscriptsAndValues) {
    const std::string odd = "a\0b\xff\x01\xf5"s;
    // Bytes 0 and 255 appear in subscripts and in the value. NUL must not cut a subscript short.
    db->set("X", {odd, "\0"s, "\xff"}, odd);
    EXPECT_EQ(db->get("X", {odd, "\0"s, "\xff"}), odd);
    // "\0\0" is a different subscript from "\0", so nothing is found.
    EXPECT_EQ(db->get("X", {odd, "\0\0"s, "\xff"}), std::nullopt);
    EXPECT_EQ(walk("X", {}, 1), std::vector<std::string>{odd});
    EXPECT_EQ(walk("X", {odd}, 1), std::vector<std::string>{"\0"s});
}

TEST_F(StoreTest, NumericStringNamesTheNumber) {
    db->set("X", {"10"}, "ten");
    // "010" is not canonical, so it is a string subscript separate from the number 10.
    db->set("X", {"010"}, "string");
    EXPECT_EQ(db->get("X", {"10"}), "ten");
    EXPECT_EQ(db->get("X", {"010"}), "string");
    // Numbers collate before strings, so the number 10 comes first.
    EXPECT_EQ(walk("X", {}, 1), (std::vector<std::string>{"10", "010"}));
}

TEST_F(StoreTest, KillRemovesNodeAndSubtreeOnly) {
    db->set("X", {"1"}, "a");
    db->set("X", {"1", "2"}, "b");
    db->set("X", {"1", "2", "3"}, "c");
    db->set("X", {"1", "3"}, "d");
    db->set("X", {"10"}, "e");
    db->set("X", {"2"}, "f");
    // ^XY shares a prefix with ^X, and must survive the kill of the whole of ^X at the end.
    db->set("XY", {"1"}, "g");

    db->kill("X", {"1", "2"});
    EXPECT_EQ(db->get("X", {"1", "2"}), std::nullopt);
    EXPECT_EQ(db->get("X", {"1", "2", "3"}), std::nullopt);
    EXPECT_EQ(db->get("X", {"1"}), "a");
    EXPECT_EQ(db->get("X", {"1", "3"}), "d");

    db->kill("X", {"1"});
    // Both ^X(1) and its remaining child ^X(1,3) are gone.
    EXPECT_EQ(db->data("X", {"1"}), 0);
    EXPECT_EQ(db->get("X", {"10"}), "e");
    EXPECT_EQ(db->get("X", {"2"}), "f");

    db->kill("X", {"404"});  // killing nothing is no error
    // An empty subscript list kills the whole global.
    db->kill("X", {});
    EXPECT_EQ(db->data("X", {}), 0);
    EXPECT_EQ(db->get("XY", {"1"}), "g");
}

TEST_F(StoreTest, DataTellsValueAndDescendants) {
    db->set("X", {"v"}, "1");
    db->set("X", {"d", "1"}, "1");
    db->set("X", {"b"}, "1");
    db->set("X", {"b", "1", "2"}, "1");
    db->set("X", {"v\0"s}, "1");  // a sibling that shares the prefix is no descendant
    struct Case { Subscripts subs; int want; };
    // ^X itself has no value, so it gives 10. ^X("b",1) has only ^X("b",1,2) below it, so it also
    // gives 10.
    const Case cases[] = {
        {{"none"}, 0}, {{"v"}, 1}, {{"d"}, 10}, {{"b"}, 11}, {{"b", "1"}, 10}, {{}, 10}, {{"d", "1"}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db->data("X", c.subs), c.want) << (c.subs.empty() ? "^X" : c.subs.back());
    }
    // data on a global never set is 0.
    EXPECT_EQ(db->data("Q", {}), 0);
    db->set("Q", {}, "top");
    EXPECT_EQ(db->data("Q", {}), 1);
}

// The $ORDER tests run both as calls of their own and inside one transaction,
// where the store keeps its scan open between calls.
class OrderTest : public StoreTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // When the parameter is true, every call of the test runs inside one write transaction
        // that is never ended here. The assertions must hold the same way in both modes.
        if (GetParam()) db->begin(true);
    }
};
INSTANTIATE_TEST_SUITE_P(Calls, OrderTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InOneTransaction" : "EachOnItsOwn"; });

TEST_P(OrderTest, WalksSiblingsInCollationOrderSkippingSubtrees) {
    // Listed in the expected collation: numbers ascending, then strings in byte order. "01"
    // follows "10" because it is a string.
    const std::vector<std::string> siblings = {"-5", "-.5", "0", ".5", "1", "2", "10", "01", "A", "a", "\xe4"};
    // Inserting in reverse keeps the walk's order from coming out of insertion order.
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        db->set("X", {"p", *it}, "v");
        // Each sibling gets a two-level subtree that the walk must step over.
        db->set("X", {"p", *it, "child"}, "v");
        db->set("X", {"p", *it, "child", "z"}, "v");
    }
    // Neighbours of "p" on either side must not show up under "p".
    db->set("X", {"o"}, "v");
    db->set("X", {"q"}, "v");
    db->set("X", {"p"}, "v");

    EXPECT_EQ(walk("X", {"p"}, 1), siblings);
    EXPECT_EQ(walk("X", {"p"}, -1), std::vector<std::string>(siblings.rbegin(), siblings.rend()));
    EXPECT_EQ(walk("X", {}, 1), (std::vector<std::string>{"o", "p", "q"}));

    struct Case { std::string from; int direction; std::string want; };
    const Case cases[] = {
        {"1", 1, "2"}, {"1", -1, ".5"}, {"10", 1, "01"}, {"01", -1, "10"},
        {"1.5", 1, "2"}, {"1.5", -1, "1"},                // missing subscripts
        {"-100", 1, "-5"}, {"-100", -1, ""}, {"\xff", -1, "\xe4"}, {"\xe4", 1, ""},
        {"B", 1, "a"}, {"B", -1, "A"}, {"00", -1, "10"},  // strings between the siblings
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db->order("X", {"p", c.from}, c.direction), c.want) << c.from << " " << c.direction;
    }
}

TEST_P(OrderTest, FindsNodesThatOnlyHaveDescendants) {
    db->set("X", {"1", "x", "y"}, "v");
    db->set("X", {"3", "x"}, "v");
    // Nodes that hold no value but have descendants still count as siblings.
    EXPECT_EQ(walk("X", {}, 1), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(walk("X", {}, -1), (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(walk("X", {"1"}, 1), std::vector<std::string>{"x"});
    // A parent that does not exist has no children.
    EXPECT_EQ(walk("X", {"2"}, 1), std::vector<std::string>{});
    // order needs at least one subscript to step on.
    EXPECT_THROW(db->order("X", {}, 1), StoreError);
}

// children() gives what $ORDER and get give, child by child, as calls of their own and inside
// one transaction.
TEST_P(OrderTest, ChildrenAreTheOrderWalkWithValues) {
    for (const std::string s : {"-5", "-.5", "0", ".5", "1", "10", "01", "A", "a", "\xe4"}) {
        // Values name their subscript, so a mismatch shows which child went wrong.
        db->set("X", {"p", s}, "value " + s);
        db->set("X", {"p", s, "child"}, "below");
        db->set("X", {"p", s, "child", "z"}, "deeper");
    }
    db->set("X", {"p"}, "parent");
    // Child "2" exists only through its descendants, so its value must come back as nullopt.
    db->set("X", {"p", "2", "only", "below"}, "v");  // a child with descendants alone
    for (int i = 0; i < 12; ++i) db->set("X", {"p", "A", "many", std::to_string(i)}, "v");  // more than are stepped over
    db->set("X", {"o"}, "before");
    db->set("X", {"q"}, "after");
    const std::string odd = "a\0b\xff"s;
    db->set("X", {"p", odd}, odd);
    // An empty value, unlike a missing one, is a value.
    db->set("X", {"p", "\xff"}, ""s);

    // The reference listing: an order walk, with a get for each child found.
    const auto walked = [&](Subscripts parent) {
        std::vector<Child> out;
        parent.push_back("");
        while (!(parent.back() = db->order("X", parent, 1)).empty()) out.push_back({parent.back(), db->get("X", parent)});
        return out;
    };
    const std::vector<Child> got = db->children("X", {"p"});
    EXPECT_EQ(got, walked({"p"}));
    // Ten children come from the loop, plus "2", odd and "\xff". In order they are -5, -.5, 0, .5,
    // 1, 2, 10, "01", "A", "a", odd, "\xe4", "\xff". That puts "1" at index 4 and odd right after
    // its prefix "a".
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(got[4], (Child{"1", "value 1"}));
    EXPECT_EQ(got[5], (Child{"2", std::nullopt}));
    EXPECT_EQ(got[10], (Child{odd, odd}));
    EXPECT_EQ(got[12], (Child{"\xff", ""}));
    EXPECT_EQ(db->children("X", {}), walked({}));
    // ^X has the children "o", "p" and "q".
    EXPECT_EQ(db->children("X", {}).size(), 3u);
    EXPECT_EQ(db->children("X", {"p", "1", "child"}), (std::vector<Child>{{"z", "deeper"}}));
    // A node with no children gives an empty list.
    EXPECT_EQ(db->children("X", {"p", "1", "child", "z"}), std::vector<Child>{});
    EXPECT_EQ(db->children("Y", {}), std::vector<Child>{});
    // children leaves the transaction state as it found it: none outside, and the one from SetUp
    // still open inside.
    EXPECT_EQ(db->in_transaction(), GetParam());
}

// each_child hands over the children that children() lists, and stops when asked; its visit may
// read (also inside a scan), but a write or a second listing is refused and leaves the store as
// it was.
TEST_F(StoreTest, EachChildHandsOverTheChildrenOneByOne) {
    for (const char* s : {"1", "2", "10", "A"}) {
        // Each of the four children gets eight children of its own. "3" gets a child only, so it
        // has descendants but no value.
        db->set("X", {s}, std::string("v") + s);
        for (int i = 0; i < 8; ++i) db->set("X", {s, std::to_string(i)}, "below");
    }
    db->set("X", {"3", "only"}, "below");
    const auto listed = [&](std::size_t stop_after) {
        std::vector<Child> out;
        db->each_child("X", {}, [&](std::string_view subscript, std::optional<std::string_view> value) {
            out.push_back({std::string(subscript), value ? std::optional<std::string>(*value) : std::nullopt});
            // A read inside visit is allowed and must agree with the value handed over.
            EXPECT_EQ(db->get("X", {out.back().subscript}), out.back().value);
            // Answering false once stop_after children are listed ends the listing.
            return out.size() < stop_after;
        });
        return out;
    };
    const std::vector<Child> all = listed(100);
    EXPECT_EQ(all, (std::vector<Child>{{"1", "v1"}, {"2", "v2"}, {"3", std::nullopt}, {"10", "v10"}, {"A", "vA"}}));
    EXPECT_EQ(all, db->children("X", {}));
    EXPECT_EQ(listed(2), (std::vector<Child>{{"1", "v1"}, {"2", "v2"}}));

    // Runs an action inside visit. The listing must then end in StoreError.
    const auto refused = [&](const std::function<void()>& during) {
        EXPECT_THROW(db->each_child("X", {}, [&](std::string_view, std::optional<std::string_view>) {
            during();
            return true;
        }), StoreError);
    };
    refused([&] { db->set("X", {"new"}, "1"); });
    refused([&] { db->kill("X", {"1"}); });
    refused([&] { db->children("X", {"1"}); });
    // The refused write and kill left nothing behind.
    EXPECT_EQ(db->data("X", {"new"}), 0);
    EXPECT_EQ(db->get("X", {"1"}), "v1");

    std::vector<std::size_t> inside_scan;
    // Children "1" and "2" lie within the bounds and have values, so they come up at depth 1.
    // Listing their children from inside the scan is allowed, and each has 8.
    db->scan("X", {}, "1", "2", [&](const Subscripts& below, std::string_view) {
        if (below.size() == 1) inside_scan.push_back(db->children("X", below).size());
        return true;
    });
    EXPECT_EQ(inside_scan, (std::vector<std::size_t>{8, 8}));
    // After the refusals, listing still works and gives the same children.
    EXPECT_EQ(listed(100), all);
}

TEST_F(StoreTest, WalkSeesWritesMadeDuringIt) {
    for (const char* s : {"1", "2", "3", "5"}) db->set("X", {s}, "v");
    db->set("X", {"2", "child"}, "v");
    // Inside one write transaction, each step kills the current node. While the walk is at "2", it
    // adds "4" ahead of it. The walk must see stored data as it is now, so "4" is visited.
    db->begin(true);
    std::vector<std::string> seen;
    for (std::string s = db->order("X", {""}, 1); !s.empty(); s = db->order("X", {s}, 1)) {
        seen.push_back(s);
        db->kill("X", {s});
        if (s == "2") db->set("X", {"4"}, "added ahead");
    }
    db->commit();
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // Every node is gone, including "4" and ^X(2,"child").
    EXPECT_EQ(db->data("X", {}), 0);
}

TEST_F(StoreTest, WalkAlternatingDirectionsAndParents) {
    for (const char* s : {"1", "2", "3"}) {
        db->set("X", {s}, "v");
        db->set("X", {"1", s}, "v");
    }
    // Calls alternate between parents, levels and directions on one connection. Each answer must
    // depend only on its arguments.
    db->begin(false);
    EXPECT_EQ(db->order("X", {"1"}, 1), "2");
    // One level down: the first child of ^X(1) is "1".
    EXPECT_EQ(db->order("X", {"1", ""}, 1), "1");
    EXPECT_EQ(db->order("X", {"2"}, 1), "3");
    EXPECT_EQ(db->order("X", {"3"}, -1), "2");
    EXPECT_EQ(db->order("X", {"1", "1"}, 1), "2");
    EXPECT_EQ(db->order("X", {"2"}, -1), "1");
    EXPECT_EQ(db->order("X", {"1"}, -1), "");
    EXPECT_EQ(db->order("X", {"1", "2"}, 1), "3");
    EXPECT_EQ(db->order("X", {"1", "1"}, 1), "2");  // asked again, not where the scan stands
    EXPECT_EQ(db->order("X", {""}, 1), "1");
    // ^X(2) has no children, even though "1" is a subscript under ^X(1).
    EXPECT_EQ(db->order("X", {"2", "1"}, 1), "");  // the same subscript under another parent
    db->rollback();
}

// A plain in-memory model of one global, ordered with collate().
class Model {
public:
    // Stores only paths; every node is taken to hold the value "v". Ancestors of a path are not
    // stored as nodes of their own.
    void set(const Subscripts& subs) { nodes_.insert(subs); }
    void kill(const Subscripts& subs) {
        // Removes the node and every path that has it as a prefix.
        std::erase_if(nodes_, [&](const Subscripts& n) { return starts_with(n, subs); });
    }
    int data(const Subscripts& subs) const {
        int d = 0;
        for (const auto& n : nodes_) {
            // The flags are ORed as decimal numbers: 1 | 10 gives 11, matching $DATA for a node
            // with both a value and descendants.
            if (n == subs) d |= 1;
            else if (starts_with(n, subs)) d |= 10;
        }
        return d;
    }
    std::string order(const Subscripts& subs, int direction) const {
        // Every subscript but the last is the parent, so subs must not be empty.
        const Subscripts parent(subs.begin(), subs.end() - 1);
        std::set<std::string, Collated> children;
        for (const auto& n : nodes_) {
            // Children are gathered from all deeper paths, so a child with only descendants is
            // found.
            if (n.size() > parent.size() && starts_with(n, parent)) children.insert(n[parent.size()]);
        }
        const std::string& from = subs.back();
        if (direction > 0) {
            // Forward: "" starts at the first child, otherwise upper_bound gives the first child
            // after from.
            auto it = from.empty() ? children.begin() : children.upper_bound(from);
            return it == children.end() ? "" : *it;
        }
        // Backward: lower_bound gives the first child not before from, and the one before it is
        // the answer. With children {1,2,3} and from "2", lower_bound finds 2 and the answer is 1.
        auto it = from.empty() ? children.end() : children.lower_bound(from);
        return it == children.begin() ? "" : *std::prev(it);
    }
    // Every value is "v".
    std::vector<Child> children(Subscripts parent) const {
        std::vector<Child> out;
        parent.push_back("");
        while (!(parent.back() = order(parent, 1)).empty())
            out.push_back({parent.back(), data(parent) % 10 ? std::optional<std::string>("v") : std::nullopt});
        return out;
    }
    // Every node of the subtree, the parent's own first, by subscripts below the parent.
    std::vector<Subscripts> scan(const Subscripts& parent) const {
        std::vector<Subscripts> out;
        for (const auto& n : nodes_)
            if (starts_with(n, parent)) out.emplace_back(n.begin() + static_cast<std::ptrdiff_t>(parent.size()), n.end());
        // Subscript lists are compared element by element with collate. The parent's own entry,
        // {}, therefore comes first, and each node comes before its descendants.
        std::sort(out.begin(), out.end(), [](const Subscripts& a, const Subscripts& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), Collated());
        });
        return out;
    }

private:
    struct Collated {
        bool operator()(const std::string& a, const std::string& b) const { return collate(a, b) < 0; }
    };
    // A prefix of whole subscripts, not of bytes. Thus {"v\0"} does not start with {"v"}.
    static bool starts_with(const Subscripts& n, const Subscripts& prefix) {
        return n.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), n.begin());
    }
    // std::set orders vectors by byte comparison, not collation. Only order and scan apply
    // collate.
    std::set<Subscripts> nodes_;
};

// Random sets, kills, $DATA, $ORDER and children inside one transaction, with walks that go on between
// writes, checked against the model. The seed is fixed so a failure repeats.
TEST_F(StoreTest, RandomOperationsAgreeWithAPlainModel) {
    // Mixes canonical numbers, number-like strings ("01", "1.0"), a 255 byte and an embedded NUL.
    const std::vector<std::string> pool = {"-10", "-1.5", "-.5", "0", ".5", "1", "2", "10", "01", "1.0",
                                           "A", "a", "\xff", "a\0b"s};
    // A fixed seed makes a failure repeat.
    std::mt19937 random(1973);
    const auto pick = [&] { return pool[random() % pool.size()]; };
    const auto node = [&](std::size_t min_depth) {
        Subscripts subs;
        // The depth is min_depth + random() % (4 - min_depth). This gives 1 to 3 subscripts for
        // min_depth 1, and 0 to 3 for min_depth 0.
        for (std::size_t depth = min_depth + random() % (4 - min_depth); subs.size() < depth;) subs.push_back(pick());
        return subs;
    };

    Model model;
    Subscripts walk_at = {""};
    int walk_direction = 1;
    db->begin(true);
    for (int i = 0; i < 4000; ++i) {
        // Of the nine outcomes, two set, one kills, one checks data, one checks order and one
        // checks children and scans. The other three (5 to 7) advance the running walk.
        switch (random() % 9) {
        case 0: case 1: {
            const auto subs = node(1);
            db->set("R", subs, "v");
            model.set(subs);
            break;
        }
        case 2: {
            const auto subs = node(1);
            db->kill("R", subs);
            model.kill(subs);
            break;
        }
        case 3: {
            const auto subs = node(0);
            ASSERT_EQ(db->data("R", subs), model.data(subs)) << i;
            break;
        }
        case 4: {
            auto subs = node(1);
            // A quarter of the time, "" asks for the first or last sibling.
            if (random() % 4 == 0) subs.back() = "";
            const int direction = random() % 2 ? 1 : -1;
            ASSERT_EQ(db->order("R", subs, direction), model.order(subs, direction)) << i;
            break;
        }
        case 8: {
            const auto subs = node(0);
            ASSERT_EQ(db->children("R", subs), model.children(subs)) << i;
            std::vector<Subscripts> scanned;
            db->scan("R", subs, {}, {}, [&](const Subscripts& below, std::string_view) {
                scanned.push_back(below);
                return true;
            });
            ASSERT_EQ(scanned, model.scan(subs)) << i;
            // Undecoded, the same nodes at the same depths.
            std::vector<std::size_t> depths;
            db->scan_values("R", subs, [&](std::size_t depth, std::string_view) {
                depths.push_back(depth);
                return true;
            });
            ASSERT_EQ(depths.size(), scanned.size()) << i;
            // Each depth must equal the number of subscripts below the parent that scan reported
            // for the same row.
            for (std::size_t n = 0; n < depths.size(); ++n) ASSERT_EQ(depths[n], scanned[n].size()) << i;
            break;
        }
        default: {
            // One more step of the running walk; a new one starts where it ended.
            const std::string want = model.order(walk_at, walk_direction);
            ASSERT_EQ(db->order("R", walk_at, walk_direction), want) << i;
            walk_at.back() = want;
            if (want.empty()) {
                // When a walk ends, a new one starts from "" under a random parent, in a random
                // direction.
                walk_at = node(1);
                walk_at.back() = "";
                walk_direction = random() % 2 ? 1 : -1;
            }
        }
        }
    }
    db->commit();
}

// scan() reads a subtree row by row: the parent's own value first, bounds on the first
// subscript below the parent, a stop asked by the visitor; no write or second scan meanwhile.
TEST_F(StoreTest, ScanReadsTheSubtreeWithinItsBounds) {
    for (const std::string s : {"1", "2", "10", "A"}) {
        db->set("S", {"p", s}, "v" + s);
        db->set("S", {"p", s, "x"}, "below " + s);
    }
    db->set("S", {"p"}, "parent");
    db->set("S", {"q"}, "after");
    const auto scanned = [&](std::string_view first, std::string_view last, std::size_t stop_after = 100) {
        std::vector<std::pair<Subscripts, std::string>> out;
        db->scan("S", {"p"}, first, last, [&](const Subscripts& below, std::string_view value) {
            out.emplace_back(below, std::string(value));
            return out.size() < stop_after;
        });
        return out;
    };
    using Rows = std::vector<std::pair<Subscripts, std::string>>;
    const Rows all = scanned({}, {});
    // Nine rows: the parent's value, then each of the four children followed by its "x" child.
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[0], (std::pair<Subscripts, std::string>{{}, "parent"}));
    // Rows run parent, 1, 1 x, 2, 2 x, 10, so index 5 is "10".
    EXPECT_EQ(all[5], (std::pair<Subscripts, std::string>{{"10"}, "v10"}));
    EXPECT_EQ(all[8], (std::pair<Subscripts, std::string>{{"A", "x"}, "below A"}));
    // Bounds on the first subscript below the parent include both ends and the subtrees under
    // them, but not the parent's own value.
    EXPECT_EQ(scanned("2", "10"), (Rows{{{"2"}, "v2"}, {{"2", "x"}, "below 2"}, {{"10"}, "v10"}, {{"10", "x"}, "below 10"}}));
    // No child lies between the numbers 3 and 9.
    EXPECT_EQ(scanned("3", "9"), Rows{});
    // An empty last bound leaves the range open at the top.
    EXPECT_EQ(scanned("A", {}), (Rows{{{"A"}, "vA"}, {{"A", "x"}, "below A"}}));
    EXPECT_EQ(scanned({}, {}, 2).size(), 2u);
    // A write inside visit is refused.
    EXPECT_THROW(db->scan("S", {}, {}, {}, [&](const Subscripts&, std::string_view) {
        db->set("S", {"new"}, "1");
        return true;
    }), StoreError);
    // A second scan inside visit is refused.
    EXPECT_THROW(db->scan("S", {}, {}, {}, [&](const Subscripts&, std::string_view) {
        db->scan("S", {}, {}, {}, [](const Subscripts&, std::string_view) { return true; });
        return true;
    }), StoreError);
    EXPECT_EQ(db->get("S", {"new"}), std::nullopt);
    EXPECT_EQ(scanned({}, {}), all);  // a scan that ended in an error leaves the store usable

    // scan_back reads the same rows last first, within the same bounds.
    const auto back = [&](std::string_view first, std::string_view last, std::size_t stop_after = 100) {
        Rows out;
        db->scan_back("S", {"p"}, first, last, [&](const Subscripts& below, std::string_view value) {
            out.emplace_back(below, std::string(value));
            return out.size() < stop_after;
        });
        return out;
    };
    EXPECT_EQ(back({}, {}), Rows(all.rbegin(), all.rend()));
    // With only last set, the parent's own value still comes, at the end.
    EXPECT_EQ(back({}, "10"), (Rows{{{"10", "x"}, "below 10"}, {{"10"}, "v10"}, {{"2", "x"}, "below 2"}, {{"2"}, "v2"},
                                   {{"1", "x"}, "below 1"}, {{"1"}, "v1"}, {{}, "parent"}}));
    // The stop applies in reverse too: three rows, starting from the last one.
    EXPECT_EQ(back("2", "10", 3), (Rows{{{"10", "x"}, "below 10"}, {{"10"}, "v10"}, {{"2", "x"}, "below 2"}}));
}

TEST_F(StoreTest, OrderGlobalListsGlobalsWithData) {
    db->set("B", {"1"}, "v");
    db->set("A", {}, "v");
    db->set("AB", {"x", "y"}, "v");
    db->set("%Z", {"1"}, "v");
    db->set("C", {"1"}, "v");
    // Killing the whole of ^C leaves it with no data, so it must not be listed.
    db->kill("C", {});

    std::vector<std::string> forward;
    for (std::string g = db->order_global("", 1); !g.empty(); g = db->order_global(g, 1)) forward.push_back(g);
    // Names run in byte order, so "%" sorts before "A".
    EXPECT_EQ(forward, (std::vector<std::string>{"%Z", "A", "AB", "B"}));

    std::vector<std::string> backward;
    for (std::string g = db->order_global("", -1); !g.empty(); g = db->order_global(g, -1)) backward.push_back(g);
    EXPECT_EQ(backward, (std::vector<std::string>{"B", "AB", "A", "%Z"}));

    // "AA" holds no data, but its neighbours are still found.
    EXPECT_EQ(db->order_global("AA", 1), "AB");
    EXPECT_EQ(db->order_global("AA", -1), "A");
}

TEST_F(StoreTest, DataPersistsAcrossConnections) {
    db->set("X", {"1"}, "kept");
    // Closes the first connection before the file is opened again.
    db.reset();
    auto again = Connection::open(file.path());
    EXPECT_EQ(again->get("X", {"1"}), "kept");
}

TEST(StoreOpen, UnopenableFileRaisesStoreError) {
    // A file in a missing folder cannot be created, and that must raise StoreError.
    EXPECT_THROW(Connection::open("/nonexistent-folder/ns.db"), StoreError);
}

}  // namespace
}  // namespace orbisk::store
