// The demo's articles and partners: the fields the searches and the later programs read, and an
// index that agrees with the records.

#include "server/demo/Demo.h"
#include "server/demo/DemoSearch.h"
#include "server/routines/SearchIndex.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>

namespace orbisk::demo {
namespace {

namespace search = routines::search;

// The whole suite shares one store, built once in SetUpTestSuite and removed in TearDownTestSuite.
// The tests only read from it, so their order does not matter.
class DemoSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id in the file name keeps concurrent runs of the test binary from sharing a
        // database.
        file_ = std::filesystem::path(::testing::TempDir()) / ("demo-" + std::to_string(::getpid()) + ".db");
        // The fixture takes ownership through release() and frees the connection with delete in
        // TearDownTestSuite.
        store_ = store::Connection::open(file_).release();
        Options options;
        options.size = 500;  // no server key: the users get no passwords, which this test does not need
        write_demo_data(*store_, options);
    }
    static void TearDownTestSuite() {
        delete store_;
        // Removes the database file and the files with the -wal and -shm suffixes beside it.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file_.string() + suffix);
    }

    // The children of a node.
    static std::vector<std::string> children(const std::string& global, store::Subscripts subs) {
        std::vector<std::string> out;
        // The empty last subscript is the start point. Each order(...,1) call returns the next
        // sibling after the one written back into subs.back(), and an empty result ends the loop.
        // For example, AA("1","") yields the first article number, and that number then yields the
        // second.
        subs.push_back("");
        while (!(subs.back() = store_->order(global, subs, 1)).empty()) out.push_back(subs.back());
        return out;
    }
    static std::string get(const std::string& global, const store::Subscripts& subs) {
        return store_->get(global, subs).value_or("<none>");
    }
    static int field_count(const std::string& record) {
        // The count is separators plus one, so an empty record counts as one field, as join_fields
        // produces it.
        return 1 + static_cast<int>(std::count(record.begin(), record.end(), '`'));
    }

    static inline std::filesystem::path file_;
    static inline store::Connection* store_ = nullptr;
};

TEST_F(DemoSearchTest, ArticlesHaveEveryFieldAndAreFiledUnderTheirSearchKey) {
    const std::vector<std::string> articles = children("AA", {"1"});
    // Every article must have both parts, with exactly 19 and 15 fields.
    ASSERT_EQ(articles.size(), 512u);  // 500 and the twelve of the position editor
    std::set<std::string> types, actives, listings, taxes, decimals, collective;
    for (const std::string& anr : articles) {
        const std::string part1 = get("AA", {"1", anr, "1"}), part2 = get("AA", {"1", anr, "2"});
        ASSERT_EQ(field_count(part1), 19) << anr;
        ASSERT_EQ(field_count(part2), 15) << anr;
        EXPECT_EQ(part1.find('\xff'), std::string::npos);
        EXPECT_EQ(part2.find('\xff'), std::string::npos);
        // Field 2 of part 1 is the search key. The index must map the article to the key's
        // subscript (N,A) and hold the key-then-article entry (A).
        const std::string key = search::field(part1, 2);
        EXPECT_EQ(get(std::string(search::index_global), {"1", "N", "A", anr}), search::key_subscript(key));
        EXPECT_NE(get(std::string(search::index_global), {"1", "A", search::key_subscript(key), anr}), "<none>");
        // Keys may contain only upper-case letters, digits, spaces and hyphens.
        for (char c : key) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-') << key;

        const std::string type = search::field(part1, 5);
        types.insert(type);
        // The returns flag "V" and the type's decimals flag agree.
        EXPECT_EQ(search::field(part2, 7) == "V", search::field(get("PA", {"1", "35", type}), 9) == "J") << anr;
        actives.insert(search::field(part1, 6));
        listings.insert(search::field(part1, 19));
        taxes.insert(search::field(part2, 10));
        decimals.insert(search::field(part2, 7));
        collective.insert(search::field(part2, 15));
        EXPECT_NE(search::field(part2, 2), search::field(part2, 3)) << "three different cost prices";
        // Each article's references must resolve: its main supplier, PA "21" under part 1 fields 3
        // and 4, its department (one of those from the personnel data) and its tax code in BP.
        EXPECT_NE(get("B", {"1", "L", search::field(part2, 1), "1"}), "<none>") << "main supplier exists";
        EXPECT_NE(get("PA", {"1", "21", search::field(part1, 3), search::field(part1, 4)}), "<none>");
        EXPECT_NE(get("PA", {"1", "30", search::field(part2, 9)}), "<none>");
        EXPECT_NE(get("BP", {"1", "5", search::field(part2, 10)}), "<none>");
    }
    // Set equality means each listed value occurs at least once and no other value occurs.
    EXPECT_EQ(types, (std::set<std::string>{"B1", "LS", "N"}));
    EXPECT_EQ(actives, (std::set<std::string>{"J", "N", "Z"}));
    EXPECT_EQ(listings, (std::set<std::string>{"A", "B", "C", "J", "N"}));
    EXPECT_EQ(taxes, (std::set<std::string>{"1", "2"}));
    EXPECT_EQ(decimals, (std::set<std::string>{"", "V"}));
    EXPECT_EQ(collective, (std::set<std::string>{"", "N"}));
}

TEST_F(DemoSearchTest, EansOfEveryKindPointAtArticles) {
    bool ean8 = false, in_store = false;
    // Every EAN of both kinds has 13 or 8 digits, and its value is an article number that has a
    // part 1.
    for (const char* kind : {"4", "2"})
        for (const std::string& ean : children("AM", {"1", kind})) {
            EXPECT_TRUE(ean.size() == 13 || ean.size() == 8) << ean;
            ean8 |= ean.size() == 8 && ean[0] == '0';
            in_store |= ean.starts_with("20");
            EXPECT_NE(get("AA", {"1", get("AM", {"1", kind, ean}), "1"}), "<none>") << ean;
        }
    EXPECT_TRUE(ean8);
    EXPECT_TRUE(in_store);
    // The flags above could all come from kind "4" alone, so kind "2" is checked separately for
    // entries.
    EXPECT_FALSE(children("AM", {"1", "2"}).empty());
}

TEST_F(DemoSearchTest, PartnersWithGermanLettersGroupsAndTheCashCustomer) {
    const auto suppliers = children("B", {"1", "L"}), customers = children("B", {"1", "K"});
    EXPECT_EQ(suppliers.size(), 20u);
    // The 41 customers include the cash customer 99999.
    EXPECT_EQ(customers.size(), 41u);
    EXPECT_EQ(search::field(get("B", {"1", "K", "99999", "1"}), 2), "Barverkauf");
    bool umlaut_name = false, umlaut_street = false, header_flag = false;
    for (const std::string& nr : suppliers) {
        const std::string record = get("B", {"1", "L", nr, "1"});
        ASSERT_EQ(field_count(record), 9);
        // At least one supplier must use one of the 7-bit letters in its name and one in its
        // street, and at least one must have field 9 set to "1".
        umlaut_name |= search::field(record, 2).find_first_of("{|}~[\\]") != std::string::npos;
        umlaut_street |= search::field(record, 3).find_first_of("{|}~[\\]") != std::string::npos;
        header_flag |= search::field(record, 9) == "1";
        EXPECT_NE(get("KS", {"1", "L", search::field(record, 6)}), "<none>");
        EXPECT_EQ(get(std::string(search::index_global), {"1", "N", "L", nr}),
                  search::key_subscript(search::field(record, 1)));
    }
    EXPECT_TRUE(umlaut_name && umlaut_street && header_flag);
    int inactive = 0;
    // Group codes are two characters long, and exactly one group has "N" in field 2.
    for (const std::string& code : children("KG", {"1"})) {
        EXPECT_EQ(code.size(), 2u);
        inactive += search::field(get("KG", {"1", code}), 2) == "N";
    }
    EXPECT_EQ(inactive, 1);
}

}  // namespace
}  // namespace orbisk::demo
