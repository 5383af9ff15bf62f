// The demo's return documents read through the classes the programs use.

#include "server/classes/MalvorinCommon.h"
#include "server/classes/Registry.h"

#include "server/demo/Demo.h"
#include "number/Number.h"
#include "server/objects/tests/ObjectsFixture.h"

#include <set>

namespace orbisk::classes {
namespace {

using wire::Value;

// Each test starts with demo data of size 200 written into the store.
class DemoReturnsTest : public objects::testing::ObjectsTest {
protected:
    DemoReturnsTest() {
        register_classes(classes_);
        demo::Options options;
        options.size = 200;
        options.server_key = std::string(64, '0');
        options.minimum_hash_limits = true;
        demo::write_demo_data(*store_, options);
    }

    // FIL goes in as a local of the caller's session, firma as the query argument; at most 1000
    // rows are fetched.
    std::vector<objects::Row> suche(const std::string& firma, const std::string& fil) {
        m_->locals().set("FIL", fil);
        const wire::Handle rs = std::get<wire::HandleReply>(ok(wire::ResultSetOpen{"MALVORIN.Kopf", "Suche"})).handle;
        return std::get<wire::Rows>(ok(wire::ResultSetExecute{rs, {Value::text(firma)}, 1000})).rows;
    }

    // A missing node splits as "".
    std::vector<std::string> pieces(const std::string& global, const store::Subscripts& subs) {
        return malvorin::split(store_->get(global, subs).value_or(""), '`');
    }
};

// For two firms and three branches each: 40 rows with distinct numbers in column 1 and
// non-increasing dates in column 2. GetId for number "1" answers the last row's id, so the oldest
// document is numbered 1.
TEST_F(DemoReturnsTest, EveryBranchListsItsDocumentsNewestFirstWithNumbersFromOne) {
    for (const char* firma : {"1", "2"})
        for (const char* fil : {"0", "1", "2"}) {
            const auto rows = suche(firma, fil);
            ASSERT_EQ(rows.size(), 40u) << firma << "/" << fil;
            std::set<std::string> numbers;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                numbers.insert(rows[i][1].bytes);
                if (i) {
                    EXPECT_GE(rows[i - 1][2].integer, rows[i][2].integer);
                }
            }
            EXPECT_EQ(numbers.size(), 40u);
            EXPECT_EQ(rows.back()[2], Value::date(58074));
            const auto id = std::get<wire::CallReply>(ok(wire::ClassCall{
                "MALVORIN.Kopf", "GetId", {{Value::text(firma)}, {Value::text(fil)}, {Value::text("1")}}}));
            EXPECT_EQ(id.answer, rows.back()[0]);
        }
}

TEST_F(DemoReturnsTest, DocumentsPositionsAndSubDocumentsCoverEveryCase) {
    std::set<std::string> document_status, position_kinds, sub_status;
    int without_positions = 0, collective = 0, decimals = 0, delivery_notes = 0, booked_with_lsnr = 0;
    store::Subscripts k{""};
    while (!(k[0] = store_->order("MALVK", k, 1)).empty()) {
        const auto head = pieces("MALVK", {k[0]});
        document_status.insert(head[13]);
        // Poscnt is at least the highest position number, the value the positions' sum.
        mumps::Number sum;
        int count = 0;
        store::Subscripts p{k[0], ""};
        while (!(p[1] = store_->order("MALVP", p, 1)).empty()) {
            const auto pos = pieces("MALVP", p);
            ++count;
            // Piece 14 of the head is at least every position number.
            EXPECT_LE(std::stoi(p[1]), std::stoi(head[14]));
            position_kinds.insert(pos[23]);
            collective += pos[19] == "1";
            decimals += pos[20] == "1" && pos[15].find('.') != std::string::npos;
            delivery_notes += store_->get("MALVP", {p[0], p[1], "KLS"}).has_value();
            // Each position adds piece 22 times piece 17 over piece 7, negated and rounded to
            // cents, so 3 × 2.5 / 1 adds -7.5; the sum must equal piece 15 as text.
            sum = sum + (mumps::Number::parse(pos[22]) * mumps::Number::parse(pos[17]) /
                         mumps::Number::parse(pos[7])).negated().rounded(2);
            // Pieces 4 and 5, when set, must name an existing ^MALVB sub-document.
            for (int sub : {4, 5})
                if (!pos[sub].empty()) {
                    EXPECT_TRUE(store_->get("MALVB", {k[0], pos[sub]}).has_value());
                }
        }
        without_positions += count == 0;
        EXPECT_EQ(sum.to_string(), head[15]) << "document " << k[0];
        store::Subscripts b{k[0], ""};
        while (!(b[1] = store_->order("MALVB", b, 1)).empty()) {
            const auto sub = pieces("MALVB", b);
            // The key is piece 1 followed by piece 0, such as "L2".
            sub_status.insert(sub[1] + sub[0]);
            // This is a string comparison, which orders single-digit statuses the same way as
            // numbers.
            booked_with_lsnr += sub[0] >= "4" && sub[1] == "L" && !sub[7].empty();
        }
        // The ^MALVI("BNR",…) index on head pieces 0 to 2 must point back to the document's key.
        EXPECT_EQ(store_->get("MALVI", {"BNR", head[0], head[1], head[2]}), k[0]);
    }
    EXPECT_EQ(document_status, (std::set<std::string>{"1", "2", "3", "4", "5"}));
    for (const char* kind : {"A", "L", "D", "K", ""}) EXPECT_TRUE(position_kinds.count(kind)) << kind;
    for (const char* s : {"K1", "K2", "K5", "L2", "L4", "L5"}) EXPECT_TRUE(sub_status.count(s)) << s;
    // Exactly six documents have no positions.
    EXPECT_EQ(without_positions, 6);
    EXPECT_GT(collective, 0);
    EXPECT_GT(decimals, 0);
    EXPECT_GT(delivery_notes, 0);
    EXPECT_GT(booked_with_lsnr, 0);
}

TEST_F(DemoReturnsTest, MasterTablesAnswerTheStartUpQueries) {
    // Opens the query and fetches up to 1000 rows in one step.
    auto rows = [&](const char* cls, const char* query, std::vector<Value> args) {
        const wire::Handle rs = std::get<wire::HandleReply>(ok(wire::ResultSetOpen{cls, query})).handle;
        return std::get<wire::Rows>(ok(wire::ResultSetExecute{rs, std::move(args), 1000})).rows;
    };
    const auto units = rows("MALVORIN.Pos", "ListeEinheiten", {Value::text("1")});
    ASSERT_EQ(units.size(), 10u);
    EXPECT_EQ(units.back(), (objects::Row{Value::text("ST"), Value::text("St}ck")}));
    const auto kinds = rows("MALVORIN.Art", "Art", {Value::text("2"), Value::text("1")});
    ASSERT_EQ(kinds.size(), 4u);
    EXPECT_EQ(kinds[0], (objects::Row{Value::text("2||1||A"), Value::text("A"), Value::text("Abholung")}));
    const auto types = rows("MALVORIN.Typ", "Typ", {Value::text("1"), Value::text("0")});
    ASSERT_EQ(types.size(), 4u);
    // The literal is split so the hex escape ends before the following "c", which is a hex digit
    // and would otherwise extend it.
    EXPECT_EQ(types[1], (objects::Row{Value::text("1||0||L"), Value::text("L"), Value::text("Lagerr\xfc" "ckgabe"),
                                   Value::text("1000011")}));
}

}  // namespace
}  // namespace orbisk::classes
