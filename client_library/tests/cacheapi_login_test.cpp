// Start fields, connection settings and the login with the server's check.
#include "CacheapiFixture.h"

#include "FMPass.h"
#include "FMServer.h"
#include "ProgramVariant.h"

#include "platform/Settings.h"

#include <QWidget>

#include <iostream>

using namespace orbisk;
using namespace orbisk::cacheapi;
using namespace orbisk::platform::testing;
using cacheapi::testing::CacheapiTest;

namespace {

// Exact text of the message for a refused password; RefusedLogins expects it for the wrong
// password, the right password in other letter case and the inactive user.
const QString wrong_password = QStringLiteral("Passwort Falsch oder Benutzer nicht Aktiv.");

// Registers the expected access-error box. Only the prefix with the step's context is fixed and
// text_contains is set, so whatever the server reports after "Fehler: " still matches.
void expect_error_box(const QString& context)
{
    ExpectedBox box;
    box.text = QStringLiteral("Vorgang: %1.\n\nFehler: ").arg(context);
    box.text_contains = true;
    box.title = QStringLiteral("Caché Zugriffsfehler");
    expect_box(box);
}

// Registers the information box for a refused password; without text_contains its text must match
// wrong_password whole.
void expect_wrong_password()
{
    ExpectedBox box;
    box.text = wrong_password;
    box.title = QStringLiteral("Anmeldung an Caché.");
    box.icon = MsgIcon::information;
    expect_box(box);
}

}  // namespace

// Each command line is read under its own program variant, and used says whether start_felder
// accepts it. An empty branch or port takes a default by variant: "1 5  pw" under Returns gives
// port 1973, "1  4711 pw" under OwnConsumption gives port 1972 and an empty branch. The numeric
// code 123 is refused under Returns.
TEST(StartFields, WhichCommandLinesAreUsed)
{
    struct Case {
        client::ProgramVariant variant;
        const char* cmdline;
        bool used;
        const char* filiale;
        const char* port;
    } cases[] = {
        {client::ProgramVariant::Returns, "1 5 ABC pw srv 1973 ORBISK 2025 x", true, "5", "1973"},
        {client::ProgramVariant::Returns, "1 5 123 pw srv 1973 ORBISK 2025 x", false, "", ""},
        {client::ProgramVariant::Returns, "1 5 ABCD pw srv 1973 ORBISK 2025 x", false, "", ""},
        {client::ProgramVariant::Returns, "1 5 1.5 pw", false, "", ""},
        {client::ProgramVariant::Returns, "1 5  pw", true, "5", "1973"},
        {client::ProgramVariant::Returns, "X 5 ABC pw", false, "", ""},
        {client::ProgramVariant::Returns, "1,^X=1 5 ABC pw", false, "", ""},
        {client::ProgramVariant::Returns, "1  ABC pw", false, "", ""},
        {client::ProgramVariant::Returns, "login=Test", false, "", ""},
        {client::ProgramVariant::ReturnsOlderBuild, "2 0 EXP pw   ", true, "0", "1973"},
        {client::ProgramVariant::OwnConsumption, "1  4711 pw", true, "", "1972"},
        {client::ProgramVariant::OwnConsumption, "1 2 4711 pw srv 1980", true, "2", "1980"},
        {client::ProgramVariant::OwnConsumption, "1 X 4711 pw", false, "", ""},
    };
    for (const Case& c : cases) {
        client::ScopedProgramVariant variant(c.variant);
        const std::optional<StartFields> f = start_felder(QString::fromUtf8(c.cmdline));
        // ASSERT ends the test at the first case whose acceptance differs, since the field checks
        // below would read an empty optional.
        ASSERT_EQ(f.has_value(), c.used) << c.cmdline;
        if (!f)
            continue;
        EXPECT_EQ(f->filiale, QString::fromUtf8(c.filiale)) << c.cmdline;
        EXPECT_EQ(f->port, QString::fromUtf8(c.port)) << c.cmdline;
        EXPECT_EQ(f->name_space, QStringLiteral("ORBISK")) << c.cmdline;
    }
}

// Each case pairs a window caption with the caption wanted after a login again with a new display.
// A caption without a colon becomes one space and the display; in the third case only the old
// display after the last colon is swapped.
TEST(LoginCaption, AfterALoginAgain)
{
    struct Case {
        const char* caption;
        const char* want;
    } cases[] = {
        {"A:B [C:D]", "A: ADM|Jürgen"},
        {"Titel", " ADM|Jürgen"},
        {"ORBISK Retouren: Firma 1: EXP|Alt", "ORBISK Retouren: Firma 1: ADM|Jürgen"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(caption_nach_anmeldung(QString::fromUtf8(c.caption), QStringLiteral("ADM|Jürgen")),
                  QString::fromUtf8(c.want));
}

// Logs in with a valid code and password, then checks the login data read from the server. The
// round-trip count is only printed and recorded, not compared.
TEST_F(CacheapiTest, LoginReadsTheLoginDataAndCountsItsRoundTrips)
{
    const std::uint64_t before = client->round_trips();
    ASSERT_TRUE(login_with(QStringLiteral("ADM"), QStringLiteral("Tavelund-Adm1")));
    const std::uint64_t round_trips = client->round_trips() - before;
    std::cout << "round trips per login (start fields): " << round_trips << "\n";
    RecordProperty("round_trips_per_login", static_cast<int>(round_trips));

    const LoginDaten& l = client->login;
    EXPECT_EQ(l.user_anzeige, QStringLiteral("ADM|Jürgen Weiß"));
    EXPECT_EQ(l.user_daten[0], QStringLiteral("Jürgen Weiß"));
    EXPECT_EQ(l.user_daten[1], QStringLiteral("101"));
    EXPECT_EQ(l.user_daten[3], QStringLiteral("1"));
    EXPECT_EQ(l.user_daten[5], QStringLiteral("201"));
    EXPECT_EQ(l.user_daten[6], QStringLiteral("0251 4711-99"));
    EXPECT_EQ(l.user_daten[7], QStringLiteral("j.weiss@tavelund.example"));
    EXPECT_FALSE(l.user_daten[2].isEmpty());
    EXPECT_EQ(l.bergrp, QStringLiteral("9"));
    EXPECT_FALSE(l.login_fehler);
    // The login leaves db_anz at 0 and, with no program variant set in this test, clears the
    // command line; the own-consumption test expects the line kept.
    EXPECT_EQ(client->db_anz, 0);
    EXPECT_TRUE(client->verbindung.cmdline.isEmpty());
    // The last '/'-piece of the session variables is the code just logged in; the other tests show
    // it changing with the user.
    EXPECT_EQ(session_variables(), QStringLiteral("1/0/ADM"));
}

// Four refusals: a wrong password, the right password in other letter case, an inactive user and
// an unknown code. Only the unknown code gives the access-error box with the step's context. Each
// must leave no login behind.
TEST_F(CacheapiTest, RefusedLogins)
{
    struct Case {
        const char* code;
        const char* password;
        const char* context;  // nullptr: the wrong-password message
    } cases[] = {
        {"ADM", "falsch", nullptr},
        {"ADM", "tavelund-adm1", nullptr},
        {"ALT", "Ehemalig-Alt1", nullptr},  // inactive
        {"XYZ", "Tavelund-Adm1", "cacheapi.user_anmeld Anmeldung mit nicht existierendem Personalcode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.context)
            expect_error_box(QString::fromUtf8(c.context));
        else
            expect_wrong_password();
        EXPECT_FALSE(login_with(QString::fromUtf8(c.code), QString::fromUtf8(c.password)));
        EXPECT_TRUE(client->login.login_fehler);
        EXPECT_TRUE(client->login.user_anzeige.isEmpty());
        EXPECT_TRUE(client->token.isEmpty());
        EXPECT_EQ(client->db_anz, 0);
        script().check_all_used();
    }
}

// Each case deletes one global on the server before logging in, so one step of user_anmeld fails
// and its error box must name that step. login_manuell is cleared first and expected set
// afterwards: a failing step switches the client to the manual login.
TEST_F(CacheapiTest, EachFailingStepNamesItself)
{
    struct Case {
        const char* code;
        const char* password;
        const char* kill;
        const char* step;
    } cases[] = {
        {"ADM", "Tavelund-Adm1", "K ^PA(1,30,1)", "Abteilungsermittlung"},
        {"EXP", "Retouren-Exp1", "K ^PERS(1,\"B\",102)", "PersBasis Nummern"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        server.xecute(c.kill);
        client->login.login_manuell = false;
        expect_error_box(QStringLiteral("cacheapi.user_anmeld ") + QString::fromUtf8(c.step));
        EXPECT_FALSE(login_with(QString::fromUtf8(c.code), QString::fromUtf8(c.password)));
        EXPECT_TRUE(client->login.login_manuell);
        EXPECT_TRUE(client->login.login_fehler);
        script().check_all_used();
    }
}

// Under OwnConsumption the command line has an empty branch field; the login must keep the branch
// empty, put the code 4711 as typed at the head of the display and keep the command line.
TEST_F(CacheapiTest, OwnConsumptionLogsInWithTheCodeAsTypedAndAnEmptyBranch)
{
    client::ScopedProgramVariant variant(client::ProgramVariant::OwnConsumption);
    // Own consumption takes port 1972 for an empty field: give it the server's.
    client->verbindung.cmdline =
        QStringLiteral("1  4711 Selvan-4711 127.0.0.1 %1 ORBISK").arg(server.port());
    ASSERT_TRUE(user_anmeld());
    EXPECT_EQ(client->login.filiale, QString());
    EXPECT_TRUE(client->login.user_anzeige.startsWith(QStringLiteral("4711|")));
    EXPECT_FALSE(client->verbindung.cmdline.isEmpty()) << "own consumption keeps the command line";
    EXPECT_EQ(session_variables(), QStringLiteral("1/0/4711"));
}

// Settings section "Login" points at the test server and the command line gives no start fields,
// so user_anmeld opens FMPass modally. The first round types the inactive user's password and must
// show exactly one box; the second finds the code EXP from the password alone.
TEST_F(CacheapiTest, StartUpLoginThroughTheDialogShowsOneMessagePerConfirmation)
{
    // The start-up: the main window is visible and the login needs the dialog.
    QWidget main;
    main.setWindowTitle(QStringLiteral("ORBISK Retouren: ADM|x"));
    main.show();
    client->main_window.window = [&] { return &main; };
    const QString section = QStringLiteral("Login");
    platform::settings::save(settings_application, section, QStringLiteral("ServerObjekt"), QStringLiteral("0"));
    platform::settings::save(settings_application, section, QStringLiteral("Port"), QString::number(server.port()));
    client->login.login_manuell = true;
    client->verbindung.cmdline = QStringLiteral("-");  // no usable start fields

    on_modal<client::FMPass>([](client::FMPass& w) {
        w.BPASSWORT->setText(QStringLiteral("Ehemalig-Alt1"));
        w.BUSpeich_Click();
    });
    expect_wrong_password();
    EXPECT_FALSE(user_anmeld());
    EXPECT_EQ(boxes().size(), 1u);

    // The next round of the start-up, with the right password.
    client->verbindung.cmdline = QStringLiteral("-");
    on_modal<client::FMPass>([](client::FMPass& w) {
        w.BPASSWORT->setText(QStringLiteral("Retouren-Exp1"));
        w.BUSpeich_Click();
    });
    ASSERT_TRUE(user_anmeld());
    EXPECT_EQ(client->login.personalcode, QStringLiteral("EXP"));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("ORBISK Retouren: ADM|x")) << "the start-up sets the caption itself";

    // The password is stored only in protected form.
    const QString stored = platform::settings::get(settings_application, section, QStringLiteral("Passwort"));
    EXPECT_FALSE(stored.contains(QStringLiteral("Retouren")));
    EXPECT_EQ(pw_wandel_lesen(stored), QStringLiteral("Retouren-Exp1"));

    // A login again from the main window's menu: the dialog confirms and logs in itself.
    client::FMPass& pass = client->fm_pass().get();
    // A modeless FMPass with the main window as parent stands for the menu's login again; unlike
    // the start-up it updates the caption and hides itself after confirming.
    pass.show_modeless(&main);
    pass.BPASSWORT->setText(QStringLiteral("Tavelund-Adm1"));
    pass.BUSpeich_Click();
    EXPECT_EQ(client->login.personalcode, QStringLiteral("ADM"));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("ORBISK Retouren: ADM|Jürgen Weiß"));
    EXPECT_FALSE(pass.isVisible());
    EXPECT_EQ(session_variables(), QStringLiteral("1/0/ADM"));
}

// The command line "login=Test", which gives no start fields, makes the login read settings
// section "Test" instead of "Login". Its stored branch 1 shows in the server dialog and as the
// middle piece of the session variables, 1/1/ADM against 1/0/ADM elsewhere.
TEST_F(CacheapiTest, LoginProfileChoosesTheSettingsSection)
{
    platform::settings::save(settings_application, QStringLiteral("Test"), QStringLiteral("ServerObjekt"), QStringLiteral("2"));
    platform::settings::save(settings_application, QStringLiteral("Test"), QStringLiteral("Port"), QString::number(server.port()));
    platform::settings::save(settings_application, QStringLiteral("Test"), QStringLiteral("Filiale"), QStringLiteral("1"));
    client->login.login_manuell = true;
    client->verbindung.cmdline = QStringLiteral("login=Test");
    on_modal<client::FMPass>([](client::FMPass& w) {
        EXPECT_EQ(cacheapi::client().fm_server()->BFIL->text(), QStringLiteral("1"));
        EXPECT_EQ(cacheapi::client().fm_server()->BWJ->text(), QStringLiteral("2025"));
        w.BPASSWORT->setText(QStringLiteral("Tavelund-Adm1"));
        w.BUSpeich_Click();
    });
    const std::uint64_t before = client->round_trips();
    ASSERT_TRUE(user_anmeld());
    std::cout << "round trips per login (settings and dialog): " << client->round_trips() - before << "\n";
    EXPECT_EQ(client->verbindung.login_name, QStringLiteral("Test"));
    EXPECT_EQ(session_variables(), QStringLiteral("1/1/ADM"));
}

// With KeinDefaultEintrag set, activating the dialog must show the hint box and open FMServer
// modally, where the handler calls mRechts_Click and BUZurück_Click. Afterwards the flag is
// cleared and ServerObjekt in "Login" holds 255.
TEST_F(CacheapiTest, MissingDefaultServerAsksForOneOnActivation)
{
    client::FMPass& pass = client->fm_pass().get();
    pass.KeinDefaultEintrag = true;
    ExpectedBox box;
    box.text = QStringLiteral("Es ist kein Standardserver festgelegt!Bitte wählen Sie aus der Liste die Firma in der Sie arbeiten "
                              "(linke Maustaste Click) und bestätigen Sie mit der rechten Maustaste (Eintrag als Standard) speichern.");
    box.title = QStringLiteral("Standardserver?");
    expect_box(box);
    on_modal<client::FMServer>([](client::FMServer& w) {
        w.mRechts_Click();
        w.BUZurück_Click();
    });
    pass.Form_Activate();
    EXPECT_FALSE(pass.KeinDefaultEintrag);
    EXPECT_EQ(platform::settings::get(settings_application, QStringLiteral("Login"), QStringLiteral("ServerObjekt")),
              QStringLiteral("255"));
}

// Hiding the dialog from code must not end the program, while the user's close box on it must. The
// dialog is shown again before user_close because it was hidden.
TEST_F(CacheapiTest, CloseBoxOfTheLoginDialogEndsTheProgram)
{
    client::FMPass& pass = client->fm_pass().get();
    pass.show_modeless(nullptr);
    pass.hide_window();
    EXPECT_FALSE(process_ended()) << "hiding from code does not";
    pass.show_modeless(nullptr);
    user_close(pass);
    EXPECT_TRUE(process_ended());
}
