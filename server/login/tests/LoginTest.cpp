// Logging in at the server: passwords, the binding, tokens after a reconnect, and what a program
// session may do before its user has logged in. Over TCP against the test server and its demo
// personnel (docs/login.md).

#include "Program.h"

#include "server/login/Clock.h"
#include "number/Errors.h"
#include "server/testing/TestServer.h"
#include "wire/Client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace orbisk::login {
namespace {

using namespace std::chrono_literals;

// Exercises the login over TCP against the clocked test server. It checks which user codes and
// passwords bind a session and yield a 32-character token, how UserViaPasswort finds a user by
// password within a company, and the wait a failed lookup costs. It also checks that passwords
// never leave the server and are unique per company, what a program session may send before its
// login, and how a token binds a reconnected session until it expires or its user is inactivated
// or deleted. Program wraps one session, and each test compares its answers, or error numbers of 0
// for success and protect for refusal, with a table of cases.
class LoginTest : public ClockedServerTest {};

TEST_F(LoginTest, AnmeldenBindsOnlyAnActiveUserWithHisPassword) {
    struct Case {
        const char* id;
        const char* password;
        bool logs_in;
    };
    // Company 01 counts as company 1; a bare 1, with no || and user code, binds nothing.
    const Case cases[] = {
        {"1||EXP", expert_password, true},
        {"01||EXP", expert_password, true},
        {"1||EXP", "retouren-exp1", false},
        {"1||EXP", "", false},
        {"1||EXP", clerk_password, false},   // another user's password
        {"1||ALT", inactive_password, false},
        {"1||XYZ", expert_password, false},
        {"2||EXP", expert_password, false},  // the same code in another company
        {"1", expert_password, false},
    };
    for (const Case& c : cases) {
        // A fresh session per case, so a login in one case cannot leave the next one bound.
        Program p(server);
        // With an empty user code, only Anmelden can bind this session.
        p.connect_lines("1", "");
        const std::string token = p.anmelden(c.id, c.password);
        EXPECT_EQ(!token.empty(), c.logs_in) << c.id << " " << c.password;
        EXPECT_EQ(p.bound(), c.logs_in) << c.id << " " << c.password;
        if (c.logs_in) {
            // Every token issued is 32 characters long.
            EXPECT_EQ(token.size(), 32u);
        }
    }
}

TEST_F(LoginTest, UserViaPasswortFindsTheUserOfThatPasswordInTheCompany) {
    Program p(server);
    p.connect_lines("1", "");
    // The lookup is per company: company 2's expert has another password, and an empty password
    // finds nobody.
    EXPECT_EQ(p.user_via_passwort(expert_password, "1"), "EXP");
    EXPECT_EQ(p.user_via_passwort("Selvan-4711", "1"), "4711");
    EXPECT_EQ(p.user_via_passwort("Retouren-Exp2", "2"), "EXP");
    EXPECT_EQ(p.user_via_passwort(expert_password, "2"), "");
    EXPECT_EQ(p.user_via_passwort("falsch", "1"), "");
    EXPECT_EQ(p.user_via_passwort("", "1"), "");
}

// A streamed answer leaves before the delay a failed test waits: a password is tested in one reply.
TEST_F(LoginTest, APasswordTestIsNeverStreamed) {
    Program p(server);
    ASSERT_FALSE(p.login("1", expert_password).empty());
    const auto rs = std::get<wire::HandleReply>(p.call(wire::ResultSetOpen{"QX.ParPersEdv", "UserViaPasswort"})).handle;
    // The streamed form is refused with protect even after a login, while the plain call right
    // after still answers.
    EXPECT_EQ(p.error_of(wire::ResultSetStream{rs, {Value::text(expert_password), Value::text("1"), Value::text("")}, 0}),
              protect);
    EXPECT_EQ(p.user_via_passwort(expert_password, "1"), "EXP");
}

TEST_F(LoginTest, ALookupThatFindsNothingWaitsTheDelay) {
    // A server of its own with a 1-second lookup delay on a fake clock, so the delay shows as a
    // clock step and not a real wait.
    FakeClock slow_clock;
    testing::TestServer::Options o;
    o.clock = &slow_clock;
    o.lookup_delay = 1000ms;
    testing::TestServer slow(o);
    Program p(slow);
    p.connect_lines("1", "");

    auto waited = [&](auto step) {
        const auto before = slow_clock.now();
        step();
        return slow_clock.now() - before;
    };
    // Only lookups that find nothing cost the delay: a right password answers at once, a wrong one
    // moves the clock by exactly 1 s.
    EXPECT_EQ(waited([&] { p.user_via_passwort(expert_password, "1"); }), 0s);
    EXPECT_EQ(waited([&] { p.user_via_passwort("falsch", "1"); }), 1s);
    EXPECT_EQ(waited([&] { p.anmelden("1||EXP", "falsch"); }), 1s);
    EXPECT_EQ(waited([&] { p.anmelden("1||EXP", expert_password); }), 0s);
}

TEST_F(LoginTest, ThePasswordIsNeverReadable) {
    Program p(server);
    ASSERT_FALSE(p.login("1", expert_password).empty());
    const auto record = p.open("QX.ParPersEdv", "1||EXP");
    // The password reads empty both in the opened state and through PropertyGet, while PNAME reads
    // normally.
    EXPECT_EQ(property(record, "passwort"), Value::empty());
    EXPECT_EQ(property(record, "PNAME").bytes, "Bj|rn K|hler");
    EXPECT_EQ(std::get<wire::ValueReply>(p.call(wire::PropertyGet{record.handle, "Passwort"})).value, Value::empty());

    wire::Client& admin = server.admin();
    const auto state = std::get<wire::ObjectReply>(admin.call(wire::OpenId{"QX.ParPersEdv", "1||ADM"})).object;
    EXPECT_EQ(property(state, "passwort"), Value::empty());
    // The contains test answers 1 when ADM's H node holds argon2id, read through the ungated
    // administrator path.
    EXPECT_EQ(server.xecute(R"(S P0=$G(^PERS(1,"E","ADM","H"))["argon2id")"), "1");
}

TEST_F(LoginTest, APasswordIsUniqueWithinItsCompany) {
    wire::Client& admin = server.admin();
    // Opens through the administrator, saves and closes on both paths, so a refused save leaves no
    // handle open; the result says whether the save went through.
    auto set_password = [&](const std::string& id, const std::string& password) {
        const auto h = std::get<wire::ObjectReply>(admin.call(wire::OpenId{"QX.ParPersEdv", id})).object.handle;
        try {
            admin.call(wire::Save{h, {{h, {{"passwort", Value::text(password)}}}}});
            admin.call(wire::Close{h});
            return true;
        } catch (const CallError&) {
            admin.call(wire::Close{h});
            return false;
        }
    };
    // EXP of company 1 already has this password, so SAB may not take it.
    EXPECT_FALSE(set_password("1||SAB", expert_password));
    EXPECT_TRUE(set_password("1||SAB", "Retouren-Exp2"));  // company 2's expert has it
    EXPECT_TRUE(set_password("1||SAB", "Neu-Sab1"));

    Program p(server);
    p.connect_lines("1", "");
    EXPECT_EQ(p.user_via_passwort("Neu-Sab1", "1"), "SAB");
    EXPECT_EQ(p.user_via_passwort(clerk_password, "1"), "");  // the old one is gone
    EXPECT_EQ(p.user_via_passwort("Retouren-Exp2", "1"), "");
    EXPECT_EQ(p.user_via_passwort(expert_password, "1"), "EXP");
    // The old password no longer logs SAB in.
    EXPECT_TRUE(p.anmelden("1||SAB", clerk_password).empty());
    EXPECT_FALSE(p.anmelden("1||SAB", "Neu-Sab1").empty());
}

TEST_F(LoginTest, BeforeTheLoginAProgramSessionMayOnlyLogInAndReadTheServerList) {
    Program p(server);
    const auto login_record = p.open("QX.ParPersEdv", "1||ADM");
    const auto entry = p.open("QX.KassaSW", "0");
    // These handles are taken before the login, so the cases test requests made on them, not only
    // the opens.
    const auto server_list = std::get<wire::HandleReply>(p.call(wire::ResultSetOpen{"QX.KassaSW", "ConnStrg"})).handle;

    struct Case {
        const char* what;
        wire::Message request;
        bool allowed;
    };
    // Allowed are the setup line, ^%XTT with or without a token, one read of ^FA(0) also through
    // QX.Windows.Xecute, opening login records and server list entries, server list properties,
    // ConnStrg unstreamed, ClassObject and Close; everything else is refused.
    const Case cases[] = {
        {"S1", wire::Xecute{setup_line("1", "0", "ADM")}, true},
        {"S2", wire::Xecute{"D ^%XTT"}, true},
        {"S2 with a token", wire::Xecute{R"(D ^%XTT("00112233445566778899aabbccddeeff"))"}, true},
        {"S3", wire::Xecute{R"(S P0=$P(^FA(0),"`",2) W P0)"}, true},
        {"S3 as QX.Windows.Xecute",
         wire::ClassCall{"QX.Windows", "Xecute", {{Value::text(R"(S P0=$P(^FA(0),"`",2) W P0)")}}}, true},
        {"another line", wire::Xecute{"D GETARN^QXCLSU"}, false},
        {"another line as QX.Windows.Xecute", wire::ClassCall{"QX.Windows", "Xecute", {{Value::text("d HGRP^QXCLSU")}}},
         false},
        {"OpenId of a login record", wire::OpenId{"QX.ParPersEdv", "1||EXP"}, true},
        {"OpenId of a server list entry", wire::OpenId{"QX.KassaSW", "1"}, true},
        {"a server list property", wire::PropertyGet{entry.handle, "ip"}, true},
        {"query ConnStrg", wire::ResultSetExecute{server_list, {Value::number("0"), Value::text("")}, 0}, true},
        {"query ConnStrg streamed", wire::ResultSetStream{server_list, {Value::number("0"), Value::text("")}, 0}, false},
        {"class object", wire::ClassObject{"QX.Windows"}, true},
        {"a login record property", wire::PropertyGet{login_record.handle, "BERGRP"}, false},
        {"PNAMELogicalToODBC", wire::LogicalToOdbc{"QX.ParPersEdv", "PNAME", Value::text("M}ller")}, false},
        {"OpenId of a department", wire::OpenId{"QX.ParPersAbt", "1||1"}, false},
        {"OpenId of a master record", wire::OpenId{"QX.PersBasis", "1||101"}, false},
        {"OpenId of the parameters", wire::OpenId{"MALVORIN.Para", "1"}, false},
        {"New", wire::New{"QX.KassaSW", {}}, false},
        {"saving a server list entry", wire::Save{entry.handle, {}}, false},
        {"sys_deleteid", wire::DeleteId{"QX.KassaSW", "2"}, false},
        {"GUI.db.dbGet", wire::ClassCall{"GUI.db", "dbGet", {{Value::text(R"($G(^SELV(FIRMA,"R")))")}}}, false},
        {"another query", wire::ResultSetOpen{"QX.XW", "Liste"}, false},
        {"a method of the login record", wire::InstanceCall{login_record.handle, "PNAMELogicalToODBC", {}, {}}, false},
        {"closing", wire::Close{entry.handle}, true},
    };
    // 0 for an allowed request, protect for any other.
    for (const Case& c : cases) EXPECT_EQ(p.error_of(c.request), c.allowed ? 0 : protect) << c.what;

    // A login record opened before the login shows nothing, nor when a failed login's reply
    // carries it back.
    for (const wire::Property& prop : login_record.properties) EXPECT_EQ(prop.value, Value::empty()) << prop.name;
    // Anmelden with a wrong password carries the record's state back in objects, and that state is
    // checked to be empty too.
    const auto failed = std::get<wire::CallReply>(p.call(wire::InstanceCall{
        login_record.handle, "Anmelden", {{Value::text("1||ADM")}, {Value::text("falsch")}}, {}}));
    ASSERT_EQ(failed.objects.size(), 1u);
    EXPECT_EQ(failed.objects[0].id, "1||ADM");
    for (const wire::Property& prop : failed.objects[0].properties) EXPECT_EQ(prop.value, Value::empty()) << prop.name;
    // A server list entry, unlike a login record, shows its properties before the login.
    EXPECT_EQ(property(entry, "Name").bytes, "Tavelund Zentrale");
}

// A login record opened before the login, of another company or this one, shows nothing then;
// after the login the handle reaches no more than an open would: another company's record stays
// unknown, in every reply that could carry it.
TEST_F(LoginTest, ALoginRecordOpenedBeforeTheLoginStaysBoundByTheLoginsCompany) {
    Program p(server);
    p.connect_lines("1", "");
    // Both records are opened before the login, the foreign one of company 2 and the own one of
    // company 1.
    const auto foreign = p.open("QX.ParPersEdv", "2||EXP");
    const auto own = p.open("QX.ParPersEdv", "1||SAB");
    for (const auto* record : {&foreign, &own})
        for (const wire::Property& prop : record->properties) EXPECT_EQ(prop.value, Value::empty()) << prop.name;

    // The login's own reply carries the record it was called on.
    const auto login = std::get<wire::CallReply>(p.call(
        wire::InstanceCall{foreign.handle, "Anmelden", {{Value::text("1||EXP")}, {Value::text(expert_password)}}, {}}));
    // The login is called on the foreign handle; any state its reply carries for 2||EXP must stay
    // empty.
    ASSERT_FALSE(login.answer.bytes.empty());
    for (const wire::ObjectState& s : login.objects)
        if (s.id == "2||EXP")
            for (const wire::Property& prop : s.properties) EXPECT_EQ(prop.value, Value::empty()) << prop.name;

    // After the login the foreign handle answers no_object to a read, a method call and a save
    // alike.
    EXPECT_EQ(p.error_of(wire::PropertyGet{foreign.handle, "PNAME"}), wire::error::no_object);
    EXPECT_EQ(p.error_of(wire::InstanceCall{foreign.handle, "PNAMELogicalToODBC", {}, {}}), wire::error::no_object);
    EXPECT_EQ(p.error_of(wire::Save{foreign.handle, {}}), wire::error::no_object);
    // The own company's record reads as an open after the login does.
    EXPECT_EQ(std::get<wire::ValueReply>(p.call(wire::PropertyGet{own.handle, "PNAME"})).value,
              property(p.open("QX.ParPersEdv", "1||SAB"), "PNAME"));
}

TEST_F(LoginTest, AnAdministratorSessionIsNotGated) {
    // The level in company 1's parameters is 7, and the administrator sees EXP's BERGRP in full.
    EXPECT_EQ(server.xecute(R"(S P0=$P(^MALVPARA(1),"`",2))"), "7");
    const auto state =
        std::get<wire::ObjectReply>(server.admin().call(wire::OpenId{"QX.ParPersEdv", "1||EXP"})).object;
    EXPECT_EQ(property(state, "BERGRP").bytes, "7");
}

TEST_F(LoginTest, TheTokenBindsTheSessionAgainAfterAReconnect) {
    std::string token;
    {
        Program first(server);
        token = first.login("1", expert_password);
        ASSERT_FALSE(token.empty());
    }
    struct Case {
        const char* what;
        std::string company, user, token;
        bool binds;
    };
    // The user code matches in any case, but company, user and token must all belong to the one
    // login.
    const Case cases[] = {
        {"the token with its user", "1", "EXP", token, true},
        {"the user code in lower case", "1", "exp", token, true},
        {"another user", "1", "SAB", token, false},
        {"another company", "2", "EXP", token, false},
        {"a wrong token", "1", "EXP", "0123456789abcdef0123456789abcdef", false},
        {"no token", "1", "EXP", "", false},
        {"a malformed token", "1", "EXP", "not-a-token", false},
    };
    for (const Case& c : cases) {
        Program p(server);
        // Each case connects anew and brings only its token.
        p.connect_lines(c.company, c.user, c.token);
        EXPECT_EQ(p.bound(), c.binds) << c.what;
    }
}

TEST_F(LoginTest, ATokenExpiresTwelveHoursAfterItsLastUse) {
    Program first(server);
    const std::string token = first.login("1", expert_password);
    // Each call is a new connection, and a bind counts as a use of the token.
    auto reconnect_binds = [&] {
        Program p(server);
        p.connect_lines("1", "EXP", token);
        return p.bound();
    };
    // 11 h after the login, then 11 h after that use, stay within 12 h of the last use; 12 h and 1
    // s after the second do not.
    clock.advance(11h);
    EXPECT_TRUE(reconnect_binds());  // a use: the next 12 hours count from here
    clock.advance(11h);
    EXPECT_TRUE(reconnect_binds());
    clock.advance(12h + 1s);
    EXPECT_FALSE(reconnect_binds());
    EXPECT_FALSE(reconnect_binds());  // and it stays gone
}

// Between a session's requests nothing need be stored for its binding to end: the token's age
// alone ends it.
TEST_F(LoginTest, AnIdleSessionsTokenExpiresWithNothingStoredMeanwhile) {
    Program p(server);
    ASSERT_FALSE(p.login("1", expert_password).empty());
    ASSERT_TRUE(p.bound());
    ASSERT_TRUE(p.bound());
    clock.advance(12h - 1min);
    EXPECT_TRUE(p.bound());  // a use: the next 12 hours count from here
    EXPECT_TRUE(p.bound());
    // The bound() just above was the last use, so 12 h and 1 s later the token has expired.
    clock.advance(12h + 1s);
    EXPECT_FALSE(p.bound());
    EXPECT_FALSE(p.bound());
}

// A session that asked a moment before sees at its next request that its user's record, or its
// token, was deleted meanwhile by another session.
TEST_F(LoginTest, ADeletedUserOrTokenEndsTheBindingAtTheNextRequest) {
    Program clerk(server), expert(server);
    ASSERT_FALSE(clerk.login("1", clerk_password).empty());
    ASSERT_FALSE(expert.login("1", expert_password).empty());
    ASSERT_TRUE(clerk.bound());
    ASSERT_TRUE(expert.bound());
    // Deleting SAB's personnel record ends the clerk's binding only; killing ^%TOK removes the
    // tokens, so the expert's ends at its next request.
    server.xecute(R"(K ^PERS(1,"E","SAB"))");
    EXPECT_FALSE(clerk.bound());
    EXPECT_TRUE(expert.bound());
    server.xecute("K ^%TOK");
    EXPECT_FALSE(expert.bound());
}

TEST_F(LoginTest, TheTokenOfAnInactivatedUserBindsNoMore) {
    Program first(server);
    const std::string token = first.login("1", expert_password);
    // Piece 6 set to N inactivates the user, and the token issued before no longer binds a new
    // connection.
    server.xecute(R"(S $P(^PERS(1,"E","EXP"),"`",6)="N")");
    Program p(server);
    p.connect_lines("1", "EXP", token);
    EXPECT_FALSE(p.bound());
}

TEST_F(LoginTest, ABoundSessionKeepsItsCompanyAndUser) {
    Program p(server);
    ASSERT_FALSE(p.login("1", clerk_password).empty());
    EXPECT_EQ(p.error_of(wire::Xecute{setup_line("1", "2", "SAB")}), 0);  // the branch is free
    EXPECT_EQ(p.error_of(wire::Xecute{setup_line("1", "0", "sab")}), 0);
    // Another user or another company in the setup line is refused, and the session stays bound as
    // before.
    EXPECT_EQ(p.error_of(wire::Xecute{setup_line("1", "0", "EXP")}), protect);
    EXPECT_EQ(p.error_of(wire::Xecute{setup_line("2", "0", "SAB")}), protect);
    EXPECT_TRUE(p.bound());
}

TEST_F(LoginTest, TheServerListIsChangedOnlyByAnExpert) {
    {
        Program before_login(server);
        EXPECT_EQ(before_login.save_server_entry(), protect);
    }
    {
        Program clerk(server);
        clerk.login("1", clerk_password);
        EXPECT_EQ(clerk.save_server_entry(), protect);
    }
    {
        Program expert(server);
        expert.login("1", expert_password);
        EXPECT_EQ(expert.save_server_entry(), 0);
    }
}

TEST_F(LoginTest, TheExpertLevelComesFromTheCompanysParameters) {
    struct Case {
        const char* what;
        const char* set_up;  // an administrator's line
        const char* password;
        bool expert;
    };
    // By these cases a group at or above the level is an expert, and a missing, empty or non-digit
    // level denies group 7 while group 9 still passes.
    const Case cases[] = {
        {"group 7, level 7", "", expert_password, true},
        {"group 6, level 7", "", clerk_password, false},
        {"group 6, level 6", R"(S $P(^MALVPARA(1),"`",2)=6)", clerk_password, true},
        {"group 7, no parameters", "K ^MALVPARA(1)", expert_password, false},
        {"group 9, no parameters", "K ^MALVPARA(1)", "Tavelund-Adm1", true},
        {"group 7, an empty level", R"(S $P(^MALVPARA(1),"`",2)="")", expert_password, false},
        {"group 7, a level that is no digit", R"(S $P(^MALVPARA(1),"`",2)="x")", expert_password, false},
    };
    for (const Case& c : cases) {
        // Each case first restores the parameter record, level 7 in its second piece, so each
        // set_up starts from the same state.
        server.xecute(R"(S ^MALVPARA(1)="1`7`5`3`A`1`2`3")");
        if (*c.set_up) server.xecute(c.set_up);
        Program p(server);
        ASSERT_FALSE(p.login("1", c.password).empty()) << c.what;
        EXPECT_EQ(p.save_server_entry(), c.expert ? 0 : protect) << c.what;
    }
}

TEST_F(LoginTest, PersonnelIsReadOnlyForThePrograms) {
    Program p(server);
    p.login("1", "Tavelund-Adm1");
    const auto record = p.open("QX.ParPersEdv", "1||ADM");
    // Even a group 9 login cannot save a personnel record or delete a master record.
    EXPECT_EQ(p.error_of(wire::Save{record.handle, {{record.handle, {{"BERGRP", Value::number("9")}}}}}), protect);
    EXPECT_EQ(p.error_of(wire::DeleteId{"QX.PersBasis", "1||101"}), protect);
}

}  // namespace
}  // namespace orbisk::login
