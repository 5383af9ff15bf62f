/*
 * Checks M collation of subscripts and the key encoding built on it. is_canonical_number is
 * checked against a table of cases. kCollationOrder lists subscripts in strictly ascending M
 * order, and collate is compared against each entry's place in that table, first pair by pair and
 * then for every pair. The same table feeds the key tests: every entry must round-trip through
 * append_subscript and decode_subscript, and whole-number reading must agree with the subscript's
 * text. Encoded keys must also keep a node's subtree between the node and its next sibling, keep
 * global names apart and refuse malformed bytes.
 */
#include "server/store/Key.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orbisk::store {
namespace {

using namespace std::string_literals;

// The cases give the rule. An optional minus comes first. There is no leading zero unless the
// number is exactly "0", no trailing zero after the point, no trailing point, and no plus,
// exponent or space. "-0" is refused, so zero has one form only.
TEST(CanonicalNumber, RecognisesOnlyTheCanonicalForm) {
    struct Case { std::string text; bool canonical; };
    const Case cases[] = {
        {"0", true}, {"1", true}, {"10", true}, {"-1", true}, {".5", true}, {"-.25", true},
        {"12.5", true}, {"100", true}, {"123456789012345678901234567890", true}, {"-.0001", true},
        {"", false}, {"-", false}, {".", false}, {"-0", false}, {"01", false}, {"1.0", false},
        {"+1", false}, {"1.", false}, {"0.5", false}, {"-.50", false}, {"1e5", false},
        {" 1", false}, {"1 ", false}, {"--1", false}, {"1.2.3", false}, {"-.", false}, {"00", false},
    };
    for (const auto& c : cases) {
        // The text is quoted in the message so that an empty or space-padded case can be seen when
        // it fails.
        EXPECT_EQ(is_canonical_number(c.text), c.canonical) << '"' << c.text << '"';
    }
}

// Every entry sorts strictly before the next.
const std::vector<std::string> kCollationOrder = {
    "",
    "-123456789012345678901234567890",
    "-1000",
    "-999",
    "-10",
    "-9.5",
    "-1",
    "-.55",
    "-.5",
    "-.25",
    "-.0001",
    "0",
    ".0001",
    ".25",
    ".5",
    ".55",
    "1",
    "1.5",
    "2",
    "9",
    "10",
    "10.01",
    "99",
    "100",
    "1000",
    "123456789012345678901234567889",
    "123456789012345678901234567890",
    "1234567890123456789012345678901",
    // strings, in byte order; numeric-looking ones among them
    "\x01"s,
    " ",
    "+1",
    "-",
    "-0",
    "-1.0",
    ".",
    "0.5",
    "01",
    "1.",
    "1.0",
    "10 ",
    "1E5",
    "A",
    "A\0"s,
    "A\0\0"s,
    "A\x01"s,
    "A\x02"s,
    "AB",
    "B",
    "a",
    "\x7f",
    "\x80",
    "\xe4",
    "\xf5",
    "\xff",
    "\xff\xff",
};

// Checks neighbours in both directions, and that each entry equals itself.
TEST(Collation, TableIsInMOrder) {
    // Writing i + 1 < size rather than i < size - 1 keeps the bound from wrapping round if the
    // table is ever empty.
    for (std::size_t i = 0; i + 1 < kCollationOrder.size(); ++i) {
        const auto& a = kCollationOrder[i];
        const auto& b = kCollationOrder[i + 1];
        EXPECT_LT(collate(a, b), 0) << '"' << a << "\" before \"" << b << '"';
        EXPECT_GT(collate(b, a), 0) << '"' << b << "\" after \"" << a << '"';
        EXPECT_EQ(collate(a, a), 0) << '"' << a << '"';
    }
}

// Comparing every pair, not just neighbours, catches a collate that is not transitive, which the
// neighbour check alone would miss.
TEST(Collation, AnyTwoEntriesCompareByTheirPlaceInTheTable) {
    for (std::size_t i = 0; i < kCollationOrder.size(); ++i) {
        for (std::size_t j = 0; j < kCollationOrder.size(); ++j) {
            const int c = collate(kCollationOrder[i], kCollationOrder[j]);
            // Only the sign is checked. Equality must hold only on the diagonal, so "1" and "1.0"
            // must never collate as equal: the second is a string.
            EXPECT_EQ(c < 0, i < j) << i << " vs " << j;
            EXPECT_EQ(c == 0, i == j) << i << " vs " << j;
        }
    }
}

TEST(KeyEncoding, EverySubscriptRoundTrips) {
    for (const auto& s : kCollationOrder) {
        std::string encoded;
        // Each subscript is encoded into an empty key by itself.
        key::append_subscript(encoded, s);
        std::size_t pos = 0;
        // Decoding must give back the exact bytes and move pos past every encoded byte, so a
        // reader of a longer key knows where the next subscript starts.
        EXPECT_EQ(key::decode_subscript(encoded, pos), s);
        EXPECT_EQ(pos, encoded.size());
        // A subscript's first byte must differ from kSubtreeEnd, because node + kSubtreeEnd serves
        // below as a bound above every child key.
        EXPECT_NE(encoded.front(), key::kSubtreeEnd);
    }
}

// A whole number is read from its key's bytes as its text would read: every subscript of the
// table and the edges of 18 digits, nothing else taken for one.
TEST(KeyEncoding, WholeNumbersAreReadFromTheirBytes) {
    std::vector<std::string> subscripts(kCollationOrder.begin(), kCollationOrder.end());
    for (const char* s : {"0", "7", "10", "1000", "100001", "999999999999999999", "1000000000000000000",
                          "100000000000000000", "-3", "2.5", ".5", "007", "12a", ""})
        subscripts.emplace_back(s);
    for (const std::string& s : subscripts) {
        std::string encoded;
        key::append_subscript(encoded, s);
        // The trailing bytes check that whole_number stops at the subscript's end and leaves pos
        // on what follows.
        encoded += "after";
        // The expected rule is 1 to 18 digits and nothing else, with no leading zero unless the
        // text is "0". Thus "999999999999999999" (18 digits) counts, while "1000000000000000000"
        // (19 digits), "-3", "2.5" and "007" do not.
        const bool whole = !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos &&
                           (s.size() == 1 || s[0] != '0');
        std::size_t pos = 0;
        std::int64_t n = -1;
        ASSERT_EQ(key::whole_number(encoded, pos, n), whole) << s;
        if (whole) {
            EXPECT_EQ(n, std::stoll(s)) << s;
            EXPECT_EQ(encoded.substr(pos), "after") << s;
        } else {
            // A refused key must consume nothing: pos stays where the read began.
            EXPECT_EQ(pos, 0u) << s;
        }
    }
    std::size_t pos = 0;
    std::int64_t n = 0;
    // An empty key holds no subscript, so nothing can be read from it.
    EXPECT_FALSE(key::whole_number("", pos, n));
}

TEST(KeyEncoding, ChildrenSortBetweenTheNodeAndItsNextSibling) {
    // For each node, a child with any subscript lies after the node, before its subtree end,
    // and before the node's next sibling.
    for (std::size_t i = 0; i + 1 < kCollationOrder.size(); ++i) {
        // node is the key of ^G(entry i) and next is the key of ^G(entry i+1), its next sibling in
        // M order.
        const std::string node = key::encode("G", {kCollationOrder[i]});
        const std::string next = key::encode("G", {kCollationOrder[i + 1]});
        for (const auto& child : {kCollationOrder.front(), kCollationOrder.back(), "x"s}) {
            // Grandchild keys under the first entry, the last entry and "x" are used, each with
            // "\xff" as a third subscript to make the key as large as possible.
            const std::string k = key::encode("G", {kCollationOrder[i], child, "\xff"});
            EXPECT_LT(node, k);
            // The subtree of a node lies inside the key range from node up to node + kSubtreeEnd.
            EXPECT_LT(k, node + key::kSubtreeEnd);
            EXPECT_LT(k, next);
        }
    }
}

TEST(KeyEncoding, GlobalNamesDoNotMix) {
    // ^A's last node still sorts before ^AB's first.
    EXPECT_LT(key::encode("A", {"\xff\xff"}), key::encode("AB", {""}));
    // The global's own node sorts before its first subscripted node.
    EXPECT_LT(key::encode("A", {}), key::encode("A", {""}));
    // Empty names and names containing NUL are refused.
    EXPECT_THROW(key::encode("", {"1"}), StoreError);
    EXPECT_THROW(key::encode("A\0B"s, {"1"}), StoreError);
}

TEST(KeyEncoding, MalformedKeysAreRefused) {
    // Each of these byte strings must be refused with StoreError rather than read. The message
    // shows only the size, since the bytes may not print.
    for (const auto& bad : {""s, "\x05"s, "\x30\x80\x00\x00\x01"s, "\x40" "abc"s, "\x40\x01\x07\x00"s}) {
        std::size_t pos = 0;
        EXPECT_THROW(key::decode_subscript(bad, pos), StoreError) << bad.size();
    }
}

}  // namespace
}  // namespace orbisk::store
