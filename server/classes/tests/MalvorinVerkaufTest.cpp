// The sale search GetAuftrag of MALVORIN.Pos over TCP, as the returns program calls it: each
// criterion as a value, the kind, the start date, newest first, a "|" in a 7-bit description,
// another company's sales, the bound on the answer, and the demo's sales.

#include "ProgramSession.h"
#include "server/testing/TestServer.h"
#include "wire/Client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orbisk::classes {
namespace {

using wire::Argument;
using wire::Value;

// Runs MALVORIN.Pos's GetAuftrag over TCP on a test server whose ^AU globals the fixture seeds
// with sales of companies 1 and 2 and kinds A and B, in a program session logged in as EXP. search
// sends a Criteria as eight arguments and turns the returned handle into rows through QX.XW's
// Liste query. From each row it keeps the first column, a record of "|"-separated fields, which
// lines and field cut down for comparison. day_count supplies the day numbers that Value::date
// carries.
Argument ref(std::string s) { return {Value::text(std::move(s)), true}; }
Argument val(std::string s) { return {Value::text(std::move(s)), false}; }

int day_count(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    // Counts days after the fixed year-1840 epoch, so the day right after it gives 1 and the epoch
    // itself 0.
    return static_cast<int>((sys_days{year{y} / month{m} / day{d}} - sys_days{year{1840} / December / 31}).count());
}

std::string field(const std::string& record, int n) {
    std::size_t start = 0;
    // Steps past n-1 bars to the 1-based n-th field: for "a|b|c" and n = 2, start becomes 2 and
    // the result is "b". The last field has no bar after it, so find's npos makes substr take the
    // rest.
    for (int i = 1; i < n; ++i) start = record.find('|', start) + 1;
    return record.substr(start, record.find('|', start) - start);
}

struct Criteria {
    std::string article{}, number{}, customer{};
    // Starts at the beginning of 2099, so a search without criteria sees only the fixture's 2099
    // sales and no demo sale.
    std::optional<int> from = day_count(2099, 1, 1);
    std::string kind = "A";
    std::string firma = "1";
};

class MalvorinVerkaufTest : public ::testing::Test {
protected:
    MalvorinVerkaufTest() {
        // Sales dated 2099, which no demo sale reaches, and one of 2098.
        for (const char* line : {
                 R"(S ^AU(1,"A",990001)="1990601`10030`1")",
                 R"(S ^AU(1,"A",990001,1)="900001`Gartenm|bel Set - Tisch und vier St}hle`2`8.40`R1`LR1`LS1`BE1")",
                 R"(S ^AU(1,"A",990001,2)="100002`Schraube`1`1.5`R1`LR1`LS1`BE1")",
                 R"(S ^AU(1,"A",990002)="1990201`10031`0")",
                 R"(S ^AU(1,"A",990002,1)="900003`Blumenerde`3`.09`R2```")",
                 R"(S ^AU(1,"A",990003)="1981231`10030`0")",
                 R"(S ^AU(1,"A",990003,1)="900001`alt`1`1`````")",
                 R"(S ^AU(1,"B",990004)="1990301`99999`0")",
                 R"(S ^AU(1,"B",990004,1)="900002`Kabel`12.5`38.5`R4```")",
                 R"(S ^AU(2,"A",990005)="1990601`10030`0")",
                 R"(S ^AU(2,"A",990005,1)="900001`Firma zwei`1`1`````")",
             })
            server_.xecute(line);
        session_ = program_session(server_.port(), "EXP", "Retouren-Exp1");
    }

    std::vector<std::string> search(const Criteria& k) {
        // Company, the "1" and the kind go by reference; the three criteria and "70001" go by
        // value; an unset start date is sent as an empty value.
        std::vector<Argument> args{ref(k.firma), ref("1"), val(k.article), val(k.number), val(k.customer), val("70001"),
                                   {k.from ? Value::date(*k.from) : Value::empty(), false}, ref(k.kind)};
        const std::string handle = std::get<wire::CallReply>(session_->call(wire::ClassCall{
                                                                 "MALVORIN.Pos", "GetAuftrag", std::move(args)}))
                                       .answer.bytes;
        auto rs = std::get<wire::HandleReply>(session_->call(wire::ResultSetOpen{"QX.XW", "Liste"})).handle;
        auto reply = std::get<wire::Rows>(session_->call(wire::ResultSetExecute{rs, {Value::text(handle)}, 5000}));
        std::vector<std::string> rows;
        for (const auto& r : reply.rows) rows.push_back(r[0].bytes);
        return rows;
    }

    // "number/line" of each row.
    std::vector<std::string> lines(const Criteria& k) {
        std::vector<std::string> out;
        // Field 1 is the sale number and field 4 its line, giving e.g. "990001/1".
        for (const std::string& r : search(k)) out.push_back(field(r, 1) + "/" + field(r, 4));
        return out;
    }

    orbisk::testing::TestServer server_;
    std::unique_ptr<wire::Client> session_;
};

TEST_F(MalvorinVerkaufTest, CriteriaAreComparedAsValues) {
    using L = std::vector<std::string>;
    // Criteria match by value, so " 0900001 " finds 900001, while pattern, wildcard, M-code and
    // indirection text match nothing. Without criteria, kind A's 2099 sales come newest first,
    // 990001 before 990002. 990003 appears only without a start date. Company 2 gets no rows
    // although ^AU holds a 2099 sale of it.
    const struct {
        const char* name;
        Criteria k;
        L want;
    } cases[] = {
        {"none: newest first", {}, L{"990001/1", "990001/2", "990002/1"}},
        {"article", {.article = "900001"}, L{"990001/1"}},
        {"article with leading zero and blanks", {.article = " 0900001 "}, L{"990001/1"}},
        {"sale number", {.number = "990002"}, L{"990002/1"}},
        {"customer", {.customer = "10030"}, L{"990001/1", "990001/2"}},
        {"all three", {.article = "100002", .number = "990001", .customer = "10030"}, L{"990001/2"}},
        {"cash receipts", {.kind = "B"}, L{"990004/1"}},
        {"no start date", {.number = "990003", .from = std::nullopt}, L{"990003/1"}},
        {"start date excludes", {.number = "990003"}, L{}},
        {"no hit", {.customer = "10032"}, L{}},
        {"pattern", {.article = "9000?1"}, L{}},
        {"wildcard", {.customer = "*"}, L{}},
        {"M code", {.number = R"(1"_$$X^Y_")"}, L{}},
        {"indirection", {.article = "@X"}, L{}},
        {"unknown kind", {.kind = "X"}, L{}},
        {"another company", {.firma = "2"}, L{}},
    };
    for (const auto& c : cases) EXPECT_EQ(lines(c.k), c.want) << c.name;
}

TEST_F(MalvorinVerkaufTest, RecordKeepsThirteenFieldsWithABarInTheDescription) {
    // Fields 6 to 10 hold R1, LR1, LS1, an empty field and BE1, followed by quantity, the price
    // normalised from "8.40" to "8.4", and the article.
    const std::vector<std::string> rows = search({.article = "900001"});
    ASSERT_EQ(rows.size(), 1u);
    // The 7-bit o-umlaut is "|": the answer is window form, so it splits nothing.
    EXPECT_EQ(rows[0], "990001|1990601|10030|1|Gartenm\xf6" "bel Set - Tisch und vier St\xfc" "hle|R1|LR1|LS1||BE1|2|8.4|900001");
}

TEST_F(MalvorinVerkaufTest, AnswerIsBounded) {
    // One sale with 1005 lines: both the number search and the open search stop at 1000 rows.
    for (int n = 1; n <= 1005; ++n)
        server_.xecute("S ^AU(1,\"A\",990009," + std::to_string(n) + ")=\"900003`Erde`1`1`````\"");
    server_.xecute(R"(S ^AU(1,"A",990009)="1990101`10035`0")");
    EXPECT_EQ(search({.number = "990009"}).size(), 1000u);
    EXPECT_EQ(search({}).size(), 1000u);
}

TEST_F(MalvorinVerkaufTest, DemoSalesAreFoundWithTheirArticles) {
    for (const char* kind : {"A", "B"}) {
        // From the start of 2000, each kind must give over 50 rows. Each row's article (field 13)
        // is 999901 or has an ^AA(1,article,1) node, and its description (field 5) is at most 90
        // bytes.
        const std::vector<std::string> rows = search({.from = day_count(2000, 1, 1), .kind = kind});
        EXPECT_GT(rows.size(), 50u) << kind;
        for (const std::string& r : rows) {
            const std::string article = field(r, 13);
            EXPECT_TRUE(article == "999901" ||
                        server_.xecute("S P0=$D(^AA(1," + article + ",1))") == "1")
                << r;
            EXPECT_LE(field(r, 5).size(), 90u) << r;
        }
    }
}

}  // namespace
}  // namespace orbisk::classes
