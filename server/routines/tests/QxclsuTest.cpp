// QXCLSU and %UML in an M session over a fresh namespace: the group lists, the paged article
// search with its filters, and the cursor that a reconnect of the same user finds again.

#include "server/login/Binding.h"
#include "server/login/Personnel.h"
#include "number/Errors.h"
#include "server/mumps/Interpreter.h"
#include "server/mumps/Session.h"
#include "server/routines/Registry.h"
#include "server/routines/SearchIndex.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

namespace orbisk::routines {
namespace {

// Lines of a page answer are separated by byte 255, which is also the byte numbers() splits on.
const std::string FF = "\xff";

// Defaults for the fields a test leaves out; a Case gives only anr, key and description when it
// needs nothing else.
struct Article {
    const char* anr;
    const char* key;
    const char* description;  // 7-bit
    const char* main_group = "1";
    const char* sub_group = "1";
    const char* supplier = "70001";
    const char* department = "2";
    const char* active = "J";
    const char* listing = "J";
};

class QxclsuTest : public ::testing::Test {
protected:
    QxclsuTest() {
        // The process id and a counter give every test its own database file, so no test sees
        // another's data.
        static int count = 0;
        file_ = std::filesystem::path(::testing::TempDir()) /
                ("qxclsu-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".db");
        store_ = store::Connection::open(file_);
        register_routines(routines_);
        services_.lookup_delay = std::chrono::milliseconds(0);
        services_.server_key = std::string(64, 'a');
        m_ = new_session();
    }
    // Session and connection are released before the files are removed, together with the
    // write-ahead log and shared-memory files next to the database.
    ~QxclsuTest() override {
        m_.reset();
        store_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file_.string() + suffix);
    }

    // Sets a session up as a client would: login attached, the FIRMA, FIL and PERSONAL locals set,
    // then ^%XTT run.
    std::unique_ptr<mumps::Session> new_session() {
        auto s = std::make_unique<mumps::Session>(*store_, routines_);
        login::attach(*s, services_, true);
        mumps::execute(R"(S FIRMA=1,FIL=0,PERSONAL="MEIER")", *s);
        mumps::execute("D ^%XTT", *s);
        return s;
    }

    // P0 is killed first, so a routine that answers nothing reads as "" and not as the previous
    // answer.
    std::string run(const std::string& line, mumps::Session* session = nullptr) {
        mumps::Session& s = session ? *session : *m_;
        s.locals().kill("P0");
        mumps::execute(line, s);
        return s.locals().get("P0").value_or("");
    }

    // Writes both article records in the layout that index_article reads (search key in field 2 of
    // part 1, listing in field 19, department in field 9 of part 2), then refiles the article as a
    // server routine would.
    void add(const Article& a, const std::string& firma = "1") {
        store_->set("AA", {firma, a.anr, "1"},
                    std::string("kurz`") + a.key + "`" + a.main_group + "`" + a.sub_group + "`N`" + a.active +
                        "`" + a.description + "````````````" + a.listing);
        store_->set("AA", {firma, a.anr, "2"}, std::string(a.supplier) + "`1`2`3`4`5``" + "`" + a.department + "`1");
        search::index_article(*store_, firma, a.anr);
    }
    // n articles "SCHRAUBE <i>" with numbers 1001.. and description "Schraube <i>".
    void add_screws(int n) {
        // With at most nine screws, byte order of the keys "SCHRAUBE 1".."SCHRAUBE 9" matches
        // number order 1001..1009. From ten on, "SCHRAUBE 10" would sort before "SCHRAUBE 2".
        for (int i = 1; i <= n; ++i) {
            std::string nr = std::to_string(1000 + i), text = "Schraube " + std::to_string(i);
            std::string key = "SCHRAUBE " + std::to_string(i);
            add({nr.c_str(), key.c_str(), text.c_str()});
        }
    }

    std::filesystem::path file_;
    std::unique_ptr<store::Connection> store_;
    mumps::RoutineRegistry routines_;
    login::LoginServices services_;
    std::unique_ptr<mumps::Session> m_;
};

// The article numbers of a page, in order.
std::vector<std::string> numbers(const std::string& page) {
    // An empty page gives no numbers, because the loop never runs. Each line gives the text before
    // its first grave accent.
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < page.size()) {
        std::size_t end = page.find('\xff', from);
        if (end == std::string::npos) end = page.size();
        std::string line = page.substr(from, end - from);
        out.push_back(line.substr(0, line.find('`')));
        from = end + 1;
    }
    return out;
}

// Each argument becomes an M string literal with its quotes doubled. For example, ZOLL 3" is sent
// as "ZOLL 3""", so the search text arrives unchanged.
std::string getarf(const std::string& text, const std::string& hg = "", const std::string& ug = "",
                   const std::string& lnr = "", const std::string& abt = "", const std::string& aktiv = "",
                   const std::string& gel = "") {
    auto lit = [](const std::string& v) {
        std::string out = "\"";
        for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    return "D GETARF^QXCLSU(" + lit(text) + "," + lit(hg) + "," + lit(ug) + "," + lit(lnr) + "," + lit(abt) +
           "," + lit(aktiv) + "," + lit(gel) + ")";
}

// A page holds at most 4 hits, and the first page with fewer ends the search. With 4 hits the
// pages are 4 and then 0; with 7 they are 4 and then 3. "MUTTER 1" lies outside the prefix and
// must never appear.
TEST_F(QxclsuTest, PagesEndAtTheFirstShortPage) {
    struct Case {
        int hits;
        std::vector<std::size_t> pages;  // hits per page until the first page of fewer than 4
    };
    for (const Case& c : {Case{0, {0}}, Case{4, {4, 0}}, Case{7, {4, 3}}, Case{8, {4, 4, 0}}}) {
        SCOPED_TRACE(c.hits);
        // Both the records and the whole index are cleared, so each case starts from an empty
        // namespace.
        store_->kill("AA", {});
        store_->kill(std::string(search::index_global), {});
        add_screws(c.hits);
        add({"999", "MUTTER 1", "Mutter 1"});  // beyond the prefix
        std::vector<std::string> all;
        std::string page = run(getarf("SCHRAUBE"));
        for (std::size_t expected : c.pages) {
            std::vector<std::string> got = numbers(page);
            ASSERT_EQ(got.size(), expected);
            all.insert(all.end(), got.begin(), got.end());
            page = run("D GETARN^QXCLSU");
        }
        EXPECT_EQ(page, "") << "after the end";
        EXPECT_EQ(all.size(), static_cast<std::size_t>(c.hits));
        // Neighbouring numbers must differ, so no hit is repeated across a page boundary.
        for (std::size_t i = 1; i < all.size(); ++i) EXPECT_NE(all[i - 1], all[i]);
    }
}

// Hits come by key, then by number. " DUEBEL 10" comes before " DUEBEL 8" because '1' is below
// '8'. Under the shared key " DUEBEL 8", 5 comes before 12. Each line is number, description in
// window form, department.
TEST_F(QxclsuTest, HitsComeBySearchKeyThenNumberInWindowForm) {
    add({"30", "BOLZEN", "Bolzen"});
    // '}' sorts above 'U', so " D}BEL" is the last key. Under the empty text it falls onto the
    // second page.
    add({"20", "D}BEL", "D}bel gro~"});  // a key that is not in search-key form still sorts by bytes
    add({"12", "DUEBEL 8", "D}bel 8"});
    add({"5", "DUEBEL 8", "D}bel 8 wei~"});
    add({"7", "DUEBEL 10", "D}bel 10"});
    EXPECT_EQ(run(getarf("DUEBEL")), "7`D\xfc" "bel 10`2" + FF + "5`D\xfc" "bel 8 wei\xdf`2" + FF +
                                         "12`D\xfc" "bel 8`2");
    // The empty text matches every key, because every key begins with the blank.
    EXPECT_EQ(numbers(run(getarf(""))), (std::vector<std::string>{"30", "7", "5", "12"}));
    EXPECT_EQ(numbers(run("D GETARN^QXCLSU")), (std::vector<std::string>{"20"}));
}

// The keys are filed as " 1", " 12", " 2", " 120", " 13". The prefix " 12" covers only 512 and
// 5120, and " 1" covers four keys in byte order, never " 2".
TEST_F(QxclsuTest, NumericLookingKeysStayInOnePrefixRange) {
    for (const char* key : {"1", "12", "2", "120", "13"}) {
        std::string nr = std::string("5") + key;
        add({nr.c_str(), key, key});
    }
    EXPECT_EQ(numbers(run(getarf("12"))), (std::vector<std::string>{"512", "5120"}));
    EXPECT_EQ(numbers(run(getarf("1"))), (std::vector<std::string>{"51", "512", "5120", "513"}));
}

// The filters compare whole numbers, so "01" matches main group 1. An empty filter matches
// anything.
TEST_F(QxclsuTest, FiltersAreEqualityAndEmptyMeansAny) {
    add({"1", "A", "a", "1", "1", "70001", "2", "J", "J"});
    add({"2", "A", "a", "1", "2", "70001", "2", "J", "J"});
    add({"3", "A", "a", "2", "1", "70002", "3", "N", "A"});
    add({"4", "A", "a", "2", "1", "70001", "3", "Z", "B"});
    struct Case {
        std::string hg, ug, lnr, abt, aktiv, gel;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"", "", "", "", "", "", {"1", "2", "3", "4"}},
        {"1", "", "", "", "", "", {"1", "2"}},
        {"01", "2", "", "", "", "", {"2"}},  // codes are whole numbers
        {"", "", "70002", "", "", "", {"3"}},
        {"", "", "", "3", "", "", {"3", "4"}},
        {"", "", "", "", "Z", "", {"4"}},
        {"", "", "", "", "", "A", {"3"}},
        {"2", "", "70001", "3", "Z", "B", {"4"}},
        {"9", "", "", "", "", "", {}},  // a main group that has no articles
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hg + "/" + c.ug + "/" + c.lnr + "/" + c.abt + "/" + c.aktiv + "/" + c.gel);
        EXPECT_EQ(numbers(run(getarf("", c.hg, c.ug, c.lnr, c.abt, c.aktiv, c.gel))), c.want);
    }
}

// The quote stays in the prefix, so "ZOLL 3" without it is not a hit.
TEST_F(QxclsuTest, ADoubleQuoteInTheSearchTextIsPartOfTheKey) {
    add({"1", "ZOLL 3\" ROHR", "Rohr 3\""});
    add({"2", "ZOLL 3", "Rohr 3"});
    EXPECT_EQ(run(getarf("ZOLL 3\"")), "1`Rohr 3\"`2");
}

// GETARN continues an earlier GETARF; without one there is no cursor and the answer is empty.
TEST_F(QxclsuTest, GetarnWithoutASearchAnswersNothing) {
    add_screws(3);
    EXPECT_EQ(run("D GETARN^QXCLSU"), "");
}

// Adding article 1 again under "NEU" must move it out of " ALT". Killing part 1 and refiling must
// leave nothing under any key.
TEST_F(QxclsuTest, ChangedRecordsMoveInTheIndex) {
    add({"1", "ALT", "Alt"});
    EXPECT_EQ(numbers(run(getarf("ALT"))), (std::vector<std::string>{"1"}));
    add({"1", "NEU", "Neu"});
    EXPECT_EQ(run(getarf("ALT")), "");
    EXPECT_EQ(numbers(run(getarf("NEU"))), (std::vector<std::string>{"1"}));
    store_->kill("AA", {"1", "1"});
    search::index_article(*store_, "1", "1");
    EXPECT_EQ(run(getarf("")), "");
}

// The cursor belongs to the user bound by the token, not to the session. A new session sees it
// only after bind_with_token.
TEST_F(QxclsuTest, TheCursorFollowsTheUserToANewSession) {
    store_->set(std::string(login::personnel_global), {"1", "E", "MEIER"}, "Meier`1`2`3`5`J");
    add_screws(9);
    const std::string token = login::bind_new(*m_, "1", "MEIER");
    EXPECT_EQ(numbers(run(getarf("SCHRAUBE"))).size(), 4u);

    // The idle close: the session ends, a new one presents the token.
    m_.reset();
    std::unique_ptr<mumps::Session> again = new_session();
    EXPECT_EQ(run("D GETARN^QXCLSU", again.get()), "") << "unbound: no cursor";
    login::bind_with_token(*again, token);
    ASSERT_TRUE(login::is_bound(*again));
    EXPECT_EQ(numbers(run("D GETARN^QXCLSU", again.get())), (std::vector<std::string>{"1005", "1006", "1007", "1008"}));
    EXPECT_EQ(numbers(run("D GETARN^QXCLSU", again.get())), (std::vector<std::string>{"1009"}));
    EXPECT_EQ(run("D GETARN^QXCLSU", again.get()), "");
}

// Main groups are ^PA(firma,20,code), sub-groups are ^PA(firma,21,main,code) and departments are
// ^PA(firma,30,code). Only a department's first field is answered, and company 2's entries never
// appear.
TEST_F(QxclsuTest, GroupAndDepartmentListsInWindowForm) {
    store_->set("PA", {"1", "20", "2"}, "Werkzeuge");
    store_->set("PA", {"1", "20", "10"}, "B}robedarf");
    store_->set("PA", {"1", "21", "10", "1"}, "Schreibger{te");
    store_->set("PA", {"1", "21", "10", "2"}, "Papier");
    store_->set("PA", {"1", "30", "3"}, "Lager`1`3");
    store_->set("PA", {"2", "20", "1"}, "Andere Firma");
    EXPECT_EQ(run("d HGRP^QXCLSU"), "2`Werkzeuge" + FF + "10`B\xfcrobedarf");
    EXPECT_EQ(run("d ABTNR^QXCLSU"), "3`Lager");
    EXPECT_EQ(run("d UGRP^QXCLSU(10)"), "1`Schreibger\xe4te" + FF + "2`Papier");
    // The main group is the same subscript whether it is passed as a number or as a string. An
    // unknown or empty group answers nothing.
    EXPECT_EQ(run(R"(d UGRP^QXCLSU("10"))"), run("d UGRP^QXCLSU(10)"));
    EXPECT_EQ(run("d UGRP^QXCLSU(7)"), "");
    EXPECT_EQ(run(R"(d UGRP^QXCLSU(""))"), "");
}

// Each 7-bit letter comes back as its window letter, while the grave accent and byte 255 pass
// through unchanged. A missing ^B record gives "".
TEST_F(QxclsuTest, AsciansiTurnsTheSevenBitLettersIntoWindowLetters) {
    EXPECT_EQ(run(R"(S P0=$$ASCIANSI^%UML("M}LLER [RGER"))"), "M\xfcLLER \xc4RGER");
    EXPECT_EQ(run(R"(S P0=$$ASCIANSI^%UML("{|}~[\]"_$C(245)_"`"_$C(255)_"x"))"),
              "\xe4\xf6\xfc\xdf\xc4\xd6\xdc\xa7`\xffx");
    store_->set("B", {"1", "L", "70001", "1"}, "SCHROEDER`Schr|der & S|hne{]`Weg 1");
    EXPECT_EQ(run(R"(S P0=$$ASCIANSI^%UML($P($G(^B(FIRMA,"L",70001,1)),%,2)) W:$F($ZV,"MSM") P0)"),
              "Schr\xf6" "der & S\xf6hne\xe4\xdc");
    EXPECT_EQ(run(R"(S P0=$$ASCIANSI^%UML($P($G(^B(FIRMA,"L",70002,1)),%,2)) W:$F($ZV,"MSM") P0)"), "");
}

// A missing or empty FIRMA makes the list routines raise an M error instead of answering.
TEST_F(QxclsuTest, WithoutACompanyTheListsFail) {
    m_->locals().kill("FIRMA");
    EXPECT_THROW(run("d HGRP^QXCLSU"), mumps::MError);
    EXPECT_THROW(run(getarf("A")), mumps::MError);
    m_->locals().set("FIRMA", "");
    EXPECT_THROW(run("d ABTNR^QXCLSU"), mumps::MError);
}

}  // namespace
}  // namespace orbisk::routines
