// The searches through a running server over the demo data of the test fixture.

#include "server/testing/TestServer.h"

#include <gtest/gtest.h>

namespace orbisk::routines {
namespace {

TEST(SearchOverTcp, DemoArticlesAndSuppliersAreFound) {
    orbisk::testing::TestServer server;
    wire::Client& admin = server.admin();
    // Session variables are set before ^%XTT runs, and the same order is used in program_session.
    admin.xecute(R"(S FIRMA=1,FIL=0,PERSONAL="ADM")");
    admin.xecute("D ^%XTT");
    const std::string page = admin.xecute(R"(D GETARF^QXCLSU("","","","","","",""))");
    // Hits in a page are separated by '\xff', so three separators mean four hits.
    EXPECT_EQ(std::count(page.begin(), page.end(), '\xff'), 3) << "four hits";
    EXPECT_FALSE(admin.xecute("d HGRP^QXCLSU").empty());

    // std::get throws if the reply holds another alternative, which fails the test instead of
    // reading a wrong field.
    auto handle = std::get<wire::HandleReply>(admin.call(wire::ResultSetOpen{"QX.Windows", "KkrSuche"})).handle;
    auto reply = admin.call(wire::ResultSetExecute{
        handle, {wire::Value::text("1"), wire::Value::text("L"), wire::Value::text("MUELLER HOLZBAU"),
                 wire::Value::text("")}, 0});
    const auto& rows = std::get<wire::Rows>(reply).rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].bytes, "70001");
    EXPECT_EQ(admin.xecute(R"(S P0=$$ASCIANSI^%UML($P($G(^B(FIRMA,"L",70001,1)),%,2)) W:$F($ZV,"MSM") P0)")
                  .substr(0, 7),
              "M\xfcller ");
}

// A program session of company 1's user ADM, logged in with its password or with a token.
std::unique_ptr<wire::Client> program_session(orbisk::testing::TestServer& server, std::string* token) {
    // A fresh connection per call; the caller owns it and its lifetime ends the session.
    auto c = std::make_unique<wire::Client>("127.0.0.1", server.port(), "ORBISK", "");
    c->xecute(R"(S FIRMA=1,FIL=0,PERSONAL="ADM")");
    // An empty token means a password login, and the token it returns is written back through the
    // pointer so the next call can reuse it.
    if (!token->empty()) {
        c->xecute("D ^%XTT(\"" + *token + "\")");
        return c;
    }
    c->xecute("D ^%XTT");
    auto reply = std::get<wire::CallReply>(c->call(wire::ClassCall{
        "QX.ParPersEdv", "Anmelden",
        {{wire::Value::text("1||ADM"), true}, {wire::Value::text("Tavelund-Adm1"), true}}}));
    *token = reply.answer.bytes;
    return c;
}

std::size_t hits(const std::string& page) {
    // An empty page counts as zero hits; otherwise hits are separators plus one, e.g. "a\xffb"
    // gives 2.
    return page.empty() ? 0 : 1 + std::count(page.begin(), page.end(), '\xff');
}

TEST(SearchOverTcp, PagingGoesOnAfterTheIdleCloseAndTheReconnect) {
    orbisk::testing::TestServer server;
    std::string token;
    auto first = program_session(server, &token);
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(hits(first->xecute(R"(D GETARF^QXCLSU("","","","","","",""))")), 4u);
    // The first client is destroyed before the second session is opened with the saved token.
    first.reset();  // the idle close

    auto again = program_session(server, &token);
    // Only a page of exactly four hits continues the loop, e.g. 4 + 4·4 + 2 = 22.
    std::size_t seen = 4, page = 0;
    while ((page = hits(again->xecute("D GETARN^QXCLSU"))) == 4) seen += page;
    seen += page;
    EXPECT_EQ(seen, 22u) << "company 1's ten articles of the fixture and the twelve of the position editor, each once";
    // After the short last page the paging yields an empty page.
    EXPECT_EQ(again->xecute("D GETARN^QXCLSU"), "");
}

}  // namespace
}  // namespace orbisk::routines
