// A logged-in user who overreaches, over TCP as a raw client would: a company sneaked in through
// FIRMA before the login, sub-documents faked by a save, another company's server entry, id
// fields that disagree with the id, and a binding that outlives a password change.

#include "Program.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orbisk::login {
namespace {

constexpr int bad_arguments = wire::error::bad_arguments;

Value text(const std::string& s) { return Value::text(s); }

// "E<number>" for an error, else the answer.
std::string outcome(const std::function<std::string()>& step) {
    try {
        return step();
    } catch (const CallError& e) {
        return "E" + std::to_string(e.number());
    }
}

class OverreachTest : public ClockedServerTest {
protected:
    wire::Handle handle_of(const wire::Message& reply) {
        return static_cast<wire::Handle>(std::get<wire::CallReply>(reply).answer.integer);
    }
    // A header of company 1 with positions, given a printed supplier sub-document 9.
    std::string header_with_sub_document() {
        std::string id = server.xecute(R"(S P0=$O(^MALVK(""),-1))");
        for (; !id.empty(); id = server.xecute("S P0=$O(^MALVK(" + id + "),-1)"))
            if (server.xecute("S P0=$P(^MALVK(" + id + "),\"`\",1)_\"/\"_($D(^MALVP(" + id + "))>0)") == "1/1")
                break;
        EXPECT_FALSE(id.empty());
        server.xecute("S ^MALVB(" + id + ",9)=\"2`L`9`60000`12.5``1`\"");
        return id;
    }
};

// The lines of the programs that read FIRMA, with values in their holes. Company 1 and 2 hold
// different data under each of the simple nodes (set up by the test); the routines read the
// demo data of either company.
const std::vector<std::string> firma_lines = {
    "d HGRP^QXCLSU",
    "d ABTNR^QXCLSU",
    "d UGRP^QXCLSU(1)",
    R"(D GETARF^QXCLSU("","","","","","",""))",
    "D GETARN^QXCLSU",
    R"(S P0=$$ASCIANSI^%UML($P($G(^B(FIRMA,"L",9901,1)),%,2)) W:$F($ZV,"MSM") P0)",
    "d GETKART^QXUSLVA",
    "D GETPCODE^QXUSLVA",
    R"(D GET1F^QXUSLVA("","","0"))",
    "D GET1N^QXUSLVA",
    "D GET1^QXUSLVA(1)",
    R"(S P0=$$ASCIANSI^%UML(^SELV(FIRMA,1,9901)) W:$F($ZV,"MSM") P0)",
    R"(S P0=$G(^AM(FIRMA,4,"9901")) W:$F($ZV,"MSM") P0)",
    R"(S P0=$G(^AM(FIRMA,2,"9901")) W:$F($ZV,"MSM") P0)",
    R"(S P0=$$ASCIANSI^%UML($G(^AA(FIRMA,9901,1))) W:$F($ZV,"MSM") P0)",
    R"(S P0=$$ASCIANSI^%UML($G(^AA(FIRMA,9901,2))) W:$F($ZV,"MSM") P0)",
    R"(S P0=^PA(FIRMA,35,"9901") W:$F($ZV,"MSM") P0)",
    R"(S P0=$P(^BP(FIRMA,5,9901),%,1) W:$F($ZV,"MSM") P0)",
    R"(S P0=$$EST^QXUSLVA(FIRMA,9901,2.5) W:$F($ZV,"MSM") P0)",
    R"(S P0=$P($G(^PA(FIRMA,101,9901)),%,1) W:$F($ZV,"MSM") P0)",
};

// A session that set FIRMA to company 2 before logging in to company 1 works in company 1 from
// its login on: every line that reads FIRMA answers as for an honest login of company 1.
TEST_F(OverreachTest, FromTheLoginOnFirmaIsTheLoginsCompany) {
    for (const char* f : {"1", "2"}) {
        const std::string c(f);
        server.xecute("S ^B(" + c + ",\"L\",9901,1)=\"x`Lieferant " + c + "\",^SELV(" + c + ",1,9901)=\"Satz " + c + "\"");
        server.xecute("S ^AM(" + c + ",4,\"9901\")=\"A" + c + "\",^AM(" + c + ",2,\"9901\")=\"B" + c + "\"");
        server.xecute("S ^AA(" + c + ",9901,1)=\"Text " + c + "\",^AA(" + c + ",9901,2)=\"Preis " + c + "\"");
        server.xecute("S ^PA(" + c + ",35,\"9901\")=\"Typ " + c + "\",^BP(" + c + ",5,9901)=\"1" + c + "\"");
        server.xecute("S ^PA(" + c + ",101,9901)=\"Code " + c + "\",^SELV(" + c + ",\"R\")=\"Resultat " + c + "\"");
    }
    auto answers = [](Program& p) {
        std::vector<std::string> out;
        for (const std::string& line : firma_lines) out.push_back(outcome([&] { return p.xecute(line); }));
        out.push_back(outcome([&] {
            return p.class_call("GUI.db", "dbGet", {text(R"($G(^SELV(FIRMA,"R")))")}).answer.bytes;
        }));
        return out;
    };
    Program honest(server), sneaky(server), other(server);
    ASSERT_FALSE(honest.login("1", clerk_password).empty());
    ASSERT_FALSE(other.login("2", "Lager-Lag2").empty());
    sneaky.xecute(setup_line("2", "0", "SAB"));
    sneaky.xecute("D ^%XTT");
    ASSERT_FALSE(sneaky.anmelden("1||SAB", clerk_password).empty());

    const std::vector<std::string> company_1 = answers(honest), company_2 = answers(other), got = answers(sneaky);
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::string what = i < firma_lines.size() ? firma_lines[i] : "dbGet";
        EXPECT_EQ(got[i], company_1[i]) << what;
        EXPECT_NE(company_1[i].substr(0, 2), "E-") << what << " " << company_1[i];  // each line answers
    }
    // The nodes set up above tell the companies apart.
    EXPECT_NE(company_1[5], company_2[5]);
    EXPECT_NE(company_1.back(), company_2.back());

    // Nor can a later line move the session: S1 must name the login's company.
    EXPECT_EQ(sneaky.error_of(wire::Xecute{setup_line("2", "0", "SAB")}), protect);
    EXPECT_EQ(answers(sneaky), company_1);
}

// Sub-documents are made and moved on only by printing, faxing and booking.
TEST_F(OverreachTest, AProgramSaveNeitherMakesNorAdvancesASubDocument) {
    const std::string h = header_with_sub_document(), id = h + "||9";
    auto stored = [&] { return server.xecute("S P0=$G(^MALVB(" + h + ",9))_\"#\"_$G(^MALVB(" + h + ",9,\"V\"))"); };
    const std::string before = stored();
    Program clerk(server), expert(server);
    ASSERT_FALSE(clerk.login("1", clerk_password).empty());
    ASSERT_FALSE(expert.login("1", expert_password).empty());

    struct Case {
        const char* what;
        std::vector<wire::Property> writes;
    };
    const Case faked[] = {
        {"a booking", {{"STATUS", Value::number("4")}, {"lsnr", text("4711")}, {"infoverb", text("gebucht 01.01.2026 SAB")}}},
        {"the status alone", {{"STATUS", Value::number("3")}}},
        {"the delivery-note number", {{"lsnr", text("4711")}}},
        {"the printing text", {{"infodruck", text("gedruckt")}}},
        {"a status that reads as booked but is no number", {{"STATUS", text(" 4")}}},
        {"a status that is no number", {{"STATUS", text("abc")}}},
    };
    for (Program* p : {&clerk, &expert})
        for (const Case& c : faked) {
            const auto b = p->open("MALVORIN.Beleg", id);
            EXPECT_EQ(p->error_of(wire::Save{b.handle, {{b.handle, c.writes}}}), protect) << c.what;
            p->call(wire::Close{b.handle});
        }
    EXPECT_EQ(stored(), before);

    // A new sub-document inserted into the header is not stored, nor is anything of the save.
    const auto k = clerk.open("MALVORIN.Kopf", h);
    const wire::Handle b = handle_of(clerk.call(wire::New{"MALVORIN.Beleg", {}}));
    clerk.call(wire::PropertySet{{{b, {{"STATUS", Value::number("2")}, {"kkr", text("L")}}}}});
    clerk.call(wire::RelationshipInsert{k.handle, "beleg", b});
    EXPECT_EQ(clerk.error_of(wire::Save{k.handle, {}}), protect);
    EXPECT_EQ(server.xecute("S P0=$O(^MALVB(" + h + ",\"\"),-1)"), "9");

    // What the position editor writes stays allowed: a sub-document set back to 1.
    const auto back = clerk.open("MALVORIN.Beleg", id);
    EXPECT_EQ(clerk.error_of(wire::Save{back.handle, {{back.handle, {{"STATUS", Value::number("1")}}}}}), 0);
    EXPECT_EQ(server.xecute("S P0=$P(^MALVB(" + h + ",9),\"`\",1)"), "1");
}

// A booked position keeps its status, quantity and existence against a clerk's save and delete;
// a settled document takes no new position and stays settled.
TEST_F(OverreachTest, ABookedPositionStaysBookedAndASettledDocumentTakesNoPosition) {
    const std::string h = header_with_sub_document();
    const std::string nr = server.xecute("S P0=$O(^MALVP(" + h + ",\"\"))");
    const std::string node = "^MALVP(" + h + "," + nr + ")";
    server.xecute("S $P(" + node + ",\"`\",1)=4,$P(" + node + ",\"`\",16)=2");
    const std::string booked = server.xecute("S P0=" + node);
    Program clerk(server);
    ASSERT_FALSE(clerk.login("1", clerk_password).empty());
    const std::vector<wire::Property> refused[] = {{{"STATUS", Value::number("1")}},
                                                   {{"MEVKE", Value::number("99")}},
                                                   {{"STATUS", Value::number("1")}, {"MEVKE", Value::number("99")}}};
    for (const auto& writes : refused) {
        const auto pos = clerk.open("MALVORIN.Pos", h + "||" + nr);
        EXPECT_EQ(clerk.error_of(wire::Save{pos.handle, {{pos.handle, writes}}}), bad_arguments);
        clerk.call(wire::Close{pos.handle});
    }
    EXPECT_EQ(clerk.error_of(wire::DeleteId{"MALVORIN.Pos", h + "||" + nr}), bad_arguments);
    EXPECT_EQ(server.xecute("S P0=" + node), booked);
    const auto pos = clerk.open("MALVORIN.Pos", h + "||" + nr);  // the flags stay free
    EXPECT_EQ(clerk.error_of(wire::Save{pos.handle, {{pos.handle, {{"verhalten", text("010101")}}}}}), 0);
    clerk.call(wire::Close{pos.handle});

    server.xecute("S $P(^MALVK(" + h + "),\"`\",14)=5");
    const auto k = clerk.open("MALVORIN.Kopf", h);
    const wire::Handle neu = handle_of(clerk.call(wire::New{"MALVORIN.Pos", {}}));
    clerk.call(wire::PropertySet{{{neu, {{"pos", text("77")}}}}});
    clerk.call(wire::RelationshipInsert{k.handle, "pos", neu});
    EXPECT_EQ(clerk.error_of(wire::Save{k.handle, {{k.handle, {{"Poscnt", Value::number("77")}}}}}), bad_arguments);
    EXPECT_EQ(clerk.error_of(wire::Save{k.handle, {{k.handle, {{"STATUS", Value::number("3")}}}}}), bad_arguments);
    EXPECT_EQ(server.xecute("S P0=$D(^MALVP(" + h + ",77))_$P(^MALVK(" + h + "),\"`\",14)"), "05");
}

// The server list: each entry is changed only by an expert of its own company.
TEST_F(OverreachTest, AServerEntryIsChangedOnlyByAnExpertOfItsCompany) {
    Program expert(server);
    ASSERT_FALSE(expert.login("1", expert_password).empty());
    auto save = [&](const std::string& id, std::vector<wire::Property> writes) {
        const auto entry = expert.open("QX.KassaSW", id);
        const int e = expert.error_of(wire::Save{entry.handle, {{entry.handle, std::move(writes)}}});
        expert.call(wire::Close{entry.handle});
        return e;
    };
    const std::string entry_1 = server.xecute("S P0=^KASSA(1)");
    ASSERT_EQ(server.xecute("S P0=$P(^KASSA(1),\"`\",2)"), "2");
    EXPECT_EQ(save("1", {{"ip", text("10.9.9.9")}}), protect);              // company 2's entry
    EXPECT_EQ(save("0", {{"Firma", text("2")}, {"ip", text("10.9.9.9")}}), protect);  // given away
    EXPECT_EQ(expert.error_of(wire::DeleteId{"QX.KassaSW", "1"}), protect);
    const wire::Handle n = handle_of(expert.call(wire::New{"QX.KassaSW", {}}));
    EXPECT_EQ(expert.error_of(wire::Save{n, {{n, {{"Firma", text("2")}, {"Name", text("Fremd")}}}}}), protect);
    EXPECT_EQ(server.xecute("S P0=^KASSA(1)"), entry_1);
    EXPECT_EQ(server.xecute("S P0=$D(^KASSA(3))"), "0");
    EXPECT_EQ(save("0", {{"ip", text("127.0.0.2")}}), 0);  // its own
    EXPECT_EQ(server.xecute("S P0=$P(^KASSA(0),\"`\",4)"), "127.0.0.2");

    Program other(server);
    ASSERT_FALSE(other.login("2", "Retouren-Exp2").empty());
    const auto entry = other.open("QX.KassaSW", "1");
    EXPECT_EQ(other.error_of(wire::Save{entry.handle, {{entry.handle, {{"ip", text("127.0.0.3")}}}}}), 0);
}

// A stored id field agrees with the id; a member's key is one subscript.
TEST_F(OverreachTest, IdFieldsAgreeWithTheId) {
    Program expert(server);
    ASSERT_FALSE(expert.login("1", expert_password).empty());
    const std::string para = server.xecute("S P0=^MALVPARA(1)");
    const auto p = expert.open("MALVORIN.Para", "1");
    EXPECT_EQ(expert.error_of(wire::Save{p.handle, {{p.handle, {{"Firma", Value::number("2")}}}}}), bad_arguments);
    EXPECT_EQ(server.xecute("S P0=^MALVPARA(1)"), para);
    // Nor from an administrator.
    wire::Client& admin = server.admin();
    const auto a = std::get<wire::ObjectReply>(admin.call(wire::OpenId{"MALVORIN.Para", "2"})).object;
    EXPECT_THROW(admin.call(wire::Save{a.handle, {{a.handle, {{"Firma", Value::number("1")}}}}}), CallError);
    admin.call(wire::Close{a.handle});

    const std::string h = server.xecute(R"(S P0=$O(^MALVK(""),-1))");
    server.xecute("S $P(^MALVK(" + h + "),\"`\",1)=1,$P(^MALVK(" + h + "),\"`\",14)=1");
    const auto k = expert.open("MALVORIN.Kopf", h);
    const wire::Handle pos = handle_of(expert.call(wire::New{"MALVORIN.Pos", {}}));
    expert.call(wire::PropertySet{{{pos, {{"pos", text("9||121")}}}}});
    EXPECT_EQ(expert.error_of(wire::RelationshipInsert{k.handle, "pos", pos}), bad_arguments);
    // Nor a key that an id read from its end splits elsewhere, or another form of a number.
    for (const char* key : {"|5", "|", "5|", "01", "1E2"}) {
        const wire::Handle odd = handle_of(expert.call(wire::New{"MALVORIN.Pos", {}}));
        expert.call(wire::PropertySet{{{odd, {{"pos", text(key)}}}}});
        EXPECT_EQ(expert.error_of(wire::RelationshipInsert{k.handle, "pos", odd}), bad_arguments) << key;
    }
    // A key changed after the insert does not agree with the id the position gets.
    const wire::Handle moved = handle_of(expert.call(wire::New{"MALVORIN.Pos", {}}));
    expert.call(wire::RelationshipInsert{k.handle, "pos", moved});
    expert.call(wire::PropertySet{{{moved, {{"pos", text("9||121")}}}}});
    EXPECT_EQ(expert.error_of(wire::Save{k.handle, {}}), bad_arguments);
    EXPECT_EQ(server.xecute("S P0=$D(^MALVP(" + h + ",9))"), "0");
}

// A changed password or a deactivated user ends the user's bindings and tokens at once.
TEST_F(OverreachTest, APasswordChangeOrDeactivationEndsTheBindingsAtOnce) {
    wire::Client& admin = server.admin();
    auto save_user = [&](const std::string& id, std::vector<wire::Property> writes) {
        const auto h = std::get<wire::ObjectReply>(admin.call(wire::OpenId{"QX.ParPersEdv", id})).object.handle;
        admin.call(wire::Save{h, {{h, std::move(writes)}}});
        admin.call(wire::Close{h});
    };
    Program p(server), q(server);
    const std::string token = p.login("1", clerk_password);
    ASSERT_FALSE(token.empty());
    ASSERT_FALSE(q.login("1", clerk_password).empty());
    ASSERT_TRUE(p.bound());
    save_user("1||SAB", {{"passwort", text("Neu-Sab1")}});
    EXPECT_FALSE(p.bound());
    EXPECT_FALSE(q.bound());
    Program again(server);
    again.connect_lines("1", "SAB", token);
    EXPECT_FALSE(again.bound());
    // The new password logs in; a deactivation ends that too, without waiting.
    const std::string second = again.login("1", "Neu-Sab1");
    ASSERT_FALSE(second.empty());
    ASSERT_TRUE(again.bound());
    save_user("1||SAB", {{"Aktiv", text("N")}});
    EXPECT_FALSE(again.bound());
    save_user("1||SAB", {{"Aktiv", text("J")}});
    Program later(server);
    later.connect_lines("1", "SAB", second);
    EXPECT_FALSE(later.bound());

    // Other users keep theirs.
    Program expert(server);
    const std::string kept = expert.login("1", expert_password);
    save_user("1||SAB", {{"passwort", text("Neu-Sab2")}});
    EXPECT_TRUE(expert.bound());
    Program reconnected(server);
    reconnected.connect_lines("1", "EXP", kept);
    EXPECT_TRUE(reconnected.bound());

    // The same when an administrator writes the record or the hash itself.
    Program direct(server);
    const std::string third = direct.login("1", "Neu-Sab2");
    ASSERT_FALSE(third.empty());
    server.xecute(R"(S $P(^PERS(1,"E","SAB"),"`",6)="N")");
    EXPECT_FALSE(direct.bound());
    server.xecute(R"(S $P(^PERS(1,"E","SAB"),"`",6)="J")");
    Program revived(server);
    revived.connect_lines("1", "SAB", third);
    EXPECT_FALSE(revived.bound());
    const std::string fourth = revived.login("1", "Neu-Sab2");
    ASSERT_FALSE(fourth.empty());
    server.xecute(R"(S ^PERS(1,"E","SAB","H")=^PERS(1,"E","4712","H"))");
    EXPECT_FALSE(revived.bound());
    Program rehashed(server);
    rehashed.connect_lines("1", "SAB", fourth);
    EXPECT_FALSE(rehashed.bound());
}

// CloseMany from a peer before its login and after: handles of nothing, twice the same, a hundred
// thousand of them, and a frame past the limit. Each handle of the session's own is closed, no
// other session's, and the server goes on serving.
TEST_F(OverreachTest, CloseManyFreesOnlyTheSessionsOwnHandlesWhateverItIsSent) {
    const std::string h = header_with_sub_document();
    auto many = [](std::size_t n) {
        wire::CloseMany r;
        for (std::size_t i = 0; i < n; ++i) r.handles.push_back(static_cast<wire::Handle>(i + 1));
        return r;
    };
    Program clerk(server);
    ASSERT_FALSE(clerk.login("1", clerk_password).empty());
    const wire::ObjectState kopf = clerk.open("MALVORIN.Kopf", h);

    Program stranger(server);  // connected, never logged in
    EXPECT_EQ(stranger.error_of(wire::CloseMany{}), 0);
    EXPECT_EQ(stranger.error_of(wire::CloseMany{{kopf.handle, kopf.handle, 0}}), wire::error::bad_handle);
    EXPECT_EQ(stranger.error_of(many(100000)), wire::error::bad_handle);
    EXPECT_FALSE(stranger.bound());
    EXPECT_EQ(clerk.open("MALVORIN.Kopf", h).handle, kopf.handle);  // the clerk's header stays open

    // The clerk's own: a walk's members, the header twice, and handles of nothing among them.
    const auto keys = std::get<wire::Keys>(clerk.call(wire::RelationshipNext{kopf.handle, "pos", {}, 0})).keys;
    ASSERT_FALSE(keys.empty());
    const auto members = std::get<wire::Members>(clerk.call(wire::RelationshipGetAt{kopf.handle, "pos", keys})).members;
    wire::CloseMany all{{0, kopf.handle, 999999, kopf.handle}};
    for (const auto& m : members) all.handles.push_back(m->handle);
    EXPECT_EQ(clerk.error_of(all), wire::error::bad_handle);
    for (const wire::Handle handle : all.handles) EXPECT_EQ(clerk.error_of(wire::Close{handle}), wire::error::bad_handle);
    EXPECT_TRUE(clerk.bound());

    // Past the frame limit the connection is closed; the server serves the next one.
    Program flooder(server);
    try {
        flooder.call(many(wire::max_request_payload / 4 + 1000));
        ADD_FAILURE() << "a frame past the limit was served";
    } catch (const std::exception&) {
    }
    Program next(server);
    EXPECT_FALSE(next.login("1", clerk_password).empty());
}

// A walk is bounded by the login's company as the parent is when it is opened: a header that has
// gone to another company while open answers neither its keys nor its members, whichever keys are
// asked for together.
TEST_F(OverreachTest, AWalkOfAHeaderThatWentToAnotherCompanyReachesNothing) {
    const std::string h = header_with_sub_document();
    Program clerk(server);
    ASSERT_FALSE(clerk.login("1", clerk_password).empty());
    const wire::ObjectState kopf = clerk.open("MALVORIN.Kopf", h);
    const auto keys = std::get<wire::Keys>(clerk.call(wire::RelationshipNext{kopf.handle, "pos", {}, 0})).keys;
    ASSERT_FALSE(keys.empty());
    server.xecute("S $P(^MALVK(" + h + "),\"`\",1)=2");
    const std::vector<wire::Value> asked[] = {{keys.front()}, keys, {keys.back(), keys.front()}, {text("1||" + h)}};
    for (const auto& k : asked) {
        EXPECT_EQ(clerk.error_of(wire::RelationshipGetAt{kopf.handle, "pos", k}), wire::error::no_object);
        EXPECT_EQ(clerk.error_of(wire::RelationshipGetAt{kopf.handle, "beleg", {Value::number("9"), k.front()}}),
                  wire::error::no_object);
    }
    EXPECT_EQ(clerk.error_of(wire::RelationshipNext{kopf.handle, "pos", {}, 0}), wire::error::no_object);
    server.xecute("S $P(^MALVK(" + h + "),\"`\",1)=1");
    const auto members = std::get<wire::Members>(clerk.call(wire::RelationshipGetAt{kopf.handle, "pos", keys})).members;
    EXPECT_EQ(members.size(), keys.size());
    EXPECT_TRUE(members.front().has_value());
}

}  // namespace
}  // namespace orbisk::login
