// Connection and server use: the pattern of attempts, nested uses, the idle close and the silent
// reconnect, the server commands.
#include "CacheapiFixture.h"

#include "FMServer.h"
#include "ProgramVariant.h"

#include "platform/Clock.h"
#include "platform/MousePointer.h"

#include <QRegularExpression>

using namespace orbisk;
using namespace orbisk::cacheapi;
using namespace orbisk::platform::testing;
using cacheapi::testing::CacheapiTest;

namespace {

// Shown once, after the third failed attempt of the first series and before the server dialog
// opens.
const QString first_message = QStringLiteral("Server nach 3 Versuchen nicht erreichbar!\n"
                                             "Wahrscheinlich sind keine freien Lizenzen verfügbar!\n"
                                             "Bitte Kontrollieren Sie die Verbindungsdaten");
// Shown when the second series fails as well, just before the program ends.
const QString last_message =
    QStringLiteral("Der Server ist nicht erreichbar!\n"
                   "Wahrscheinlich sind keine Lizenzen frei. Die Anwendung wird beendet!\n"
                   "Bitte Versuchen Sie die Anmeldung zu einem späteren Zeitpunk noch ein mal.");

void expect_warning(const QString& text, MsgIcon icon)
{
    ExpectedBox box;
    box.text = text;
    box.title = QStringLiteral("Anmeldung an Caché");
    box.icon = icon;
    expect_box(box);
}

// Elapsed seconds on the platform clock from the start time the tests assume; each wait between
// connect attempts moves this clock by ten seconds.
qint64 seconds_since_start() { return QDateTime(QDate(2026, 3, 2), QTime(8, 0)).secsTo(platform::now()); }

}  // namespace

TEST_F(CacheapiTest, ServerThatAnswersAtTheFifthAttempt)
{
    // With the server stopped, every connect attempt fails until the timer starts it again.
    server.stop();
    // Attempts at 0, 10, 20 s; the dialog; then 20 (at once) and 30 s: the server is back at 25 s.
    platform::Timer back(nullptr, 25000, true);
    QObject::connect(&back, &platform::Timer::fired, [&] { server.start(); });
    back.set_enabled(true);
    point_at_server();

    expect_warning(first_message, MsgIcon::warning);
    // The server dialog opens modally after the first message; hiding it lets the second series
    // begin.
    on_modal("FMServer", [](platform::Window& w) { w.hide_window(); });
    db_open();

    EXPECT_TRUE(connected());
    EXPECT_EQ(seconds_since_start(), 30);
    // Only the first message appeared: the connection came within the second series, before any
    // final message.
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_FALSE(process_ended());
    EXPECT_EQ(client->db_anz, 1);
    // Once connected the series is over, so a later use does not wait on it.
    EXPECT_FALSE(connect_series_running());
    // Balances the db_open above.
    db_release(false);
}

TEST_F(CacheapiTest, ServerThatNeverAnswersEndsTheProgram)
{
    server.stop();
    expect_warning(first_message, MsgIcon::warning);
    bool dialog_shown = false;
    on_modal("FMServer", [&](platform::Window& w) {
        dialog_shown = true;
        // The dialog opens right after the third attempt at 20 s, with no further wait.
        EXPECT_EQ(seconds_since_start(), 20);
        w.hide_window();
    });
    expect_warning(last_message, MsgIcon::error);
    // Set beforehand to show that ending the program clears the displayed user.
    client->login.user_anzeige = QStringLiteral("ADM|x");

    // When the second series fails too, db_open throws after the final message.
    EXPECT_THROW(db_open(), db::Error);

    EXPECT_TRUE(dialog_shown);
    EXPECT_EQ(seconds_since_start(), 40);  // 0, 10, 20 | 20, 30, 40
    EXPECT_TRUE(process_ended());
    // The end is requested once, not once per failed series.
    EXPECT_EQ(process_end_count(), 1);
    EXPECT_TRUE(client->login.user_anzeige.isEmpty());
    // Nothing more is shown once the program ends.
    bool fehler = false;
    // After the end dbcall answers empty and sets fehler.
    EXPECT_EQ(dbcall(QStringLiteral("D ^%XTT"), fehler), QString());
    EXPECT_TRUE(fehler);
    EXPECT_EQ(boxes().size(), 2u);
}

TEST_F(CacheapiTest, ServerUseDuringAWaitJoinsTheRunningSeries)
{
    server.stop();
    // The server is back at 15 s, between the attempts at 10 and 20 s, so the third attempt of the
    // first series connects.
    platform::Timer back(nullptr, 15000, true);
    QObject::connect(&back, &platform::Timer::fired, [&] { server.start(); });
    back.set_enabled(true);
    // A window event at 5 s that needs the server: it waits with the series, which connects at
    // 20 s, and gets its answer. One series: no message, no dialog.
    QString answer;
    platform::Timer event(nullptr, 5000, true);
    // The call inside the timer event starts no series of its own; it returns only after db_open's
    // series has connected.
    QObject::connect(&event, &platform::Timer::fired, [&] {
        bool fehler = false;
        answer = dbcall(QStringLiteral("S P0=$P(^FA(0),\"`\",2) W P0"), fehler);
        EXPECT_FALSE(fehler);
    });
    event.set_enabled(true);
    point_at_server();

    db_open();

    EXPECT_TRUE(connected());
    EXPECT_EQ(answer, QStringLiteral("2025"));
    EXPECT_TRUE(boxes().empty());
    // The event at 5 s waited inside the series until its third attempt at 20 s.
    EXPECT_EQ(seconds_since_start(), 20);
    // The nested call balanced its own use, leaving only db_open's open.
    EXPECT_EQ(client->db_anz, 1);
}

TEST_F(CacheapiTest, NestedUsesIdleCloseAndSilentReconnectWithTheToken)
{
    // The login stores the token that later rebinds a new session.
    ASSERT_TRUE(login_with(QStringLiteral("ADM"), QStringLiteral("Tavelund-Adm1")));
    EXPECT_FALSE(client->token.isEmpty());

    db_open();
    db_open();
    // Two opens and one release leave one use open, and while a use is open the idle timer does
    // not close the connection.
    db_release(false);
    advance_ms(61000);
    EXPECT_TRUE(connected()) << "the outer use is still open";
    db_release(false);
    // The idle close comes exactly 60 s after the last release: still connected at 59 s, closed at
    // 60 s.
    advance_ms(59000);
    EXPECT_TRUE(connected());
    advance_ms(1000);
    EXPECT_FALSE(connected()) << "closed 60 s after the last use ended";
    EXPECT_EQ(client->db_anz, 0);

    // The next use reconnects without a word, sets the three variables and binds the session
    // again with the token (the probe line needs a bound session).
    EXPECT_EQ(session_variables(), QStringLiteral("1/0/ADM"));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(CacheapiTest, ServerRestartedBetweenTwoUses)
{
    ASSERT_TRUE(login_with(QStringLiteral("ADM"), QStringLiteral("Tavelund-Adm1")));
    EXPECT_EQ(session_variables(), QStringLiteral("1/0/ADM"));
    server.restart();
    // The restarted server listens on the same port, so the stored connection data still fit it.
    ASSERT_EQ(server.port(), client->verbindung.server_port.toUShort());
    // The next use reconnects and rebinds with the token, showing no box.
    EXPECT_EQ(session_variables(), QStringLiteral("1/0/ADM"));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(CacheapiTest, ReleaseWithoutOpenDriftsAndDisconnectResets)
{
    // A release with nothing open is not refused: it drives db_anz to -1 and still arms the idle
    // timer.
    db_release(false);
    EXPECT_EQ(client->db_anz, -1);
    EXPECT_TRUE(client->fm_server()->Lock->enabled());
    // cache_disconnect sets the count back to 0 and disarms the idle timer.
    cache_disconnect();
    EXPECT_EQ(client->db_anz, 0);
    EXPECT_FALSE(client->fm_server()->Lock->enabled());
}

TEST_F(CacheapiTest, FailedCommandShowsTheErrorBoxAndResetsThePointer)
{
    // In the Returns variant the context starts with the function's name; in OwnConsumption it is
    // the context alone.
    struct Case {
        client::ProgramVariant variant;
        const char* context;
    } cases[] = {
        {client::ProgramVariant::Returns, "cacheapi.dbcall Ungültige Anfrage! Kein Ergebnis gefunden\n\n"
                                          "DBCall Aufruf von QX.Windwos Xecute S X=1"},
        {client::ProgramVariant::OwnConsumption, "Ungültige Anfrage! Kein Ergebnis gefunden\n\n"
                                                 "DBCall Aufruf von QX.Windwos Xecute S X=1"},
    };
    for (const Case& c : cases) {
        client::ScopedProgramVariant variant(c.variant);
        ExpectedBox box;
        box.text = QStringLiteral("Vorgang: %1.").arg(QString::fromUtf8(c.context));
        box.text_contains = true;
        box.title = QStringLiteral("Caché Zugriffsfehler");
        box.icon = MsgIcon::warning;
        expect_box(box);
        // The hourglass is set first so the test can see that the failed call puts the pointer
        // back.
        platform::set_screen_pointer(platform::MousePointer::hourglass);
        bool fehler = false;
        // The failed call answers empty and sets fehler.
        EXPECT_EQ(dbcall(QStringLiteral("S X=1"), fehler), QString());
        EXPECT_TRUE(fehler);
        EXPECT_NE(platform::screen_pointer(), platform::MousePointer::hourglass);
        // The box ends with the error number, which may be negative, then a line of text and two
        // line breaks.
        EXPECT_TRUE(boxes().back().text.contains(QRegularExpression(QStringLiteral("\\.\n\nFehler: -?\\d+\n.+\n\n$"))))
            << boxes().back().text.toStdString();
    }
}

TEST_F(CacheapiTest, OwnConsumptionStartsTheIdleTimerAtEveryRelease)
{
    // In this variant no use count is kept, and each release arms the idle timer even with another
    // open outstanding.
    client::ScopedProgramVariant variant(client::ProgramVariant::OwnConsumption);
    db_open();
    db_open();
    db_release(false);
    EXPECT_TRUE(client->fm_server()->Lock->enabled());
    EXPECT_EQ(client->db_anz, 0) << "no nesting count";
}

TEST(CacheapiLines, SetupLine)
{
    // Firma and filiale must be plain unsigned digits: an empty filiale becomes 0 while an empty
    // firma is refused. A quote in the code is doubled as in an M string, and a line break in it
    // is refused.
    struct Case {
        const char* firma;
        const char* filiale;
        const char* code;
        const char* want;  // nullptr: refused
    } cases[] = {
        {"1", "0", "ADM", R"(S FIRMA=1,FIL=0,PERSONAL="ADM")"},
        {"2", "", "EXP", R"(S FIRMA=2,FIL=0,PERSONAL="EXP")"},
        {"1", "5", "AB\"C", R"(S FIRMA=1,FIL=5,PERSONAL="AB""C")"},
        {"1,^X=1", "0", "ADM", nullptr},
        {"1", "0 K ^FA", "ADM", nullptr},
        {"", "0", "ADM", nullptr},
        {"1", "-1", "ADM", nullptr},
        {"1", "0", "A\nB", nullptr},
    };
    for (const Case& c : cases) {
        LoginDaten l;
        l.firma = QString::fromUtf8(c.firma);
        l.filiale = QString::fromUtf8(c.filiale);
        l.personalcode = QString::fromUtf8(c.code);
        if (c.want)
            EXPECT_EQ(setup_line(l), QString::fromUtf8(c.want)) << c.firma << "/" << c.filiale;
        else
            EXPECT_THROW(setup_line(l), db::Error) << c.firma << "/" << c.filiale;
    }
}

TEST(CacheapiLines, ListAnswerSplit)
{
    const QChar ff(255), ga(96);
    struct Case {
        QString answer;
        QChar delimiter;
        std::vector<QString> want;
    } cases[] = {
        {QStringLiteral("1`Eins") + ff + QStringLiteral("2`Zwei") + ff, ff, {"1`Eins", "2`Zwei"}},
        {QStringLiteral("a``b"), ga, {"a", "", "b"}},
        {QStringLiteral("a`b`"), ga, {"a", "b"}},
        {QStringLiteral("`a"), ga, {"", "a"}},
    };
    for (const Case& c : cases) {
        std::vector<QString> elements;
        // The answer is split at each delimiter and the count returned; empty elements are kept,
        // except that one trailing empty element is dropped.
        const int n = xecute_liste(c.answer, c.delimiter, elements);
        ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.answer.toStdString();
        // The vector is grown to at least ten elements whatever the count.
        EXPECT_EQ(elements.size(), 10u);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(elements[i], c.want[i]);
    }

    std::vector<QString> elements(10, QStringLiteral("alt"));
    // An empty answer gives 0 and leaves every element as it was.
    EXPECT_EQ(xecute_liste(QString(), ga, elements), 0);
    EXPECT_EQ(elements, std::vector<QString>(10, QStringLiteral("alt")));
    EXPECT_EQ(xecute_liste(QStringLiteral("x"), ga, elements), 1);
    EXPECT_EQ(elements[1], QStringLiteral("alt")) << "elements beyond the count keep what they held";

    QString eleven;
    for (int i = 1; i <= 11; ++i)
        eleven += QString::number(i) + ga;
    // Eleven elements grow the vector past ten, here to twenty.
    EXPECT_EQ(xecute_liste(eleven, ga, elements), 11);
    EXPECT_EQ(elements.size(), 20u);
    EXPECT_EQ(elements[10], QStringLiteral("11"));
}
