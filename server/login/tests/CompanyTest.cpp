// The login's company bounds what a program session reaches, the delete rules, and a binding
// that follows its user: over TCP against the test server's demo data (two companies).

#include "Program.h"

#include "server/login/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orbisk::login {
namespace {

using namespace std::chrono_literals;

// Runs program sessions of company 1 over TCP against the clocked test server and checks three
// things. Company 2's headers, positions, sub-documents, parameters and personnel behave as if
// absent; each role may delete only certain records; and a binding follows changes to its user and
// the age of its token. outcome() turns a CallError into E followed by its number, so each case
// compares one string per role. The fixture's helpers read the demo data through server.xecute, an
// ungated path used both to find test objects and to snapshot company 2's state before and after.
constexpr int no_object = wire::error::no_object;
constexpr int bad_arguments = wire::error::bad_arguments;

// "E<number>" for an error, else the answer.
std::string outcome(const std::function<std::string()>& step) {
    // Only CallError is caught; any other exception still fails the test.
    try {
        return step();
    } catch (const CallError& e) {
        return "E" + std::to_string(e.number());
    }
}

std::string error(int number) { return "E" + std::to_string(number); }

class CompanyTest : public ClockedServerTest {
protected:

    // A header of the company that has positions.
    std::string header_with_positions(const std::string& company) {
        // Walks ^MALVK ids from the highest down; the xecute line sets P0 to the header's first
        // piece, a slash, and 1 when it has positions, so a match on company/1 picks the first
        // header of that company that has any.
        std::string id = server.xecute(R"(S P0=$O(^MALVK(""),-1))");
        for (; !id.empty(); id = server.xecute("S P0=$O(^MALVK(" + id + "),-1)"))
            if (server.xecute("S P0=$P(^MALVK(" + id + "),\"`\",1)_\"/\"_($D(^MALVP(" + id + "))>0)") ==
                company + "/1")
                return id;
        // Returning 0 after ADD_FAILURE lets the test go on and report its other mismatches.
        ADD_FAILURE() << "no header of company " << company;
        return "0";
    }
    std::string first_position(const std::string& header) {
        // The lowest position number under the header, in collating order.
        return server.xecute("S P0=$O(^MALVP(" + header + ",\"\"))");
    }
    std::string field(const std::string& header, int n) {
        // Piece n of the backquote-separated header record; the tests read pieces 2, 3 and 7 to
        // use as call arguments.
        return server.xecute("S P0=$P(^MALVK(" + header + "),\"`\"," + std::to_string(n) + ")");
    }
    // Everything of company 2 that the cases below might change.
    std::string company_2_state(const std::string& header) {
        // Joins with # the header record, its last position, the parameter record, whether
        // sub-document 9 and personnel LAG exist, the highest header id and a ^MALVI node of
        // company 2, so a change to any of them alters the string.
        return server.xecute("S P0=$G(^MALVK(" + header + "))_\"#\"_$O(^MALVP(" + header + ",\"\"),-1)_\"#\"_$G(^MALVPARA(2))_\"#\"_$D(^MALVB(" +
                             header + ",9))_\"#\"_$D(^PERS(2,\"E\",\"LAG\"))_\"#\"_$O(^MALVK(\"\"),-1)_\"#\"_$G(^MALVI(\"NR\",2,0))");
    }
};

Value text(const std::string& s) { return Value::text(s); }

std::size_t rows(Program& p, const std::string& class_name, const std::string& query, std::vector<Value> args) {
    // Only the row count of the result is kept.
    return p.query(class_name, query, std::move(args)).size();
}

// A non-expert and an expert of company 1 against company 2's objects: everything of another
// company behaves as if it did not exist, and nothing of it changes.
TEST_F(CompanyTest, AnotherCompanysObjectsDoNotExistForALogin) {
    const std::string h1 = header_with_positions("1"), h2 = header_with_positions("2");
    // A position id joins the header id and the position number with ||.
    const std::string p2 = h2 + "||" + first_position(h2);
    const std::string supplier_2 = field(h2, 7), number_2 = field(h2, 3);
    // Sub-document 9 is created so the open and delete cases have one to reach.
    server.xecute("S ^MALVB(" + h2 + ",9)=\"4`L`9\"");
    // The snapshot is taken after that setup, so only changes made by the program sessions count.
    const std::string before = company_2_state(h2);
    // If an unbound session got no_object here, the header would be missing and every case below
    // would pass without proving the company bound.
    ASSERT_NE(Program(server).error_of(wire::OpenId{"MALVORIN.Kopf", h2}), no_object);  // unbound: <PROTECT>

    struct Case {
        const char* what;
        std::function<std::string(Program&)> run;
        std::string clerk, expert;
    };
    // Each factory returns a closure over copies of its arguments, so one case can run against the
    // clerk and again against the expert.
    auto open = [](const char* class_name, std::string id) {
        return [=](Program& p) { return outcome([&] { return p.open(class_name, id).id; }); };
    };
    auto method = [](const char* name, std::vector<Value> args) {
        return [=](Program& p) { return outcome([&] { return p.class_call("MALVORIN.Kopf", name, args).answer.bytes; }); };
    };
    auto remove = [](const char* class_name, std::string id) {
        return [=](Program& p) {
            return outcome([&] { return std::get<wire::ValueReply>(p.call(wire::DeleteId{class_name, id})).value.bytes; });
        };
    };
    auto count = [](const char* class_name, const char* query, std::vector<Value> args) {
        return [=](Program& p) { return std::to_string(rows(p, class_name, query, args)); };
    };
    // New objects of company 2, saved: a parameter record, and a header with a position inserted.
    auto new_para = [](Program& p) {
        return outcome([&] {
            // New answers with the handle as an integer; Save then sends the new object's
            // properties under that handle, Firma among them as 2.
            const auto h = std::get<wire::CallReply>(p.call(wire::New{"MALVORIN.Para", {}})).answer.integer;
            p.call(wire::Save{static_cast<wire::Handle>(h), {{static_cast<wire::Handle>(h),
                                                                 {{"Firma", Value::number("2")}, {"BerCodeExpert", text("1")},
                                                                  {"BerCodeLS", text("1")}, {"BerCodeB", text("1")}}}}});
            return std::string("saved");
        });
    };
    auto new_header_with_position = [](Program& p) {
        return outcome([&] {
            const auto k = static_cast<wire::Handle>(
                std::get<wire::CallReply>(p.call(wire::New{"MALVORIN.Kopf", {}})).answer.integer);
            const auto pos = static_cast<wire::Handle>(
                std::get<wire::CallReply>(p.call(wire::New{"MALVORIN.Pos", {}})).answer.integer);
            // The header gets company 2 and the position is linked through pos before one Save of
            // the header, which both roles get refused with bad_arguments.
            p.call(wire::PropertySet{{{k, {{"Firma", Value::number("2")}, {"Fil", Value::number("0")}}}}});
            p.call(wire::RelationshipInsert{k, "pos", pos});
            p.call(wire::Save{k, {}});
            return std::string("saved");
        });
    };
    const std::string protect_e = error(protect), none = error(no_object);
    // Each case gives what the clerk and then the expert gets; lookups that find nothing answer 0
    // or an empty string, and a delete the role forbids answers protect before the company is
    // considered, as with Kopfloesch, protect for a clerk but 0 for an expert.
    const Case cases[] = {
        {"open the header", open("MALVORIN.Kopf", h2), none, none},
        {"open a position", open("MALVORIN.Pos", p2), none, none},
        {"open a sub-document", open("MALVORIN.Beleg", h2 + "||9"), none, none},
        {"open the parameters", open("MALVORIN.Para", "2"), none, none},
        {"open a login record", open("QX.ParPersEdv", "2||ADM"), none, none},
        {"open a department", open("QX.ParPersAbt", "2||1"), none, none},
        {"KopfLoad", method("KopfLoad", {text(h2)}), none, none},
        {"posanz", method("posanz", {text(h2)}), "0", "0"},
        {"GetId", method("GetId", {text("2"), text(field(h2, 2)), text(number_2)}), "", ""},
        {"lname", method("lname", {text("2"), text(supplier_2)}), "", ""},
        {"KopfSpeich into the header",
         method("KopfSpeich", {text("1"), text("0"), text(h2), text(number_2), Value::date(60000), text("1"), text("X"),
                               text(""), text(supplier_2), text(""), text(""), text(""), text(""), text(""), text("")}),
         none, none},
        {"KopfSpeich of a new header",
         method("KopfSpeich", {text("2"), text("0"), text(""), text("NEU"), Value::date(60000), text("1"), text("X"),
                               text(""), text(""), text(""), text(""), text(""), text(""), text(""), text("")}),
         error(bad_arguments), error(bad_arguments)},
        {"Kopfloesch", method("Kopfloesch", {text(h2)}), protect_e, "0"},
        {"a new parameter record", new_para, protect_e, none},
        // Headers are made by KopfSpeich only: nothing is stored.
        {"a new header with a position", new_header_with_position, error(bad_arguments), error(bad_arguments)},
        {"delete a position", remove("MALVORIN.Pos", p2), "0", "0"},
        {"delete the header", remove("MALVORIN.Kopf", h2), protect_e, "0"},
        {"delete the parameters", remove("MALVORIN.Para", "2"), protect_e, "0"},
        {"delete a sub-document", remove("MALVORIN.Beleg", h2 + "||9"), protect_e, protect_e},
        {"delete a login record", remove("QX.ParPersEdv", "2||LAG"), protect_e, protect_e},
        {"query Suche", count("MALVORIN.Kopf", "Suche", {text("2")}), "0", "0"},
        {"query ListeEinheiten", count("MALVORIN.Pos", "ListeEinheiten", {text("2")}), "0", "0"},
        {"query Art", count("MALVORIN.Art", "Art", {text("2"), text("0")}), "0", "0"},
        {"query KkrSuche", count("QX.Windows", "KkrSuche", {text("2"), text("L"), text(""), text("")}), "0", "0"},
        {"query Gruppen", count("QX.ParKundenGruppen", "Gruppen", {text("2"), text(""), text("")}), "0", "0"},
    };
    for (const char* password : {clerk_password, expert_password}) {
        // This compares pointers, not text; it holds because the list holds the very constants it
        // is compared with.
        const bool expert = password == expert_password;
        Program p(server);
        ASSERT_FALSE(p.login("1", password).empty());
        for (const Case& c : cases) EXPECT_EQ(c.run(p), expert ? c.expert : c.clerk) << c.what << (expert ? " (expert)" : "");
        // The same requests reach the own company.
        EXPECT_EQ(p.open("MALVORIN.Kopf", h1).id, h1);
        EXPECT_NE(p.class_call("MALVORIN.Kopf", "lname", {text("1"), text(field(h1, 7))}).answer.bytes, "");
        EXPECT_GT(rows(p, "MALVORIN.Pos", "ListeEinheiten", {text("1")}), 0u);
        EXPECT_GT(rows(p, "QX.Windows", "KkrSuche", {text("1"), text("L"), text(""), text("")}), 0u);
    }
    // Company 2's state is unchanged after both roles ran every case, which also catches writes
    // that answered without an error.
    EXPECT_EQ(company_2_state(h2), before);
    // What an administrator reaches is not bounded.
    EXPECT_NE(server.xecute("S P0=$G(^MALVK(" + h2 + "))"), "");
    // The administrator's connection opens company 2's header directly.
    EXPECT_EQ(std::get<wire::ObjectReply>(server.admin().call(wire::OpenId{"MALVORIN.Kopf", h2})).object.id, h2);
}

// The one program line that names its company in a literal (the others read FIRMA, which a
// logged-in session cannot change).
TEST_F(CompanyTest, AProgramLineNamesOnlyTheLoginsCompany) {
    Program p(server);
    ASSERT_FALSE(p.login("1", clerk_password).empty());
    auto prices = [](const char* company) {
        // The company is the first argument, written as a literal; 01 is accepted as company 1, as
        // only the value is compared.
        return wire::Xecute{std::string("S P0=$$VKPR^QXUSLVA(") + company + ",4711,\"4000000000001\") W:$F($ZV,\"MSM\") P0"};
    };
    EXPECT_EQ(p.error_of(prices("2")), protect);
    EXPECT_NE(p.error_of(prices("1")), protect);
    EXPECT_NE(p.error_of(prices("01")), protect);
}

TEST_F(CompanyTest, WhoMayDeleteWhat) {
    const std::string h = header_with_positions("1");
    const std::string pos = first_position(h), id = h + "||" + pos;
    auto set_status = [&](const std::string& node, const std::string& status) {
        // Status is piece 14 of a header record and piece 1 of a position record; the node name
        // picks which one is set.
        server.xecute("S $P(" + node + ",\"`\"," + (node.starts_with("^MALVK") ? "14" : "1") + ")=" + status);
    };
    server.xecute("S ^MALVB(" + h + ",9)=\"2`K`9\"");
    Program clerk(server), expert(server);
    ASSERT_FALSE(clerk.login("1", clerk_password).empty());
    ASSERT_FALSE(expert.login("1", expert_password).empty());
    auto remove = [](Program& p, const char* class_name, const std::string& id) {
        return outcome([&] { return std::get<wire::ValueReply>(p.call(wire::DeleteId{class_name, id})).value.bytes; });
    };
    const std::string protect_e = error(protect);

    // Sub-documents: only the server makes and removes them.
    EXPECT_EQ(remove(expert, "MALVORIN.Beleg", h + "||9"), protect_e);
    EXPECT_EQ(remove(clerk, "MALVORIN.Beleg", h + "||9"), protect_e);
    // A header with positions: experts only, and not while it has any.
    EXPECT_EQ(remove(clerk, "MALVORIN.Kopf", h), protect_e);
    // The expert passes the role check but gets bad_arguments because the header still has
    // positions.
    EXPECT_EQ(remove(expert, "MALVORIN.Kopf", h), error(bad_arguments));

    // Positions: not at status 3 and above, nor in a settled document.
    struct Case {
        const char* position_status;
        const char* document_status;
        std::string answer;
    };
    // Only the last case, position status 2 in a document at status 4, deletes and answers 1; it
    // must stay last, since the position is gone afterward.
    const Case cases[] = {
        {"3", "1", error(bad_arguments)},
        {"4", "4", error(bad_arguments)},
        {"1", "5", error(bad_arguments)},
        {"2", "4", "1"},
    };
    for (const Case& c : cases) {
        set_status("^MALVP(" + h + "," + pos + ")", c.position_status);
        set_status("^MALVK(" + h + ")", c.document_status);
        EXPECT_EQ(remove(clerk, "MALVORIN.Pos", id), c.answer) << c.position_status << " " << c.document_status;
    }
    EXPECT_EQ(server.xecute("S P0=$D(^MALVP(" + h + "," + pos + "))"), "0");
    EXPECT_EQ(remove(clerk, "MALVORIN.Pos", id), "0");  // gone: unknown ids answer 0
    EXPECT_EQ(remove(clerk, "MALVORIN.Pos", h + "||999"), "0");

    // Parameters: an expert of the company.
    EXPECT_EQ(remove(clerk, "MALVORIN.Para", "1"), protect_e);
    EXPECT_EQ(server.xecute("S P0=$D(^MALVPARA(1))"), "1");
    // An id with no parameter record answers 0; 1 means a record was deleted.
    EXPECT_EQ(remove(expert, "MALVORIN.Para", "77"), "0");
    EXPECT_EQ(remove(expert, "MALVORIN.Para", "1"), "1");
}

// The binding follows its user: read again at every request, ended when the user is made
// inactive (by any write); every call uses the token.
TEST_F(CompanyTest, ABindingFollowsItsUserAndToken) {
    Program p(server);
    ASSERT_FALSE(p.login("1", clerk_password).empty());
    // The clerk's group is below the expert level, so saving a server list entry is refused.
    EXPECT_EQ(p.save_server_entry(), protect);
    server.xecute(R"(S $P(^PERS(1,"E","SAB"),"`",5)=7)");  // now an expert's group
    // The same session, with no new login, now saves: the group is read again at each request.
    EXPECT_EQ(p.save_server_entry(), 0);

    EXPECT_TRUE(p.bound());
    // Piece 6 set to N inactivates the user; the very next request finds the session unbound, and
    // then its requests get protect.
    server.xecute(R"(S $P(^PERS(1,"E","SAB"),"`",6)="N")");
    EXPECT_FALSE(p.bound());
    EXPECT_EQ(p.error_of(wire::OpenId{"MALVORIN.Para", "1"}), protect);

    // A session in use keeps its token alive; an unused one expires, and its session is unbound.
    Program q(server);
    const std::string token = q.login("1", expert_password);
    // Each 6-hour step is a request that renews the token, so 24 hours pass with no 12-hour gap
    // between uses.
    for (int hour = 0; hour < 24; hour += 6) {
        clock.advance(6h);
        EXPECT_TRUE(q.bound()) << hour;
    }
    Program again(server);
    again.connect_lines("1", "EXP", token);
    EXPECT_TRUE(again.bound());
    // Twelve hours and a minute with no use expire the token for q as well, and a new connection
    // can no longer bind with it.
    clock.advance(12h + 1min);
    EXPECT_FALSE(q.bound());
    Program late(server);
    late.connect_lines("1", "EXP", token);
    EXPECT_FALSE(late.bound());
}

}  // namespace
}  // namespace orbisk::login
