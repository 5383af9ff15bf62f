// Logins after the start: an expired token at a reconnect, another server chosen in the dialog,
// a login again from the menu (after start fields, and failing), the wrong password's message.
#include "CacheapiFixture.h"

#include "FMPass.h"
#include "FMServer.h"

#include "platform/Settings.h"

#include <QWidget>

using namespace orbisk;
using namespace orbisk::cacheapi;
using namespace orbisk::platform::testing;
using cacheapi::testing::CacheapiTest;

namespace {

class ReloginTest : public CacheapiTest {
protected:
    void SetUp() override
    {
        CacheapiTest::SetUp();
        main.setWindowTitle(QStringLiteral("ORBISK Tavelund Einkauf   Firma: 1   Benutzer: EXP|x"));
        main.show();
        client->main_window.window = [this] { return &main; };
        stored(QStringLiteral("ServerObjekt"), QStringLiteral("0"));
        stored(QStringLiteral("Port"), QString::number(server.port()));
    }
    void TearDown() override
    {
        client->main_window.window = nullptr;
        CacheapiTest::TearDown();
    }

    void stored(const QString& key, const QString& value)
    {
        platform::settings::save(settings_application, QStringLiteral("Login"), key, value);
    }

    // The login dialog of a login again from the main window's menu, confirmed with a password.
    void login_again(const QString& password)
    {
        client::FMPass& pass = client->fm_pass().get();
        pass.show_modeless(&main);
        pass.BPASSWORT->setText(password);
        pass.BUSpeich_Click();
    }

    QWidget main;
};

void confirm_login_dialog(const QString& password)
{
    on_modal<client::FMPass>([password](client::FMPass& w) {
        w.BPASSWORT->setText(password);
        w.BUSpeich_Click();
    });
}

}  // namespace

// A program left open overnight: the idle close, then a server use after the token's lifetime.
// The refused binding brings up the login dialog; the use then goes on, bound, without an error box.
TEST_F(ReloginTest, AnExpiredTokenAtTheReconnectAsksForALoginAndTheUseGoesOn)
{
    ASSERT_TRUE(login_with(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1")));
    const QString first_token = client->token;
    server_clock.advance(std::chrono::hours(13));
    advance_ms(61000);  // the idle close
    ASSERT_FALSE(connected());

    confirm_login_dialog(QStringLiteral("Tavelund-Adm1"));
    EXPECT_EQ(session_variables(), QStringLiteral("1/0/ADM"));
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(client->token.isEmpty());
    EXPECT_NE(client->token, first_token);
    EXPECT_EQ(main.windowTitle(), QStringLiteral("ORBISK Tavelund Einkauf   Firma: 1   Benutzer: ADM|Jürgen Weiß"));
    EXPECT_EQ(client->db_anz, 0);

    // A token still in its lifetime binds the next session again without a word.
    advance_ms(61000);
    EXPECT_EQ(session_variables(), QStringLiteral("1/0/ADM"));
    EXPECT_EQ(script().modal_shown().size(), 1u);
}

// Another server chosen in the server dialog during the login: the lookup and the login go
// there, so the reconnect after the idle close finds the token known.
TEST_F(ReloginTest, AServerChosenInTheDialogTakesEffectForTheLookupAndTheLogin)
{
    orbisk::testing::TestServer other(orbisk::testing::TestServer::Options{&cacheapi::testing::probe_routines(), nullptr, &server_clock});
    client->login.login_manuell = true;
    client->verbindung.cmdline = QStringLiteral("-");
    on_modal<client::FMPass>([&](client::FMPass& w) {
        client->fm_server()->BPORT->setText(QString::number(other.port()));
        w.BPASSWORT->setText(QStringLiteral("Retouren-Exp1"));
        w.BUSpeich_Click();
    });
    ASSERT_TRUE(user_anmeld());
    EXPECT_TRUE(client->verbindung.conn_string.contains(QString::number(other.port())));
    EXPECT_EQ(client->login.personalcode, QStringLiteral("EXP"));

    server.stop();  // nothing may go to the first server any more
    advance_ms(61000);
    EXPECT_EQ(session_variables(), QStringLiteral("1/0/EXP"));
    EXPECT_TRUE(boxes().empty());
}

// Started with start fields, a login again from the menu logs in the user whose password was
// typed, and one lookup serves one confirmation.
TEST_F(ReloginTest, ALoginAgainAfterStartFieldsTakesTheDialogsData)
{
    ASSERT_TRUE(login_with(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1")));
    const std::uint64_t before = client->round_trips();
    login_again(QStringLiteral("Tavelund-Adm1"));
    EXPECT_EQ(client->login.personalcode, QStringLiteral("ADM"));
    EXPECT_EQ(client->login.user_anzeige, QStringLiteral("ADM|Jürgen Weiß"));
    EXPECT_EQ(session_variables(), QStringLiteral("1/0/ADM"));
    EXPECT_TRUE(main.windowTitle().endsWith(QStringLiteral(": ADM|Jürgen Weiß")));
    // Connect and set-up 3, one lookup 4, the login 13: no second lookup, no settings' year field.
    EXPECT_LE(client->round_trips() - before, 21u);
}

// A failed login again keeps the login before it in force: caption, permissions, the binding.
TEST_F(ReloginTest, AFailedLoginAgainKeepsThePreviousLogin)
{
    ASSERT_TRUE(login_with(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1")));
    const QString title = main.windowTitle();
    const LoginDaten before = client->login;

    ExpectedBox box;
    box.text = QStringLiteral("Kein Benutzer mit diesem Passwort gefunden");
    box.text_contains = true;
    expect_box(box);
    login_again(QStringLiteral("Falsches-Passwort"));
    script().check_all_used();

    EXPECT_EQ(client->login.user_anzeige, before.user_anzeige);
    EXPECT_EQ(client->login.bergrp, before.bergrp);
    EXPECT_FALSE(client->token.isEmpty());
    EXPECT_EQ(session_variables(), QStringLiteral("1/0/EXP"));
    EXPECT_EQ(boxes().size(), 1u) << "one server use after the failure works";
    EXPECT_TRUE(main.windowTitle().endsWith(QStringLiteral(": EXP|Björn Köhler"))) << main.windowTitle().toStdString();
    (void)title;
}

// A mistyped password: the Part's box, with the server saying in German what happened.
TEST_F(ReloginTest, AMistypedPasswordIsReportedInWordsNotAsAnObjectId)
{
    client->login.login_manuell = true;
    client->verbindung.cmdline = QStringLiteral("-");
    confirm_login_dialog(QStringLiteral("Vertippt-1"));
    ExpectedBox box;
    box.text = QStringLiteral("Vorgang: cacheapi.user_anmeld Anmeldung mit nicht existierendem Personalcode.\n\n"
                              "Fehler: -10\nKein Benutzer mit diesem Passwort gefunden");
    box.text_contains = true;
    expect_box(box);
    EXPECT_FALSE(user_anmeld());
    script().check_all_used();
    for (const ShownBox& b : boxes())
        EXPECT_FALSE(b.text.contains(QStringLiteral("QX.ParPersEdv"))) << b.text.toStdString();
}

// Company or branch in the settings that cannot make a session: said at once, no attempts, the
// program goes on.
TEST_F(ReloginTest, AnEmptyStoredCompanyIsReportedAsASettingAndNotAsAnUnreachableServer)
{
    stored(QStringLiteral("Firma"), QString());
    ExpectedBox box;
    box.text = QStringLiteral("Die Verbindungsdaten sind ungültig: Firma und Filiale müssen Zahlen sein");
    box.text_contains = true;
    expect_box(box);
    verbindung_aus_setting(true);
    script().check_all_used();
    EXPECT_FALSE(process_ended());
    EXPECT_FALSE(connect_series_running());
    EXPECT_TRUE(script().modal_shown().empty());
}

// The server dialog opened while the program is disconnected (to correct the address): no
// connection attempt, an empty list.
TEST_F(ReloginTest, TheServerDialogOpenedWhileDisconnectedMakesNoAttempt)
{
    ASSERT_FALSE(connected());
    const std::uint64_t before = client->round_trips();
    client::FMServer& s = client->fm_server().get();
    s.show_modeless(nullptr);
    advance_ms(1);
    EXPECT_EQ(s.ctList->row_count(), 0);
    EXPECT_FALSE(connected());
    EXPECT_FALSE(connect_series_running());
    EXPECT_EQ(client->round_trips(), before);
    EXPECT_TRUE(boxes().empty());
    s.hide_window();
}

// dbcalld against the server: the answer split into the array; a refused line shows the error box
// with its context, sets the failure flag and leaves the array as it was.
TEST_F(ReloginTest, DbcalldSplitsTheAnswerAndAFailureLeavesTheArrayAlone)
{
    ASSERT_TRUE(login_with(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1")));
    std::vector<QString> elements{QStringLiteral("a"), QStringLiteral("b")};
    bool fehler = false;
    EXPECT_EQ(dbcalld(QStringLiteral("S P0=$P(^FA(0),\"`\",2) W P0"), QLatin1Char('`'), elements, fehler), 1);
    EXPECT_FALSE(fehler);
    EXPECT_EQ(elements[0], QStringLiteral("2025"));
    EXPECT_EQ(elements[1], QStringLiteral("b"));

    const std::vector<QString> kept = elements;
    ExpectedBox box;
    box.text = QStringLiteral("Vorgang: cacheapi.dbcalld Ungültige Anfrage! Kein Ergebnis gefunden\n\n"
                              "DBCallD Aufruf von QX.Windwos Xecute S ^X=1.");
    box.text_contains = true;
    box.title = QStringLiteral("Caché Zugriffsfehler");
    expect_box(box);
    EXPECT_EQ(dbcalld(QStringLiteral("S ^X=1"), QLatin1Char('`'), elements, fehler), 0);
    EXPECT_TRUE(fehler);
    EXPECT_EQ(elements, kept);
    EXPECT_EQ(client->db_anz, 0);
}
