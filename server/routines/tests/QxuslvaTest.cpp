// QXUSLVA in an M session over a fresh namespace: the paged record list, one record, save and
// delete, the price helpers. Then through a running server: permissions, the company of the
// login, paging across a reconnect, and the holes of the programs' lines.

#include "server/login/Binding.h"
#include "number/Errors.h"
#include "server/mumps/Interpreter.h"
#include "server/mumps/Session.h"
#include "server/routines/Registry.h"
#include "server/store/Store.h"
#include "server/testing/StandInPrinter.h"
#include "server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <memory>
#include <thread>

namespace orbisk::routines {
namespace {

// An empty string gives no fields at all, so an empty page is zero numbers. "a``b" gives three
// fields, the middle one empty.
std::vector<std::string> split(const std::string& s, char d) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = s.find(d, from);
        out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

// Record numbers of a page, in order.
std::vector<std::string> numbers(const std::string& page) {
    // Splits a page at byte 255 and keeps each line's text before its first grave accent, which is
    // the record number.
    std::vector<std::string> out;
    for (const std::string& line : split(page, '\xff')) out.push_back(line.substr(0, line.find('`')));
    return out;
}

class QxuslvaTest : public ::testing::Test {
protected:
    // Article 100 has tax code 1 in field 10 of part 2, which ^BP(1,5,1)="20" prices. Its
    // ^PA(1,35,"LS") entry is the accounting unit that GET1 reads back.
    QxuslvaTest() {
        static int count = 0;
        file_ = std::filesystem::path(::testing::TempDir()) /
                ("qxuslva-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".db");
        store_ = store::Connection::open(file_);
        register_routines(routines_);
        services_.lookup_delay = std::chrono::milliseconds(0);
        services_.server_key = std::string(64, 'a');
        m_ = std::make_unique<mumps::Session>(*store_, routines_);
        login::attach(*m_, services_, false);
        run(R"(S FIRMA=1,FIL=0,PERSONAL="4711")");
        run("D ^%XTT");
        // Article 100: 12 per pack, 2 accounting units per sales unit, VAT code 1 (20 %).
        store_->set("AA", {"1", "100", "1"}, "k`s`1`1`LS`J`Kaffee`fein`gemahlen`KAR`PAK`KG`12`2");
        store_->set("AA", {"1", "100", "2"}, "70001`3`3.1`2.9`6`7.2``V`4`1");
        store_->set("PA", {"1", "35", "LS"}, "Lose````````J``````J");
        store_->set("BP", {"1", "5", "1"}, "20");
    }
    ~QxuslvaTest() override {
        m_.reset();
        store_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file_.string() + suffix);
    }

    // P0 is killed first, so a routine that sets nothing reads as "".
    std::string run(const std::string& line) {
        m_->locals().kill("P0");
        mumps::execute(line, *m_);
        return m_->locals().get("P0").value_or("");
    }

    // A record of branch fil: date number, personnel code, booked.
    void add(int nr, const std::string& fil = "0", const std::string& date = "1260301",
             const std::string& pcode = "4711", const std::string& booked = "0") {
        // The record's fields are: 1 article, 2 quantity, 3 date, 4 booked mark, 5 text, 8 reason,
        // 13 unit, 14 personnel code, 16 branch. Field 15 is left empty for the correction number
        // that the booking job writes.
        store_->set("SELV", {"1", "1", std::to_string(nr)},
                    "100`3`" + date + "`" + booked + "`Kaffee```Grund`10`1`6`3`PAK`" + pcode + "``" + fil + "`X`1");
    }

    std::filesystem::path file_;
    std::unique_ptr<store::Connection> store_;
    mumps::RoutineRegistry routines_;
    login::LoginServices services_;
    std::unique_ptr<mumps::Session> m_;
};

// A page holds ten records, newest (highest number) first, and the first page with fewer than ten
// ends. With 20 records the pages are 10, 10 and 0; with 21 they are 10, 10 and 1.
TEST_F(QxuslvaTest, PagesOfTenEndAtTheFirstShortPage) {
    struct Case {
        int records;
        std::vector<std::size_t> pages;
    };
    for (const Case& c : {Case{9, {9}}, Case{10, {10, 0}}, Case{11, {10, 1}}, Case{20, {10, 10, 0}},
                          Case{21, {10, 10, 1}}}) {
        SCOPED_TRACE(c.records);
        store_->kill("SELV", {});
        for (int i = 1; i <= c.records; ++i) add(i);
        std::vector<std::string> all;
        // Empty date, code and flag select every record of the session's branch.
        std::string page = run(R"(D GET1F^QXUSLVA("","",""))");
        for (std::size_t expected : c.pages) {
            const std::vector<std::string> got = numbers(page);
            ASSERT_EQ(got.size(), expected);
            all.insert(all.end(), got.begin(), got.end());
            page = run("D GET1N^QXUSLVA");
        }
        EXPECT_EQ(page, "");
        ASSERT_EQ(all.size(), static_cast<std::size_t>(c.records));
        EXPECT_EQ(all.front(), std::to_string(c.records)) << "newest first";
        EXPECT_EQ(all.back(), "1");
    }
}

// The date is a lower bound, and a record without a date fails it. The code is compared as a
// number, so "04711" matches 4711. Flag 0 drops booked records. Record 2 of branch 1 never
// appears, because FIL=0.
TEST_F(QxuslvaTest, TheSelectionTakesTheBranchTheDateTheCodeAndTheFlag) {
    add(1, "0", "1260301", "4711", "0");
    add(2, "1", "1260301", "4711", "0");   // another branch
    add(3, "0", "1260115", "4711", "0");   // before the date
    add(4, "0", "", "04711", "0");         // no date; the code with a leading zero
    add(5, "0", "1260302", "4712", "1");   // booked
    struct Case {
        std::string line;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {R"(D GET1F^QXUSLVA("","",""))", {"5", "4", "3", "1"}},
        {R"(D GET1F^QXUSLVA("1260201","",""))", {"5", "1"}},
        {R"(D GET1F^QXUSLVA("","4711",""))", {"4", "3", "1"}},
        {R"(D GET1F^QXUSLVA("","",0))", {"4", "3", "1"}},
        {R"(D GET1F^QXUSLVA("1260201","4712",""))", {"5"}},
        {R"(D GET1F^QXUSLVA("","A""B",""))", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(numbers(run(c.line)), c.want);
    }
    // A list line holds number, date, article, text, quantity, unit, reason and two more fields,
    // and ends with an empty field.
    EXPECT_EQ(run(R"(D GET1F^QXUSLVA("","4712",""))"), "5`1260302`100`Kaffee`3`PAK`Grund`10`1`");
}

// Every line of a page is in the window form, the first as the later ones; the delimiters stay.
TEST_F(QxuslvaTest, AListPageShowsEachLinesGermanLetters) {
    // Byte 245 and the bracket letters are converted as well, in every line, and the grave accents
    // between the fields stay.
    store_->set("SELV", {"1", "1", "1"}, "100`3`1260301`0`K{se```B}ro`10`1`6`3`PAK`4711``0`X`1");
    store_->set("SELV", {"1", "1", "2"}, "100`2`1260302`0`Gr|~e\xf5```[\\]`10`1`6`3`ST`4711``0`X`1");
    EXPECT_EQ(run(R"(D GET1F^QXUSLVA("","",""))"),
              "2`1260302`100`Gr\xf6\xdf" "e\xa7`2`ST`\xc4\xd6\xdc`10`1`\xff"
              "1`1260301`100`K\xe4se`3`PAK`B\xfcro`10`1`");
}

TEST_F(QxuslvaTest, Dru1AnswersTheKeysOfTheRangeByDateThenNumber) {
    // DRU1 answers only numbers, ordered by date and then by number. The dateless record 4 comes
    // first, then 3 before 12 on the same date. The first two arguments are inclusive bounds, and
    // company 2's record 7 never appears.
    add(1, "0", "1260301", "4711", "0");
    add(2, "1", "1260301", "4711", "0");   // another branch
    add(3, "0", "1260115", "4711", "0");
    add(4, "0", "", "04711", "0");         // no date
    add(5, "0", "1260302", "4712", "1");   // booked
    add(6, "0", "1260301", "4712", "0");
    add(12, "0", "1260115", "4711", "0");
    store_->set("SELV", {"2", "1", "7"}, "100`3`1260301`0`Fremd```````PAK`4711``0`X`1");  // another company
    struct Case {
        std::string line;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {R"(D DRU1^QXUSLVA("","","",""))", {"4", "3", "12", "1", "6", "5"}},
        {R"(D DRU1^QXUSLVA("1260201","","",""))", {"1", "6", "5"}},
        {R"(D DRU1^QXUSLVA("","1260301","",""))", {"3", "12", "1", "6"}},
        {R"(D DRU1^QXUSLVA("1260115","1260115","",""))", {"3", "12"}},
        {R"(D DRU1^QXUSLVA("","","4711",""))", {"4", "3", "12", "1"}},
        {R"(D DRU1^QXUSLVA("","","","0"))", {"4", "3", "12", "1", "6"}},
        {R"(D DRU1^QXUSLVA("1260301","1260302","4712","0"))", {"6"}},
        {R"(D DRU1^QXUSLVA("1260303","","",""))", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(split(run(c.line), '\xff'), c.want);
    }
}

TEST_F(QxuslvaTest, Get1AnswersTheRecordWithTheArticleDataAsItIsNow) {
    // GET1 answers 25 fields: the record's first fifteen, then ten read from the article now. For
    // example, tax code 1 gives "20" from ^BP(1,5,1). A missing record answers "".
    add(7);
    const std::vector<std::string> f = split(run("D GET1^QXUSLVA(7)"), '`');
    ASSERT_EQ(f.size(), 25u);
    EXPECT_EQ(f[0], "100");
    EXPECT_EQ(f[13], "4711");
    const std::vector<std::string> article(f.begin() + 15, f.end());
    EXPECT_EQ(article, (std::vector<std::string>{"LS", "4", "12", "2", "", "KAR", "KG", "20", "J", "J"}));
    EXPECT_EQ(run("D GET1^QXUSLVA(8)"), "");
}

TEST_F(QxuslvaTest, Set1StoresNewRecordsAndKeepsWhatTheBookingOwns) {
    // A new record: the next number, unbooked whatever the client says, branch and user added.
    const std::string satz = "100`2.5`1260314`1`K\xe4" "se \"alt\"`a|b``Grund`12`3`6`3`PAK`4711";
    // Doubles every quote, so that the record, quotes included, is one M string literal.
    const std::string line = "D SET1^QXUSLVA(\"neu\",\"" + [&] {
        std::string q;
        for (char ch : satz) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return q;
    }() + "\")";
    EXPECT_EQ(run(line), "1`1260314`100`K\xe4" "se \"alt\"`2.5`PAK`Grund`12`3`");
    const std::vector<std::string> stored = split(store_->get("SELV", {"1", "1", "1"}).value_or(""), '`');
    ASSERT_EQ(stored.size(), 18u);
    EXPECT_EQ(stored[3], "0");
    EXPECT_EQ(stored[4], "K{se \"alt\"") << "7-bit";
    EXPECT_EQ(stored[5], "a/b") << "a typed | would read back as a letter";
    EXPECT_EQ(stored[15], "0");
    EXPECT_EQ(stored[16], "4711");
    EXPECT_EQ(run(line).substr(0, 2), "2`");

    // An existing record: fields 4 and 15 and the server's own stay.
    store_->set("SELV", {"1", "1", "1"}, "100`1`1260301`0`a```g```1`1`ST`4711`77`1`X`5");
    EXPECT_EQ(run(R"(D SET1^QXUSLVA("1","100`4`1260302`1`b```g```1`1`ST`4712"))"), "1`1260302`100`b`4`ST`g```77");
    EXPECT_EQ(store_->get("SELV", {"1", "1", "1"}), "100`4`1260302`0`b```g```1`1`ST`4712`77`1`X`5");

    // Refused, nothing stored: booked, missing, a field count other than 14, an unknown article.
    store_->set("SELV", {"1", "1", "9"}, "100`1`1260301`1`a```g```1`1`ST`4711`5`0`X`5");
    struct Case {
        const char* line;
    };
    // Each line is refused: record 9 is booked, 55 does not exist, the third has 15 fields,
    // article 0 and article 555 are not known, and "neu5" is neither "neu" nor a number.
    for (const char* refused : {R"(D SET1^QXUSLVA("9","100`4`1260302`0`b```g```1`1`ST`4712"))",
                                R"(D SET1^QXUSLVA("55","100`4`1260302`0`b```g```1`1`ST`4712"))",
                                R"(D SET1^QXUSLVA("neu","100`4`126`0`b`x```g```1`1`ST`4712"))",
                                R"(D SET1^QXUSLVA("neu","0`4`1260302`0`b```g```1`1`ST`4712"))",
                                R"(D SET1^QXUSLVA("neu","555`4`1260302`0`b```g```1`1`ST`4712"))",
                                R"(D SET1^QXUSLVA("neu5","100`4`1260302`0`b```g```1`1`ST`4712"))"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(run(refused), "");
    }
    EXPECT_EQ(store_->get("SELV", {"1", "1", "9"}), "100`1`1260301`1`a```g```1`1`ST`4711`5`0`X`5");
    EXPECT_EQ(store_->data("SELV", {"1", "1", "55"}), 0);
    // The counter is still 2, so no refused "neu" used up a number.
    EXPECT_EQ(store_->get("SELV", {"1", "0"}), "2");
}

TEST_F(QxuslvaTest, PricesAndTheCostPriceForANetPrice) {
    // VKPR answers fields 5, 6 and 2 of ^AA(1,100,2), and "``" for an unknown article. EST divides
    // by 2, the units per sales unit in field 14 of part 1: 12/2=6, and 10.4167/2=5.20835, shown
    // as 5.2084. The session's company is 1, so company 2 raises an error.
    EXPECT_EQ(run(R"(S P0=$$VKPR^QXUSLVA(1,100,"2000100000005"))"), "6`7.2`3");
    EXPECT_EQ(run(R"(S P0=$$VKPR^QXUSLVA(1,555,""))"), "``");
    EXPECT_EQ(run("S P0=$$EST^QXUSLVA(FIRMA,100,12)"), "6");
    EXPECT_EQ(run("S P0=$$EST^QXUSLVA(FIRMA,100,10.4167)"), "5.2084");
    EXPECT_EQ(run("S P0=$$EST^QXUSLVA(FIRMA,555,10)"), "0");
    EXPECT_THROW(run(R"(S P0=$$VKPR^QXUSLVA(2,100,""))"), mumps::MError) << "another company";
}

TEST_F(QxuslvaTest, CorrectionTypesAndPersonnelCodesInWindowForm) {
    // Correction types are ^PA(firma,50,code) with codes such as "10/1". The personnel entry is
    // ^PA(firma,101,code), answered as code and name in window form.
    store_->set("PA", {"1", "50", "10/1"}, "B}ro");
    store_->set("PA", {"1", "50", "12/3"}, "Muster");
    store_->set("PA", {"1", "101", "4711"}, "4711`G}nter");
    EXPECT_EQ(run("d GETKART^QXUSLVA"), "10/1`B\xfcro\xff" "12/3`Muster");
    EXPECT_EQ(run("D GETPCODE^QXUSLVA"), "4711`G\xfcnter");
}

// ---- through the server, as the program sends its lines -------------------------------------

std::unique_ptr<wire::Client> selvan_session(orbisk::testing::TestServer& server, const std::string& code,
                                             const std::string& password, std::string* token = nullptr) {
    // With a token, the session is bound by ^%XTT alone and no password is sent. Otherwise the
    // Anmelden call logs in as "1||code", and its answer is kept as the token when the caller asks
    // for one.
    auto c = std::make_unique<wire::Client>("127.0.0.1", server.port(), "ORBISK", "");
    c->xecute("S FIRMA=1,FIL=0,PERSONAL=\"" + code + "\"");
    if (token && !token->empty()) {
        c->xecute("D ^%XTT(\"" + *token + "\")");
        return c;
    }
    c->xecute("D ^%XTT");
    auto reply = std::get<wire::CallReply>(c->call(wire::ClassCall{
        "QX.ParPersEdv", "Anmelden",
        {{wire::Value::text("1||" + code), true}, {wire::Value::text(password), true}}}));
    if (token) *token = reply.answer.bytes;
    return c;
}

// Returns the wire error number, or 0 when the line ran.
int error_number(wire::Client& c, const std::string& line) {
    try {
        c.xecute(line);
    } catch (const wire::CallError& e) {
        return e.number();
    }
    return 0;
}

TEST(QxuslvaOverTcp, DeletingNeedsGroupEightOnTheServer) {
    // Code 4712 is below group eight, so its delete fails and record 3 stays, while 4711 deletes
    // it. Another company's VKPR gives the same error number as the refused delete. The unquoted
    // neu5 and the empty ^BP subscript share a second number, and the session still answers
    // afterwards.
    orbisk::testing::TestServer server;
    auto group7 = selvan_session(server, "4712", "Selvan-4712");
    auto group8 = selvan_session(server, "4711", "Selvan-4711");
    ASSERT_NE(server.xecute("S P0=$D(^SELV(1,1,3))"), "0");
    const int protect = error_number(*group7, "D LOE1^QXUSLVA(3)");
    EXPECT_NE(protect, 0);
    EXPECT_NE(server.xecute("S P0=$D(^SELV(1,1,3))"), "0") << "kept";
    EXPECT_EQ(error_number(*group8, "D LOE1^QXUSLVA(3)"), 0);
    EXPECT_EQ(server.xecute("S P0=$D(^SELV(1,1,3))"), "0");
    // Another company's price helper, a bad hole, an empty tax code: refused, the session goes on.
    EXPECT_EQ(error_number(*group8, R"(S P0=$$VKPR^QXUSLVA(2,100001,"") W:$F($ZV,"MSM") P0)"), protect);
    const int syntax = error_number(*group8, "D GET1^QXUSLVA(neu5)");
    EXPECT_NE(syntax, 0);
    EXPECT_NE(syntax, protect);
    EXPECT_EQ(error_number(*group8, R"(S P0=$P(^BP(FIRMA,5,),%,1) W:$F($ZV,"MSM") P0)"), syntax);
    EXPECT_EQ(group8->xecute(R"(S P0=$P(^BP(FIRMA,5,1),%,1) W:$F($ZV,"MSM") P0)"), "19");
}

TEST(QxuslvaOverTcp, PagingGoesOnAfterTheIdleCloseAndTheReconnect) {
    // The token from the first login lets the second session, with no password, continue the
    // cursor. All 34 numbers must fall strictly. A fresh login without the token starts with no
    // cursor.
    orbisk::testing::TestServer server;
    std::string token;
    auto first = selvan_session(server, "4711", "Selvan-4711", &token);
    std::vector<std::string> seen = numbers(first->xecute(R"(D GET1F^QXUSLVA("","",""))"));
    ASSERT_EQ(seen.size(), 10u);
    first.reset();  // the idle close

    auto again = selvan_session(server, "4711", "", &token);
    for (std::string page; !(page = again->xecute("D GET1N^QXUSLVA")).empty();) {
        std::vector<std::string> more = numbers(page);
        seen.insert(seen.end(), more.begin(), more.end());
    }
    EXPECT_EQ(seen.size(), 34u) << "every record of branch 0 in the demo data";
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(std::stoi(seen[i - 1]), std::stoi(seen[i]));

    // A new login starts without the cursor.
    auto other = selvan_session(server, "4711", "Selvan-4711");
    EXPECT_EQ(other->xecute("D GET1N^QXUSLVA"), "");
}


// ---- the booking job ------------------------------------------------------------------------

const std::string job_line = R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"4711|G}nter Strau~","LASER1"))";

// The result node of company 1 once the job has ended, and every text it held on the way.
std::string wait_for_result(orbisk::testing::TestServer& server, std::vector<std::string>* seen = nullptr) {
    // Polls about once a millisecond, up to 20000 times, until the node's first field is OK or
    // ERR. seen collects each value that differs from the one before, so the progress texts can be
    // checked.
    for (int i = 0; i < 20000; ++i) {
        const std::string r = server.xecute(R"(S P0=$G(^SELV(1,"R")))");
        if (seen && (seen->empty() || seen->back() != r)) seen->push_back(r);
        const std::string status = r.substr(0, r.find('`'));
        if (status == "OK" || status == "ERR") return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "still running";
}

struct Booking {
    std::string branch, booked, correction;
    bool operator==(const Booking&) const = default;
};

// Branch, booked mark and correction number of every record of company 1.
std::map<int, Booking> bookings(orbisk::testing::TestServer& server) {
    // Walks ^SELV(1,1,nr) with $O through the server. Each record gives its field 16 (branch),
    // field 4 (booked mark) and field 15 (correction).
    std::map<int, Booking> out;
    for (std::string nr = server.xecute(R"(S P0=$O(^SELV(1,1,"")))"); !nr.empty();
         nr = server.xecute("S P0=$O(^SELV(1,1," + nr + "))")) {
        const std::vector<std::string> r = split(server.xecute("S P0=^SELV(1,1," + nr + ")"), '`');
        out[std::stoi(nr)] = {r.at(15), r.at(3), r.at(14)};
    }
    return out;
}

std::size_t files_in(const std::filesystem::path& dir) {
    // A missing folder counts as empty.
    if (!std::filesystem::is_directory(dir)) return 0;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(BookingJob, BooksEveryUnbookedRecordOfTheBranchIntoOneCorrectionOnce) {
    // job_line kills the result node and then starts LK as a job for company 1, branch 0, user
    // 4711, printer LASER1. The node ends as "OK`3" with only progress before it. 17 unbooked
    // records of branch 0 get booked mark 1 and correction 3, and the correction record holds
    // branch, user, printer and count.
    orbisk::testing::TestServer server;
    const std::map<int, Booking> before = bookings(server);
    auto group8 = selvan_session(server, "4711", "Selvan-4711");
    EXPECT_EQ(group8->xecute(job_line), "");
    std::vector<std::string> seen;
    ASSERT_EQ(wait_for_result(server, &seen), "OK`3") << "the demo data has corrections 1 and 2";
    EXPECT_EQ(seen.back(), "OK`3");
    for (std::size_t i = 0; i + 1 < seen.size(); ++i)
        EXPECT_NE(seen[i].substr(0, 2), "OK") << "only progress before the result: " << seen[i];

    const std::map<int, Booking> after = bookings(server);
    int booked_now = 0;
    for (const auto& [nr, was] : before) {
        const Booking& is = after.at(nr);
        if (was.branch == "0" && was.booked != "1") {
            EXPECT_EQ(is, (Booking{"0", "1", "3"})) << nr;
            ++booked_now;
        } else {
            EXPECT_EQ(is, was) << nr << ": another branch's, or booked before";
        }
    }
    EXPECT_EQ(booked_now, 17);
    EXPECT_EQ(server.xecute(R"(S P0=^SELV(1,"LK"))"), "3");
    const std::vector<std::string> correction = split(server.xecute(R"(S P0=^SELV(1,"LK",3))"), '`');
    ASSERT_EQ(correction.size(), 5u);
    EXPECT_EQ(correction[1], "0");
    EXPECT_EQ(correction[2], "4711") << "the login's user";
    EXPECT_EQ(correction[3], "LASER1");
    EXPECT_EQ(correction[4], "17");
    // Its list is in the printer's spool, as the returns program's printouts are.
    const std::string n = server.xecute(R"(S P0=^DRU("Q","LASER1"))");
    const std::vector<std::string> spooled = split(server.xecute(R"(S P0=^DRU("Q","LASER1",)" + n + ")"), '`');
    ASSERT_EQ(spooled.size(), 6u);
    EXPECT_EQ(spooled[3], "3");
    EXPECT_TRUE(std::filesystem::is_regular_file(server.data_dir() / "spool" / "LASER1" / spooled[5]));

    // Again: nothing left to book, nothing booked twice.
    EXPECT_EQ(group8->xecute(job_line), "");
    EXPECT_EQ(wait_for_result(server), "OK`");
    EXPECT_EQ(bookings(server), after);
    EXPECT_EQ(server.xecute(R"(S P0=^SELV(1,"LK"))"), "3");
}

// A booked record keeps every field but the booked mark (4) and the correction (15) as it was: a
// record of the stored fields, a longer one, and a shorter one, which gets the stored fields.
TEST(BookingJob, ABookedRecordKeepsItsOtherFieldsAsTheyWere) {
    // Record 90003 has 16 fields and comes back with 18, the last two empty. The longer 90002
    // keeps its extra "x" and "y".
    orbisk::testing::TestServer server;
    const struct {
        const char* nr;
        const char* before;
        const char* after;
    } cases[] = {
        {"90001", "100001`2`67000`0`Teil`b2`b3`Grund`k1`k2`10`1.5`ST`4711`7`0`4711`67000",
         "100001`2`67000`1`Teil`b2`b3`Grund`k1`k2`10`1.5`ST`4711`3`0`4711`67000"},
        {"90002", "100001`2`67000``Teil```Grund```10`1.5`ST`4711``0`4711`67000`x`y",
         "100001`2`67000`1`Teil```Grund```10`1.5`ST`4711`3`0`4711`67000`x`y"},
        {"90003", "100001`2`67000`0`Teil``````1`1.5`ST`4711``0",
         "100001`2`67000`1`Teil``````1`1.5`ST`4711`3`0``"},
    };
    for (const auto& c : cases) server.xecute(std::string("S ^SELV(1,1,") + c.nr + ")=\"" + c.before + "\"");
    auto group8 = selvan_session(server, "4711", "Selvan-4711");
    EXPECT_EQ(group8->xecute(job_line), "");
    ASSERT_EQ(wait_for_result(server), "OK`3");
    for (const auto& c : cases) EXPECT_EQ(server.xecute(std::string("S P0=^SELV(1,1,") + c.nr + ")"), c.after) << c.nr;
}

TEST(BookingJob, RefusesAUserBelowGroupEightAndAPrinterTheServerDoesNotHave) {
    // "../x" is on the printer list written here and is still refused as unknown, as are an
    // unlisted name and an empty one. Every refusal leaves the records unchanged. Calling LK
    // directly, not as a job, fails with an error.
    orbisk::testing::TestServer server;
    const std::map<int, Booking> before = bookings(server);
    server.xecute(R"(S ^DRU("WS","*")="LASER1|a|0|../x|b|0")");
    struct Case {
        const char* code;
        const char* password;
        const char* printer;
        const char* want;
    };
    const Case cases[] = {
        {"4712", "Selvan-4712", "LASER1", "ERR`Berechtigung zu gering"},
        {"4711", "Selvan-4711", "NIRGENDS", "ERR`Drucker unbekannt"},
        {"4711", "Selvan-4711", "../x", "ERR`Drucker unbekannt"},
        {"4711", "Selvan-4711", "", "ERR`Drucker unbekannt"},
    };
    for (const Case& c : cases) {
        auto session = selvan_session(server, c.code, c.password);
        session->xecute(std::string(R"(K ^SELV(FIRMA,"R") J LK^QXUSLVA(FIRMA,FIL,"x",")") + c.printer + "\")");
        EXPECT_EQ(wait_for_result(server), c.want) << c.code << " " << c.printer;
    }
    EXPECT_EQ(bookings(server), before);
    // Not as a job, inside a caller's transaction: refused.
    EXPECT_NE(error_number(server.admin(), R"(D LK^QXUSLVA(1,0,"ADM","LASER1"))"), 0);
    EXPECT_EQ(bookings(server), before);
}

// LK waits at a gate that the test opens, so that it is still running when a second one comes.
struct HeldBooking {
    // Replaces LK with a wrapper that waits on the latch before calling the real routine. The real
    // job guard is copied, so a second booking is still refused while the first one waits.
    HeldBooking() {
        register_routines(routines);
        const mumps::RoutineEntry real = routines.find("LK", "QXUSLVA");
        routines.add("LK^QXUSLVA", real.max_args, [this, real](mumps::Session& s, std::span<const std::string> args) {
            gate.wait();
            return real.function(s, args);
        });
        routines.set_job_guard("LK^QXUSLVA", real.job_guard);
    }
    ~HeldBooking() { open(); }
    // opened makes sure the latch is counted down only once, because a second count_down on a
    // latch of one would be undefined.
    void open() {
        if (!opened) gate.count_down();
        opened = true;
    }
    mumps::RoutineRegistry routines;
    std::latch gate{1};
    bool opened = false;
};

TEST(BookingJob, ASecondBookingOfTheCompanyWhileOneRunsIsRefusedAndLeavesTheFirstOnesNode) {
    HeldBooking held;
    orbisk::testing::TestServer::Options options;
    options.routines = &held.routines;
    orbisk::testing::TestServer server(options);
    auto first = selvan_session(server, "4711", "Selvan-4711");
    auto second = selvan_session(server, "4711", "Selvan-4711");
    first->xecute(job_line);
    // Read while LK waits at the gate, so the node shows the text that a running booking leaves.
    const std::string running = server.xecute(R"(S P0=$G(^SELV(1,"R")))");
    EXPECT_EQ(running, "Verbuchung gestartet");

    try {
        second->xecute(job_line);
        ADD_FAILURE() << "a second booking started";
    } catch (const wire::CallError& e) {
        EXPECT_NE(e.what(), std::string()) << "";
        EXPECT_NE(std::string(e.what()).find("Verbuchung l\xe4uft bereits"), std::string::npos) << e.what();
    }
    EXPECT_EQ(server.xecute(R"(S P0=$G(^SELV(1,"R")))"), running) << "the first one's node is not killed";

    // Once the gate opens, the first booking finishes as "OK`3". The second booking is then
    // accepted, and with nothing left to book it ends as "OK`".
    held.open();
    EXPECT_EQ(wait_for_result(server), "OK`3");
    // Once it has ended the next one may start.
    second->xecute(job_line);
    EXPECT_EQ(wait_for_result(server), "OK`");
}

TEST(BookingJob, AJobThatFailsInsideItsTransactionBooksNothing) {
    // Making the spool path a file stops the list from being written after every record has been
    // marked. The whole transaction is undone: the records, counter 2, no correction 3 and no
    // spool record. The rerun then gets number 3 again and writes one file.
    orbisk::testing::TestServer server;
    const std::map<int, Booking> before = bookings(server);
    // The list cannot be written: the printer's spool folder is a file. Every record has been
    // marked by then.
    const std::filesystem::path spool = server.data_dir() / "spool" / "LASER1";
    std::filesystem::create_directories(spool.parent_path());
    std::ofstream(spool) << "no folder";
    auto group8 = selvan_session(server, "4711", "Selvan-4711");
    group8->xecute(job_line);
    EXPECT_EQ(wait_for_result(server).substr(0, 4), "ERR`");
    EXPECT_EQ(bookings(server), before);
    EXPECT_EQ(server.xecute(R"(S P0=^SELV(1,"LK"))"), "2");
    EXPECT_EQ(server.xecute(R"(S P0=$D(^SELV(1,"LK",3)))"), "0");
    EXPECT_EQ(server.xecute(R"(S P0=$D(^DRU("Q","LASER1")))"), "0");

    std::filesystem::remove(spool);
    group8->xecute(job_line);
    EXPECT_EQ(wait_for_result(server), "OK`3");
    EXPECT_EQ(files_in(spool), 1u);
}

TEST(BookingJob, TheCorrectionsPrintedTotalIsTheSumOfItsPrintedLines) {
    // The test checks that the total is added from the printed, rounded lines: 80 × 10,88 =
    // 870,40. The unrounded sum, 870,00, must not appear. "(…) Tj" is the text operator of the PDF
    // that is written.
    orbisk::testing::TestServer server;
    // 80 records of 1,5 x 7,25 = 10,875, each printed 10,88: together 870,40, where the unrounded
    // values add up to 870,00.
    server.xecute("K ^SELV(1,1)");
    for (int i = 1; i <= 80; ++i)
        server.xecute("S ^SELV(1,1," + std::to_string(i) +
                      R"()="100001`1.5`1260301`0`Kaffee```Grund`10`1`6`7.25`ST`4711``0`4711`1")");
    auto group8 = selvan_session(server, "4711", "Selvan-4711");
    group8->xecute(job_line);
    ASSERT_EQ(wait_for_result(server), "OK`3");
    const std::filesystem::path spool = server.data_dir() / "spool" / "LASER1";
    ASSERT_EQ(files_in(spool), 1u);
    std::ifstream in(std::filesystem::directory_iterator(spool)->path(), std::ios::binary);
    const std::string pdf{std::istreambuf_iterator<char>(in), {}};
    std::size_t lines = 0;
    for (auto at = pdf.find("(10,88) Tj"); at != std::string::npos; at = pdf.find("(10,88) Tj", at + 1)) ++lines;
    EXPECT_EQ(lines, 80u);
    EXPECT_NE(pdf.find("(870,40) Tj"), std::string::npos);
    EXPECT_EQ(pdf.find("(870,00)"), std::string::npos);
    EXPECT_NE(pdf.find("(100001) Tj"), std::string::npos) << "the article number in its column";
}

TEST(BookingJob, AServerStartMarksABookingThatDiedWithTheServerAsFailed) {
    // At start, only a node that shows progress becomes "ERR`Server neu gestartet". Nodes that
    // already read OK or ERR stay as they are.
    orbisk::testing::TestServer server;
    server.xecute(R"(S ^SELV(1,"R")="Verbuche 17 Selvanore",^SELV(2,"R")="OK`5",^SELV(3,"R")="ERR`x")");
    server.restart();
    EXPECT_EQ(server.xecute(R"(S P0=^SELV(1,"R"))"), "ERR`Server neu gestartet");
    EXPECT_EQ(server.xecute(R"(S P0=^SELV(2,"R"))"), "OK`5");
    EXPECT_EQ(server.xecute(R"(S P0=^SELV(3,"R"))"), "ERR`x");
}

// The booking's commit stores its correction number in the result node: a server that died after
// it reports the booking as done. A list written before the commit has its unfinished name, which
// the start removes.
TEST(BookingJob, AServerStartReportsACommittedBookingAsDoneAndLeavesNoListOfAnUncommittedOne) {
    // Company 1's node ends in `2, which the demo data has as a correction, and reads "OK`2" after
    // the start. Company 2's node ends in `99 and is marked as failed. Every .part file goes and
    // the finished list stays.
    orbisk::testing::TestServer server;
    server.xecute(R"(S ^SELV(1,"R")="Drucke Lagerkorrektur 2 (17 Selvanore)`2")");
    server.xecute(R"(S ^SELV(2,"R")="Drucke Lagerkorrektur 99 (1 Selvanore)`99")");
    const std::filesystem::path spool = server.data_dir() / "spool" / "LASER1";
    std::filesystem::create_directories(spool);
    std::ofstream(spool / "1-LK3-1.pdf.part") << "%PDF";
    std::ofstream(spool / "1-LK3-2.pdf.part.part") << "%PD";
    std::ofstream(spool / "1-LK2-1.pdf") << "%PDF";
    server.restart();
    EXPECT_EQ(server.xecute(R"(S P0=^SELV(1,"R"))"), "OK`2");
    EXPECT_EQ(server.xecute(R"(S P0=^SELV(2,"R"))"), "ERR`Server neu gestartet");
    EXPECT_EQ(files_in(spool), 1u) << "only the finished list stays";
    EXPECT_TRUE(std::filesystem::exists(spool / "1-LK2-1.pdf"));
}

// Killed between the commit and the rename: the spool record names the list, which still has its
// unfinished name. The start finishes it; only lists of calls that never committed go.
TEST(BookingJob, AServerStartKeepsTheListOfABookingKilledBetweenItsCommitAndItsRename) {
    // The spool record names 1-LK3-7.pdf, so the start gives its .part file its final name.
    // 1-LK4-8.pdf.part has no record and is removed.
    orbisk::testing::TestServer server;
    server.xecute(R"(S ^SELV(1,"R")="Drucke Lagerkorrektur 3 (1 Selvanore)`3",^SELV(1,"LK",3)="1`1`4711`LASER1`1")");
    server.xecute(R"(S ^DRU("Q","LASER1")=1,^DRU("Q","LASER1",1)="1`4711`1`3`LK`1-LK3-7.pdf")");
    const std::filesystem::path spool = server.data_dir() / "spool" / "LASER1";
    std::filesystem::create_directories(spool);
    std::ofstream(spool / "1-LK3-7.pdf.part") << "%PDF";
    std::ofstream(spool / "1-LK4-8.pdf.part") << "%PDF";
    server.restart();
    EXPECT_EQ(server.xecute(R"(S P0=^SELV(1,"R"))"), "OK`3");
    EXPECT_TRUE(std::filesystem::exists(spool / "1-LK3-7.pdf")) << "the committed booking's list stays";
    EXPECT_EQ(files_in(spool), 1u) << "the list of a booking that never committed goes";
}

// The same for a fax: its record names the file in the outbox.
TEST(BookingJob, AServerStartKeepsTheFaxOfACallKilledBetweenItsCommitAndItsRename) {
    // ^DRU("FAX",1,"DATEI") names the fax file, so its .part file is finished. The second fax has
    // no record and is removed.
    orbisk::testing::TestServer server;
    server.xecute(R"(S ^DRU("FAX")=1,^DRU("FAX",1)=67921,^DRU("FAX",1,"DATEI")="1-4711-L1-7.pdf")");
    const std::filesystem::path fax = server.data_dir() / "fax";
    std::filesystem::create_directories(fax);
    std::ofstream(fax / "1-4711-L1-7.pdf.part") << "%PDF";
    std::ofstream(fax / "1-4711-L2-8.pdf.part") << "%PDF";
    server.restart();
    EXPECT_TRUE(std::filesystem::exists(fax / "1-4711-L1-7.pdf")) << "the committed fax stays";
    EXPECT_EQ(files_in(fax), 1u) << "the fax of a call that never committed goes";
}

void write_printers_conf(const orbisk::testing::TestServer& server, const std::string& text) {
    std::ofstream(server.data_dir() / "printers.conf") << text;
}

// Counts the log lines that contain every one of the texts.
std::size_t logged(const orbisk::testing::TestServer& server, const std::vector<std::string>& texts) {
    std::size_t n = 0;
    for (const std::string& line : server.log())
        n += std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return line.find(t) != std::string::npos; });
    return n;
}

TEST(BookingJob, TheListIsHandedToItsQueueAfterTheCommit) {
    orbisk::testing::TestServer server;
    write_printers_conf(server, "LASER1 = ORB_PDF\n");
    orbisk::testing::StandInPrinter lp(server.data_dir(), std::string(orbisk::testing::StandInPrinter::record_arguments) +
                                                              "\necho \"request id is $2-3 (1 file(s))\"");
    auto group8 = selvan_session(server, "4711", "Selvan-4711");
    group8->xecute(job_line);
    ASSERT_EQ(wait_for_result(server), "OK`3");
    const std::vector<std::string> args = lp.lines("args");
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "-d");
    EXPECT_EQ(args[1], "ORB_PDF");
    EXPECT_EQ(args[2], "--");
    EXPECT_TRUE(std::filesystem::exists(args[3]));
    EXPECT_NE(args[3].find("1-LK3-"), std::string::npos);
    EXPECT_EQ(logged(server, {"print LASER1 to queue ORB_PDF", "company 1 stock correction 3", "user 4711",
                              "job ORB_PDF-3"}),
              1u);
}

// A queue that never answers is stopped at the time limit; the booking stands, its list stays in
// the spool, and the result says the print was not taken.
TEST(BookingJob, APrintCommandThatNeverEndsIsStoppedAndTheBookingStands) {
    orbisk::testing::TestServer::Options options;
    options.print_time_limit = std::chrono::milliseconds(300);
    orbisk::testing::TestServer server(options);
    write_printers_conf(server, "LASER1 = ORB_PDF\n");
    orbisk::testing::StandInPrinter lp(server.data_dir(), "echo waiting\nsleep 60");
    auto group8 = selvan_session(server, "4711", "Selvan-4711");
    group8->xecute(job_line);
    EXPECT_EQ(wait_for_result(server), "OK`3`Druck auf Laser Einkauf nicht angenommen");
    EXPECT_EQ(server.xecute(R"(S P0=^SELV(1,"LK"))"), "3");
    EXPECT_EQ(files_in(server.data_dir() / "spool" / "LASER1"), 1u);
    EXPECT_EQ(logged(server, {"print LASER1 to queue ORB_PDF", "stock correction 3", "no answer", "stopped",
                              "waiting"}),
              1u);
}

// A printer whose line in printers.conf was not taken books nothing.
TEST(BookingJob, APrinterWhoseLineIsNotTakenBooksNothing) {
    orbisk::testing::TestServer server;
    write_printers_conf(server, "LASER1 = -o\n");
    const std::map<int, Booking> before = bookings(server);
    auto group8 = selvan_session(server, "4711", "Selvan-4711");
    group8->xecute(job_line);
    EXPECT_EQ(wait_for_result(server), "ERR`Drucker Laser Einkauf ist nicht eingerichtet");
    EXPECT_EQ(bookings(server), before);
    EXPECT_EQ(logged(server, {"print LASER1 refused", "line 1", "starts with \"-\""}), 1u);
}

}  // namespace
}  // namespace orbisk::routines
