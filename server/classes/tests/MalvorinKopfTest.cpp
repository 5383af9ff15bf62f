// The return-document header: saving and number allocation, loading, the document list, names,
// deleting, and the header save that stores new positions.

#include "server/classes/MalvorinCommon.h"
#include "server/classes/Registry.h"

#include "server/login/Binding.h"
#include "server/login/Gate.h"
#include "number/Errors.h"
#include "number/Number.h"
#include "server/mumps/Evaluator.h"
#include "server/objects/tests/ObjectsFixture.h"

#include <map>
#include <set>
#include <thread>

namespace orbisk::classes {
namespace {

using objects::ObjectSession;
using wire::Argument;
using wire::Value;

// Exercises the MALVORIN.Kopf return-document class through wire requests, checking the stored
// globals afterwards. A Header holds the fifteen KopfSpeich arguments, and the fixture helpers
// turn it into calls whose '|'-separated answers are split into id, number and flag. Each fixture
// seeds supplier and customer names, a parameter node and the branch local FIL; bind then swaps in
// a session tied to a company-1 user of a given group, so the same test can act first as a
// non-expert and then as an expert. SucheTest seeds five headers for the list query, and
// HeaderSaveTest opens one saved header as an object for position edits. m_error turns a mumps
// error code into the number a refused call answers with.
int m_error(mumps::ErrorCode code) { return mumps::error_info(code).number; }

// The fifteen arguments of KopfSpeich, with a plausible header.
struct Header {
    // id stays empty for a new header and number "NEU" is sent; the tests show that both are
    // ignored on a new save and that the number is allocated instead.
    std::string firma = "1", fil = "1", id, number = "NEU";
    // Day count in the server's date form; by the date cases below, 58073 is 31.12.99, so 58074 is
    // the following day.
    std::int32_t date = 58074;
    std::string status = "1", erfpers = "MEIER", erfdatum = "05.03.24", lnr = "100", lnr1 = "100",
                knr = "99999", retart = "P", rettyp = "G", bewart = "A", paket = "A1||B2";

    // Builds the arguments in KopfSpeich's order. Company, branch, id, bewart and paket go by
    // reference, and the rest go by value.
    std::vector<Argument> arguments() const {
        auto by_ref = [](Value v) { return Argument{std::move(v), true}; };
        auto by_val = [](Value v) { return Argument{std::move(v), false}; };
        return {by_ref(Value::text(firma)),   by_ref(Value::text(fil)),     by_ref(Value::text(id)),
                by_val(Value::text(number)),  by_val(Value::date(date)),    by_val(Value::number(status)),
                by_val(Value::text(erfpers)), by_val(Value::text(erfdatum)), by_val(Value::number(lnr)),
                by_val(Value::number(lnr1)),  by_val(Value::text(knr)),     by_val(Value::text(retart)),
                by_val(Value::text(rettyp)),  by_ref(Value::text(bewart)),  by_ref(Value::text(paket))};
    }
};

// One session's answer to a request: the reply or the error number.
wire::Message serve(ObjectSession& session, const wire::Message& request) { return *session.handle(request); }

// Each test starts from the fixture's store, so id and number counters begin at 1 in every test.
class MalvorinKopfTest : public objects::testing::ObjectsTest {
protected:
    MalvorinKopfTest() {
        // The classes must be registered before any session is created from classes_, including
        // the sessions in the thread test and the ones bind creates.
        register_classes(classes_);
        login_.server_key = std::string(64, '0');
        // FIL is the session's branch. The list query shows only headers of this branch, and later
        // tests change it to 2, 7 or 8.
        m_->locals().set("FIL", "1");
        // Supplier 100 of company 1, stored with substitute characters that the name methods must
        // answer in the Latin-1 form the name test expects.
        set_global("B", {"1", "L", "100", "1"}, "MUELLER`M}ller GmbH`Hauptstr. 1`48143`M}nster```Herr Kurz`1");
        set_global("B", {"1", "L", "200", "1"}, "SCHROEDER`Schr|der & S|hne");
        set_global("B", {"1", "K", "12", "1"}, "AERGER`[rger Stra~e");
        set_global("MALVPARA", {"1"}, "1`7`5`3`A");
    }

    // Unwraps a successful call. std::get throws if the reply is not a CallReply, so an unexpected
    // error fails the test there.
    wire::CallReply kopf_call(const std::string& method, std::vector<Argument> args) {
        return std::get<wire::CallReply>(ok(wire::ClassCall{"MALVORIN.Kopf", method, std::move(args)}));
    }
    // Answers the error number of a call that is expected to be refused.
    std::int32_t kopf_call_error(const std::string& method, std::vector<Argument> args) {
        return error_of(wire::ClassCall{"MALVORIN.Kopf", method, std::move(args)});
    }
    // KopfSpeich's answer split into id, number and flag.
    std::vector<std::string> speich(const Header& h) {
        // The answer holds id|number|flag. For example, the first save in a fresh store gives
        // "1|1|1".
        const Value answer = kopf_call("KopfSpeich", h.arguments()).answer;
        return malvorin::split(answer.bytes, '|');
    }
    // Looks up the header id for a company, branch and document number. An empty answer means no
    // such document.
    std::string get_id(const std::string& firma, const std::string& fil, const std::string& number) {
        return kopf_call("GetId", {{Value::text(firma)}, {Value::text(fil)}, {Value::text(number)}}).answer.bytes;
    }

    // The session becomes a program session bound to a user of company 1 with that group
    // (experts from 7 on).
    void bind(const std::string& user, const std::string& bergrp) {
        // The user's group sits in the fifth piece of the PERS node, and the expert tests compare
        // group 6 with group 7.
        set_global("PERS", {"1", "E", user}, "Name`1`1`1`" + bergrp + "`J");
        // A new session replaces any earlier one, so bind can be called a second time in a test to
        // switch users.
        session_ = std::make_unique<ObjectSession>(classes_, *m_, true);
        login::attach(*m_, login_, true);
        login::bind_new(*m_, "1", user);
        session_->set_gate(login::request_gate(*m_));
    }

    void add_position(const std::string& id, const std::string& pos, const std::string& anr,
                      const std::string& knr, const std::string& bez1, const std::string& notiz = "") {
        // A minimal position node under MALVP(id,pos), with the customer number in the third piece
        // and the article in the fourth. The description and the optional note go in their own
        // subnodes.
        set_global("MALVP", {id, pos}, "1`" + pos + "`" + knr + "`" + anr);
        set_global("MALVP", {id, pos, "BEZ1"}, bez1);
        if (!notiz.empty()) set_global("MALVP", {id, pos, "NOTIZ"}, notiz);
    }

    login::LoginServices login_;
};

// Numbers count per company and branch while ids count globally, which is why company 2's first
// document gets id 4 but number 1.
TEST_F(MalvorinKopfTest, NewHeadersGetNumbersPerCompanyAndBranchAscendingFromOne) {
    Header h;
    EXPECT_EQ(speich(h), (std::vector<std::string>{"1", "1", "1"}));
    EXPECT_EQ(speich(h), (std::vector<std::string>{"2", "2", "1"}));
    h.fil = "2";
    EXPECT_EQ(speich(h), (std::vector<std::string>{"3", "1", "1"}));
    h.firma = "2";
    h.fil = "1";
    h.lnr = "7";
    // Changing lnr to 7 with company 2 turns the third answer piece to 0.
    EXPECT_EQ(speich(h), (std::vector<std::string>{"4", "1", "0"}));

    EXPECT_EQ(get_id("1", "1", "2"), "2");
    EXPECT_EQ(get_id("1", "2", "1"), "3");
    // A number with leading zeros still finds document 1, because GetId compares it as digits and
    // not as text.
    EXPECT_EQ(get_id("2", "1", "0001"), "4");
    // Stored header layout: company, branch, number, document date, user, entry date (05.03.24
    // read as 66904), lnr, lnr1, knr, the three type letters, a flag, status in piece 14, and two
    // more pieces. The package list has its own P subnode.
    EXPECT_EQ(global("MALVK", {"1"}), "1`1`1`58074`MEIER`66904`100`100`99999`P`G`A`1`1`0`0");
    EXPECT_EQ(global("MALVK", {"1", "P"}), "A1||B2");
}

TEST_F(MalvorinKopfTest, GetIdAnswersEmptyForNumbersThatAreNotStoredOrNotDigits) {
    speich(Header{});
    // Only plain digit strings are looked up: a trailing letter, a leading space, a sign, a
    // decimal point and the empty string all miss, as does a number that was never given.
    for (const char* number : {"2", "1a", " 1", "", "-1", "1.0"}) EXPECT_EQ(get_id("1", "1", number), "") << number;
    EXPECT_EQ(get_id("1", "x", "1"), "");
}

// Allocation must be atomic across connections. If two sessions read the same counter before
// either wrote it back, they would receive the same number.
TEST_F(MalvorinKopfTest, TwoSessionsSavingNewHeadersAtOnceNeverShareANumber) {
    constexpr int per_session = 15;
    std::vector<std::string> numbers[2];
    auto run = [&](std::vector<std::string>& out) {
        // Each thread opens its own store connection and mumps session, so the two allocate
        // numbers independently, as separate clients would.
        auto store = store::Connection::open(file_);
        mumps::Session m(*store, routines_);
        ObjectSession session(classes_, m, false);
        Header h;
        // Company 3 starts from an empty counter, so the 30 numbers must be exactly 1 to 30.
        h.firma = "3";
        for (int i = 0; i < per_session; ++i) {
            const wire::Message reply = serve(session, wire::ClassCall{"MALVORIN.Kopf", "KopfSpeich", h.arguments()});
            // An error reply is not recorded, so any refusal makes the size check below fail.
            if (auto* r = std::get_if<wire::CallReply>(&reply)) out.push_back(malvorin::split(r->answer.bytes, '|')[1]);
        }
    };
    std::thread first(run, std::ref(numbers[0]));
    std::thread second(run, std::ref(numbers[1]));
    first.join();
    second.join();

    std::set<int> all;
    for (const auto& list : numbers)
        for (const std::string& n : list) all.insert(std::stoi(n));
    EXPECT_EQ(numbers[0].size() + numbers[1].size(), 2u * per_session);
    // The set collapses duplicates, so a size of 30 together with a minimum of 1 and a maximum of
    // 30 proves that no number repeats and none is skipped.
    EXPECT_EQ(all.size(), 2u * per_session);
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 2 * per_session);
}

TEST_F(MalvorinKopfTest, SavingAnExistingHeaderKeepsItsNumberAndStoresTheRest) {
    Header h;
    h.id = speich(h)[0];
    // A changed number is ignored when an existing header is saved. The stored number stays 1, and
    // 77 is not indexed.
    h.number = "77";
    h.date = 58100;
    h.status = "4";
    h.lnr = "200";
    // An unreadable entry date on an existing header keeps the stored 66904, whereas a new header
    // takes today's date instead.
    h.erfdatum = "x";
    h.knr = "12";
    // An empty package list clears the P subnode, and the thirteenth piece of the stored node
    // turns from 1 to 0.
    h.paket = "";
    EXPECT_EQ(speich(h), (std::vector<std::string>{"1", "1", "0"}));
    EXPECT_EQ(global("MALVK", {"1"}), "1`1`1`58100`MEIER`66904`200`100`12`P`G`A`0`4`0`0");
    EXPECT_EQ(global("MALVK", {"1", "P"}), "");
    EXPECT_EQ(get_id("1", "1", "77"), "");

    h.id = "99";
    // An id that names no stored header is refused as a missing object rather than saved as a new
    // one.
    EXPECT_EQ(kopf_call_error("KopfSpeich", h.arguments()), wire::error::no_object);
}

TEST_F(MalvorinKopfTest, EntryDatesAreReadInBothShortFormsAndANewHeaderIsElseEnteredToday) {
    struct Case {
        const char* text;
        int want;
    } cases[] = {{"05.03.2024", 66904}, {"5.3.24", 66904}, {"31.12.99", 58073}, {"01.01.69", 83277}};
    for (const Case& c : cases) EXPECT_EQ(malvorin::read_date_text(c.text), c.want) << c.text;
    // A date is refused if the day does not exist in that month, if it has fewer than three parts,
    // if a part is not digits, or if the year has three digits or too many digits.
    for (const char* bad : {"31.02.24", "x", "", "1.1.024", "1.1.12345678901", "1.1", "a.1.24"})
        EXPECT_FALSE(malvorin::read_date_text(bad)) << bad;

    Header h;
    h.erfdatum = "31.02.24";
    speich(h);
    // today() is read at the time of the check. The test assumes the save and the check fall on
    // the same day.
    EXPECT_EQ(global("MALVK", {"1"}), "1`1`1`58074`MEIER`" + std::to_string(malvorin::today()) +
                                          "`100`100`99999`P`G`A`1`1`0`0");
}

TEST_F(MalvorinKopfTest, AHeaderWithoutADocumentDateIsRefusedBeforeAnythingIsWritten) {
    Header h;
    // Argument 4 is the document date. An absent value, empty text, a negative number, non-numeric
    // text and zero are all refused.
    for (Value bad : {Value::empty(), Value::text(""), Value::text("-3"), Value::text("x"), Value::text("0")}) {
        std::vector<Argument> args = h.arguments();
        args[4].value = bad;
        EXPECT_EQ(kopf_call_error("KopfSpeich", args), wire::error::bad_arguments);
    }
    EXPECT_EQ(global("MALVK", {"1"}), "<none>");
    // The refusals gave no number away.
    EXPECT_EQ(speich(h), (std::vector<std::string>{"1", "1", "1"}));
}

TEST_F(MalvorinKopfTest, TheStatusOfAUserWhoIsNoExpertIsNotTaken) {
    Header h;
    h.id = speich(h)[0];
    // Before any bind, the fixture's session sets status 3 without restriction.
    h.status = "3";
    speich(h);
    bind("HELFER", "6");
    h.status = "5";
    // A group-6 user's status 5 is dropped on an existing header. The header keeps 3, and a new
    // header by that user gets status 1 instead of the requested 4.
    speich(h);
    Header fresh;
    fresh.status = "4";
    const std::string other = speich(fresh)[0];
    EXPECT_EQ(malvorin::split(global("MALVK", {h.id}), '`')[13], "3");
    EXPECT_EQ(malvorin::split(global("MALVK", {other}), '`')[13], "1");

    bind("CHEF", "7");
    h.status = "5";
    // Group 7 counts as an expert, so the same save now stores status 5 in piece 14.
    speich(h);
    EXPECT_EQ(malvorin::split(global("MALVK", {h.id}), '`')[13], "5");
}

TEST_F(MalvorinKopfTest, KopfLoadFillsArgumentsTwoToFourteenOnly) {
    Header h;
    speich(h);
    std::vector<Argument> args{{Value::text("1"), true}};
    // The thirteen trailing arguments are filled with "alt", so any that KopfLoad failed to
    // overwrite would show up in the comparison.
    for (int i = 1; i < 14; ++i) args.push_back({Value::text("alt"), true});
    const wire::CallReply r = kopf_call("KopfLoad", args);
    // written_back holds one value per argument. The first is the id passed in, and the last is a
    // true flag.
    ASSERT_EQ(r.written_back.size(), 14u);
    const std::vector<Value> want{Value::text("1"),     Value::text("1"),   Value::date(58074),
                                  Value::number("1"),   Value::text("MEIER"), Value::date(66904),
                                  Value::number("100"), Value::number("100"), Value::text("99999"),
                                  Value::text("P"),     Value::text("G"),   Value::text("A"),
                                  Value::text("A1||B2"), Value::boolean(true)};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(r.written_back[i].value, want[i]) << "argument " << i + 1;

    // An unknown id, a key that names a subnode of a header, and an empty id are all refused as
    // missing objects.
    for (const char* id : {"9", "1||P", ""})
        EXPECT_EQ(kopf_call_error("KopfLoad", {{Value::text(id), true}}), wire::error::no_object) << id;
}

// lname reads from the supplier (L) names and kname from the customer (K) names. That is why kname
// finds nothing for 100, which exists only as a supplier.
TEST_F(MalvorinKopfTest, NamesComeInWindowFormAndOnlyForNumbersMadeOfDigits) {
    struct Case {
        const char* method;
        const char* company;
        const char* number;
        const char* want;
    } cases[] = {
        {"lname", "1", "100", "M\xfcller GmbH"},
        {"lname", "1", "0100", "M\xfcller GmbH"},
        {"lname", "1", "200", "Schr\xf6" "der & S\xf6hne"},
        {"kname", "1", "12", "\xc4rger Stra\xdf" "e"},
        {"kname", "1", "100", ""},
        {"lname", "1", "10a", ""},
        {"lname", "1", "999", ""},
        {"lname", "1", "", ""},
        {"lname", "x", "100", ""},
        {"kname", "1", "12,1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kopf_call(c.method, {{Value::text(c.company), true}, {Value::text(c.number)}}).answer.bytes, c.want)
            << c.method << " " << c.number;
}

TEST_F(MalvorinKopfTest, PosanzCountsTheStoredPositions) {
    const std::string id = speich(Header{})[0];
    EXPECT_EQ(kopf_call("posanz", {{Value::text(id), true}}).answer, Value::number("0"));
    add_position(id, "1", "4711", "", "a");
    add_position(id, "3", "4712", "", "b");
    // posanz counts the positions that exist, so positions 1 and 3 give 2 and not the highest
    // number.
    EXPECT_EQ(kopf_call("posanz", {{Value::text(id), true}}).answer, Value::number("2"));
}

TEST_F(MalvorinKopfTest, OnlyAnExpertOfTheCompanyDeletesAndOnlyAnEmptyHeader) {
    const std::string with_positions = speich(Header{})[0];
    const std::string with_subdocument = speich(Header{})[0];
    const std::string empty = speich(Header{})[0];
    add_position(with_positions, "1", "4711", "", "a");
    // A MALVB entry under the header's id is a subdocument, and it blocks deletion just as a
    // position does.
    set_global("MALVB", {with_subdocument, "1"}, "2`K`1");

    bind("HELFER", "6");
    // A non-expert is refused with the mumps protect error, and the header stays.
    EXPECT_EQ(kopf_call_error("Kopfloesch", {{Value::text(empty), true}}), m_error(mumps::ErrorCode::Protect));
    EXPECT_NE(global("MALVK", {empty}), "<none>");

    bind("CHEF", "7");
    Header elsewhere;
    elsewhere.firma = "2";
    // Another company's document does not exist for this login.
    EXPECT_EQ(kopf_call_error("KopfSpeich", elsewhere.arguments()), wire::error::bad_arguments);
    set_global("MALVK", {"9"}, "2`1`1");
    // Deleting company 2's header 9 answers 0 and leaves it in place instead of raising an error.
    EXPECT_EQ(kopf_call("Kopfloesch", {{Value::text("9"), true}}).answer, Value::number("0"));
    EXPECT_NE(global("MALVK", {"9"}), "<none>");
    EXPECT_EQ(kopf_call_error("Kopfloesch", {{Value::text(with_positions), true}}), wire::error::bad_arguments);
    EXPECT_EQ(kopf_call_error("Kopfloesch", {{Value::text(with_subdocument), true}}), wire::error::bad_arguments);
    EXPECT_EQ(kopf_call("Kopfloesch", {{Value::text(empty), true}}).answer, Value::number("1"));
    EXPECT_EQ(global("MALVK", {empty}), "<none>");
    // Deleting also removes the number index, so number 3 no longer maps to an id, while number 1
    // still maps to its header.
    EXPECT_EQ(get_id("1", "1", "3"), "");
    EXPECT_EQ(get_id("1", "1", "1"), with_positions);
    // A second delete of the same id answers 0 because nothing is left to delete.
    EXPECT_EQ(kopf_call("Kopfloesch", {{Value::text(empty), true}}).answer, Value::number("0"));
}

class SucheTest : public MalvorinKopfTest {
protected:
    SucheTest() {
        auto save = [&](std::int32_t date, const char* status, const char* lnr, const char* knr, const char* paket,
                        const char* fil = "1", const char* firma = "1") {
            Header h;
            h.firma = firma;
            h.fil = fil;
            h.date = date;
            h.status = status;
            h.lnr = lnr;
            h.knr = knr;
            h.paket = paket;
            return speich(h)[0];
        };
        // Seeded in order: id 1 is number 1 (dated 58074), id 2 is number 2 (58400) and id 3 is
        // number 3 (58500), all in company 1, branch 1. Id 4 lies in branch 2 and id 5 in company
        // 2, so neither may appear in branch 1's list.
        const std::string d1 = save(58074, "2", "100", "12", "P1|P2");
        const std::string d2 = save(58400, "1", "200", "99999", "");
        save(58500, "2", "100", "99999", "");
        save(58100, "2", "100", "12", "", "2");
        save(58100, "2", "100", "12", "", "1", "2");
        add_position(d1, "1", "4711", "12", "Bohrmaschine gr\xfcn");
        add_position(d2, "1", "4712", "12", "Schleifer", "Kratzer am Geh\xe4use");
        // Article records carry the department the filter matches in their ninth piece: 3 for 4711
        // and 5 for 4712. Documents reach a department through their positions' articles.
        set_global("AA", {"1", "4711", "2"}, "100````````3");
        set_global("AA", {"1", "4712", "2"}, "200````````5");
    }

    // The document numbers the list shows, in its order.
    std::vector<std::string> numbers(std::vector<std::string> args) {
        // The first query argument is the company, and the rest are padded to eight filters.
        args.insert(args.begin(), "1");
        args.resize(9);
        std::vector<Value> values;
        for (std::size_t i = 0; i < args.size(); ++i)
            values.push_back((i == 2 || i == 3) && !args[i].empty() ? Value::date(std::stoi(args[i]))
                                                                     : Value::text(args[i]));
        auto reply = std::get<wire::Rows>(ok(wire::ResultSetExecute{open_suche(), values, 0}));
        std::vector<std::string> out;
        // Column 1 of each row is the document number.
        for (const auto& row : reply.rows) out.push_back(row.at(1).bytes);
        return out;
    }

    // Each query opens a new result set. The test does not close it.
    wire::Handle open_suche() {
        return std::get<wire::HandleReply>(ok(wire::ResultSetOpen{"MALVORIN.Kopf", "Suche"})).handle;
    }
};

TEST_F(SucheTest, EachFilterFieldNarrowsTheListOfTheSessionsBranch) {
    using V = std::vector<std::string>;
    struct Case {
        V args;  // status, from, to, department, supplier, package, customer, text
        V want;
    } cases[] = {
        {{}, {"3", "2", "1"}},
        {{"2"}, {"3", "1"}},
        {{"2", "58074", "58439", "", "", "", "12"}, {"1"}},
        {{"", "58400"}, {"3", "2"}},
        {{"", "", "58399"}, {"1"}},
        {{"", "", "", "5"}, {"2"}},
        {{"", "", "", "3"}, {"1"}},
        {{"", "", "", "", "100"}, {"3", "1"}},
        {{"", "", "", "", "", "P2"}, {"1"}},
        {{"", "", "", "", "", "P"}, {}},
        {{"", "", "", "", "", "", "12"}, {"2", "1"}},
        {{"", "", "", "", "", "", "", "GR\xdcN"}, {"1"}},
        {{"", "", "", "", "", "", "", "geh\xe4use"}, {"2"}},
        {{"", "", "", "", "", "", "", "4711,9999"}, {"1"}},
        {{"", "", "", "", "", "", "", "4712"}, {"2"}},
        {{"", "", "", "", "", "", "", "nichts"}, {}},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + "|";
        EXPECT_EQ(numbers(c.args), c.want) << label;
    }
}

TEST_F(SucheTest, RowsCarryIdNumberDateUserSupplierNameAndValue) {
    auto reply = std::get<wire::Rows>(ok(wire::ResultSetExecute{
        open_suche(), {Value::text("1"), Value::text(""), Value::date(58074), Value::date(58074)}, 0}));
    ASSERT_EQ(reply.rows.size(), 1u);
    // Columns are id, number, date, user, supplier, supplier name, and value. A header without a
    // value piece answers 0.
    EXPECT_EQ(reply.rows[0], (objects::Row{Value::number("1"), Value::text("1"), Value::date(58074), Value::text("MEIER"),
                                        Value::number("100"), Value::text("M\xfcller GmbH"), Value::number("0")}));
    // Eight empty filters select the same rows as no filters at all.
    EXPECT_TRUE(numbers({"", "", "", "", "", "", "", ""}).size() == 3u);
}

TEST_F(SucheTest, AnotherBranchOrAnotherUsersCompanyListsNothingOfThisOne) {
    // Branch 2 holds only id 4, whose document number is 1.
    m_->locals().set("FIL", "2");
    EXPECT_EQ(numbers({}), (std::vector<std::string>{"1"}));
    bind("HELFER", "6");
    // A group-6 user of company 1 asking for company 2 gets no rows at all instead of an error.
    auto reply = std::get<wire::Rows>(ok(wire::ResultSetExecute{open_suche(), {Value::text("2")}, 0}));
    EXPECT_TRUE(reply.rows.empty());
}

// The list reads headers that lie close together by one range scan and others one by one;
// headers of another branch in between, ids of another form, index entries that name no
// header or the same one twice all give what reading each header on its own gives.
TEST_F(SucheTest, HeadersNearAndFarAndOddIndexEntries) {
    const auto kopf = [](const std::string& belnr, int date, const std::string& fil = "1") {
        // Sixteen pieces with the value 12.50 in the last, which the row answers as 12.5.
        return "1`" + fil + "`" + belnr + "`" + std::to_string(date) + "`EXP``100```````1`0`12.50";
    };
    const std::vector<std::pair<std::string, std::string>> index = {
        {"1000", "B1"}, {"1001", "B2"}, {"1003", "B3"}, {"1012", "B4"},  // one run
        {"1100", "B5"},                                                  // far from the others
        {"1117", "B6"}, {"1133", "B7"},                                  // 17 apart, then 16
        {"0042", "B8"}, {"1.5", "B9"},                                   // not as the counter gives them
    };
    m_->locals().set("FIL", "7");
    for (std::size_t i = 0; i < index.size(); ++i) {
        // Dates rise with the entry index (60001 for the first), so the list, newest first, shows
        // later entries first.
        set_global("MALVK", {index[i].first}, kopf(index[i].second, 60001 + static_cast<int>(i), "7"));
        // Branch 7's number index maps numbers 1 to 9 to these ids.
        set_global("MALVI", {"BNR", "1", "7", std::to_string(i + 1)}, index[i].first);
    }
    for (const char* other : {"1002", "1010", "1120"}) {  // branch 8's, among them
        set_global("MALVK", {other}, kopf("X", 60100, "8"));
        set_global("MALVI", {"BNR", "1", "8", other}, other);
    }
    set_global("MALVK", {"1005", "P"}, "P9");  // a header with its package numbers only
    // Header 1005 has only its package subnode, so its row has empty columns and value 0.
    set_global("MALVI", {"BNR", "1", "7", "10"}, "1005");
    set_global("MALVI", {"BNR", "1", "7", "11"}, "777");   // no such header
    set_global("MALVI", {"BNR", "1", "7", "12"}, "1000");  // the same header again
    // An empty id and an entry one subscript deeper give no row. Id 777, which has no header,
    // gives none either, while 1000 listed twice gives two rows.
    set_global("MALVI", {"BNR", "1", "7", "13"}, "");
    set_global("MALVI", {"BNR", "1", "7", "14", "x"}, "1001");

    const auto ids = [&](std::vector<Value> filter) {
        filter.insert(filter.begin(), Value::text("1"));
        auto reply = std::get<wire::Rows>(ok(wire::ResultSetExecute{open_suche(), filter, 0}));
        std::vector<std::string> out;
        // Column 0 is the id, answered in numeric form, so key 0042 comes back as 42.
        for (const auto& row : reply.rows) out.push_back(row.at(0).bytes);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(ids({}), (V{"1.5", "42", "1133", "1117", "1100", "1012", "1003", "1001", "1000", "1000", "1005"}));
    // From 60005 keeps entries 5 to 9: ids 1100, 1117, 1133, 0042 and 1.5.
    EXPECT_EQ(ids({Value::text(""), Value::date(60005)}), (V{"1.5", "42", "1133", "1117", "1100"}));
    EXPECT_EQ(ids({Value::text(""), Value::text(""), Value::text(""), Value::text(""), Value::text(""),
                   Value::text("P9")}),
              V{"1005"});

    auto reply = std::get<wire::Rows>(ok(wire::ResultSetExecute{open_suche(), {Value::text("1")}, 0}));
    ASSERT_EQ(reply.rows.size(), 11u);
    // Key 0042 is the eighth entry, so its date is 60007 + 1 = 60008.
    EXPECT_EQ(reply.rows[1], (objects::Row{Value::number("42"), Value::text("B8"), Value::date(60008),
                                           Value::text("EXP"), Value::number("100"), Value::text("M\xfcller GmbH"),
                                           Value::number("12.5")}));
    EXPECT_EQ(reply.rows[10], (objects::Row{Value::number("1005"), Value::text(""), Value::empty(), Value::text(""),
                                            Value::empty(), Value::text(""), Value::number("0")}));
}

// Ids at the edges of what the headers' keys are read as numbers for: 18 digits and 19, a
// fraction and a negative number among the whole ones, each header listed once.
TEST_F(SucheTest, IdsOfEighteenAndNineteenDigitsAndFractionsAmongTheRuns) {
    const std::vector<std::string> index = {"999999999999999990", "999999999999999999", "1000000000000000000",
                                            "1000", "1000.5", "1001", "-1001", "1002"};
    m_->locals().set("FIL", "7");
    for (std::size_t i = 0; i < index.size(); ++i) {
        // Dates rise with the position in the list, so rows must come back in exactly the reverse
        // of the index order.
        set_global("MALVK", {index[i]}, "1`7`B" + std::to_string(i) + "`" + std::to_string(60001 + i) + "`EXP");
        set_global("MALVI", {"BNR", "1", "7", std::to_string(i + 1)}, index[i]);
    }
    // 1001.5 lies between listed ids but no index entry names it, so it must not appear.
    set_global("MALVK", {"1001.5"}, "1`7`X`60100`EXP");  // in a run's range, named by no index entry
    auto reply = std::get<wire::Rows>(ok(wire::ResultSetExecute{open_suche(), {Value::text("1")}, 0}));
    std::vector<std::string> ids, numbers;
    for (const auto& row : reply.rows) {
        ids.push_back(row.at(0).bytes);
        numbers.push_back(row.at(1).bytes);
    }
    EXPECT_EQ(ids, (std::vector<std::string>(index.rbegin(), index.rend())));
    EXPECT_EQ(numbers, (std::vector<std::string>{"B7", "B6", "B5", "B4", "B3", "B2", "B1", "B0"}));
}

// Headers of every shape the list splits: pieces of 0 to 12 bytes, so that the separators fall
// at every place of the bytes read together, nodes that end before the last piece the list
// reads, end in a separator or run on past it. Each row holds what $PIECE reads of its header,
// and the rows come newest first by date, then number, then index order: over dates years
// apart and odd ones, and over a few weeks' dates with many documents alike in date and number.
TEST_F(SucheTest, EachRowHoldsThePiecesOfItsHeaderWhereverTheSeparatorsFall) {
    std::uint32_t seed = 12345;
    // A fixed linear congruential generator with seed 12345 makes the 400 headers the same in
    // every run.
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const auto text = [&](std::size_t size) {
        std::string t;
        // The alphabet contains no backtick, so a generated piece never adds separators of its
        // own.
        for (std::size_t i = 0; i < size; ++i) t += "AbZ 9x|\xe4"[next(8)];
        return t;
    };
    // Reads the leading number of a piece as mumps does. The order below sorts on these whole
    // values, including odd dates such as "60012.7" and "x1".
    const auto whole = [](const std::string& s) { return mumps::Number::parse(s).to_int(); };
    const char* const suppliers[] = {"", "100", "200", "300"};
    const std::map<std::string, std::string> names = {{"100", "M\xfcller GmbH"}, {"200", "Schr\xf6" "der & S\xf6" "hne"}};
    // First pass: dates spread over 900 days plus odd date texts. Second pass: 40 days and small
    // numbers, so many headers tie on date and number and the index order decides.
    for (const bool close : {false, true}) {
        const std::string fil = close ? "8" : "7";
        m_->locals().set("FIL", fil);
        std::map<std::string, objects::Row> want;
        struct Sorted {
            std::int64_t date, number;
            int entry;
            std::string id;
        };
        std::vector<Sorted> order;
        // All 400 headers are written in one transaction, which is committed before the query so
        // that the list sees them.
        store::Transaction t(m_->store(), true);
        for (int i = 1; i <= 400; ++i) {
            std::vector<std::string> pieces(16 + next(3));
            for (std::string& p : pieces) p = text(next(13));
            pieces[0] = "1";
            pieces[1] = fil;
            // On close dates the number is a small integer half the time. Otherwise it stays
            // random text, which reads as whole value 0 or as its leading digits.
            if (close) pieces[2] = next(2) ? std::to_string(next(4)) : pieces[2];
            const char* const odd_dates[] = {"", "60012.7", "-5", "060003", "x1", "7e"};
            pieces[3] = close     ? std::to_string(60000 + next(40))
                        : next(3) ? std::to_string(60000 + next(900))
                                  : odd_dates[next(6)];
            pieces[6] = suppliers[next(4)];
            // The value in piece 16 is left empty a quarter of the time, and the row then shows 0.
            pieces[15] = next(4) ? std::to_string(next(100000)) + (next(2) ? "." + std::to_string(1 + next(9)) : "") : "";
            // Some nodes stop early: their last pieces are empty, as $PIECE reads them.
            pieces.resize(std::max<std::size_t>(next(3) ? pieces.size() : 3 + next(14), 7));
            std::string node;
            for (std::size_t k = 0; k < pieces.size(); ++k) node += (k ? "`" : "") + pieces[k];
            // One node in six ends with a separator, which adds an empty final piece.
            if (next(6) == 0) node += "`";
            const std::string id = std::to_string((close ? 9000 : 5000) + i);
            m_->store().set("MALVK", {id}, node);
            m_->store().set("MALVI", {"BNR", "1", fil, std::to_string(i)}, id);
            // The expected row comes from $PIECE with 1-based piece numbers, so piece(3) is the
            // number and piece(7) is the supplier.
            const auto piece = [&](int n) { return mumps::detail::piece(node, "`", n, n); };
            const std::string wert = piece(16);
            const auto name = names.find(piece(7));
            want[id] = {Value::number(id),
                        Value::text(piece(3)),
                        piece(4).empty() ? Value::empty() : Value::date(static_cast<std::int32_t>(whole(piece(4)))),
                        Value::text(piece(5)),
                        piece(7).empty() ? Value::empty() : Value::number(piece(7)),
                        Value::text(name == names.end() ? "" : name->second),
                        Value::number(wert.empty() ? "0" : wert)};
            order.push_back({whole(piece(4)), whole(piece(3)), i, id});
        }
        t.commit();
        std::sort(order.begin(), order.end(), [](const Sorted& a, const Sorted& b) {
            // Newest date first, then higher number, then lower index entry. For example, date
            // 60010 with number 3 sorts before date 60010 with number 2, and ties keep entry
            // order.
            return std::tie(b.date, b.number, a.entry) < std::tie(a.date, a.number, b.entry);
        });
        // The limit of 1000 exceeds the 400 rows, so the list arrives in one reply.
        auto reply = std::get<wire::Rows>(ok(wire::ResultSetExecute{open_suche(), {Value::text("1")}, 1000}));
        ASSERT_EQ(reply.rows.size(), want.size());
        for (std::size_t i = 0; i < reply.rows.size(); ++i) {
            const objects::Row& row = reply.rows[i];
            EXPECT_EQ(row.at(0).bytes, order[i].id) << "row " << i << (close ? " of close dates" : "");
            EXPECT_EQ(row, want.at(row.at(0).bytes)) << row.at(0).bytes;
        }
    }
}

class HeaderSaveTest : public MalvorinKopfTest {
protected:
    HeaderSaveTest() {
        // The header is saved first, giving id 1 with position 1, and is then opened as an object
        // for the position edits.
        id_ = speich(Header{})[0];
        add_position(id_, "1", "4711", "", "eins");
        kopf_ = open_id("MALVORIN.Kopf", id_).handle;
    }

    // A new position inserted into the open header, not yet saved.
    wire::Handle insert_position(const std::string& number) {
        const wire::Handle pos = new_object("MALVORIN.Pos").handle;
        // The position's number and description are set on the new object before it is linked, so
        // the header save stores it under that number.
        ok(wire::PropertySet{{{pos, {{"pos", Value::number(number)}, {"Bez1", Value::text("neu")}}}}});
        // The position stays in the object graph until the header is saved, and nothing reaches
        // MALVP before then.
        ok(wire::RelationshipInsert{kopf_, "pos", pos});
        return pos;
    }

    std::string id_;
    wire::Handle kopf_ = 0;
};

TEST_F(HeaderSaveTest, StoresANewPositionUnderItsNumber) {
    insert_position("2");
    // Saving the header writes the inserted position 2 as well, so posanz then counts two.
    save(kopf_, {{kopf_, {{"Poscnt", Value::number("2")}, {"STATUS", Value::number("1")}}}});
    EXPECT_EQ(global("MALVP", {id_, "2", "BEZ1"}), "neu");
    EXPECT_EQ(kopf_call("posanz", {{Value::text(id_), true}}).answer, Value::number("2"));
}

TEST_F(HeaderSaveTest, RefusesAPositionNumberStoredSinceTheInsert) {
    insert_position("2");
    // Position 2 is written directly after the insert, so the save would overwrite it. It is
    // refused instead, and the stored description stays.
    add_position(id_, "2", "4712", "", "von der anderen Kasse");
    EXPECT_EQ(error_of(wire::Save{kopf_, {}}), wire::error::bad_arguments);
    EXPECT_EQ(global("MALVP", {id_, "2", "BEZ1"}), "von der anderen Kasse");
}

TEST_F(HeaderSaveTest, KeepsPoscntAndLetsOthersThanExpertsSetOnlyThePositionSaveStatus) {
    // Status 4 is in piece 14, and piece 15 holds 7.
    set_global("MALVK", {id_}, "1`1`1`58074`MEIER`66904`100`100`99999`P`G`A`1`4`7`0");
    bind("HELFER", "6");
    // The header is reopened under the new session so that the save runs with the group-6 user.
    kopf_ = open_id("MALVORIN.Kopf", id_).handle;
    save(kopf_, {{kopf_, {{"Poscnt", Value::number("3")}, {"STATUS", Value::number("3")}}}});
    // Status 3 is taken, while piece 15 keeps 7 although Poscnt 3 was sent.
    EXPECT_EQ(global("MALVK", {id_}), "1`1`1`58074`MEIER`66904`100`100`99999`P`G`A`1`3`7`0");
    // A non-expert setting status 5 gets the protect error, and changing the document number
    // alongside status 3 is refused as bad arguments.
    EXPECT_EQ(error_of(wire::Save{kopf_, {{kopf_, {{"STATUS", Value::number("5")}}}}}),
              m_error(mumps::ErrorCode::Protect));
    EXPECT_EQ(error_of(wire::Save{kopf_, {{kopf_, {{"STATUS", Value::number("3")}, {"Belnr", Value::text("9")}}}}}),
              wire::error::bad_arguments);
}

// A booked position (status 3 on) takes a program's save of its behaviour flags only; a settled
// document (5) takes no new position and keeps its status. Administrator sessions stay free.
TEST_F(HeaderSaveTest, ABookedPositionTakesOnlyItsFlagsAndASettledDocumentNoNewPosition) {
    bind("HELFER", "6");
    // Position status 4 is in the first piece, so this position counts as booked.
    const std::string gebucht = "4`1``4711```1`1`1`1`1`ST`ST`ST`ST`2`2`2`2`0`0`000000`8.4`A";
    set_global("MALVP", {id_, "1"}, gebucht);
    wire::Handle pos = open_id("MALVORIN.Pos", id_ + "||1").handle;
    const struct {
        const char* property;
        Value value;
    } refused[] = {
        {"STATUS", Value::number("1")}, {"MEVKE", Value::number("99")}, {"ANR", Value::text("900003")},
        {"Bez1", Value::text("anders")}, {"STATUS", Value::number("5")},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(error_of(wire::Save{pos, {{pos, {{r.property, r.value}}}}}), wire::error::bad_arguments)
            << r.property;
        EXPECT_EQ(global("MALVP", {id_, "1"}), gebucht) << r.property;
        // The object is closed and reopened after each refusal, so every case starts from the
        // stored node rather than from the rejected values.
        ok(wire::Close{pos});  // the refused writes go with the object
        pos = open_id("MALVORIN.Pos", id_ + "||1").handle;
    }
    // The same quantity written again is no change.
    save(pos, {{pos, {{"verhalten", Value::text("100001")}, {"MEVKE", Value::number("2")}}}});
    EXPECT_EQ(malvorin::split(global("MALVP", {id_, "1"}), '`').at(21), "100001");

    // Settled: no new position, with the header's status or without it.
    set_global("MALVK", {id_}, "1`1`1`58074`MEIER`66904`100`100`99999`P`G`A`1`5`1`0");
    kopf_ = open_id("MALVORIN.Kopf", id_).handle;
    insert_position("2");
    // With a position inserted, saving Poscnt or STATUS is refused alike. Position 2 is not
    // stored, and the header keeps status 5.
    EXPECT_EQ(error_of(wire::Save{kopf_, {{kopf_, {{"Poscnt", Value::number("2")}}}}}), wire::error::bad_arguments);
    EXPECT_EQ(error_of(wire::Save{kopf_, {{kopf_, {{"STATUS", Value::number("3")}}}}}), wire::error::bad_arguments);
    EXPECT_EQ(global("MALVP", {id_, "2"}), "<none>");
    EXPECT_EQ(malvorin::split(global("MALVK", {id_}), '`').at(13), "5");
}

}  // namespace
}  // namespace orbisk::classes
