// Selvan's booking window: the printers, "Starten" without a printer, the job end to end against
// the test server, and the wait on the fake clock: the progress texts in turn, each outcome, the
// time limit, stopping the wait, a server restart meanwhile and a second booking refused.
#include "FMVerbuch.h"
#include "SelvanFixture.h"

#include "platform/testing/TestSupport.h"
#include "server/routines/Registry.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>

using namespace orbisk;
using namespace orbisk::selvan;
using namespace orbisk::platform::testing;
using orbisk::selvan::testing::SelvanHarness;

namespace {

const QString ok_title = QStringLiteral("Verbuchen");

ExpectedBox box(const QString& text, platform::MsgIcon icon, bool contains = false)
{
    ExpectedBox e;
    e.text = text;
    e.title = ok_title;
    e.icon = icon;
    e.text_contains = contains;
    return e;
}

QString knoten(SelvanHarness& h) { return h.m(QStringLiteral("S P0=$G(^SELV(1,\"R\"))")); }

// The booking window of a logged-in start window, the printer LASER1 chosen.
FMVerbuch& verbuch(SelvanHarness& h)
{
    FMStart& w = h.load();
    w.show();
    h.settle();
    FMVerbuch& v = w.verbuch();
    for (int i = 0; i < v.Drucker->item_count(); ++i)
        if (v.Drucker->item_key(i) == QStringLiteral("LASER1"))
            v.Drucker->set_current_index(i);
    v.show();
    return v;
}

// The server's LK does nothing: the test writes the result node itself (with its scripted
// texts) while the window waits. The real job guard still takes the company's lock.
struct ScriptedJob {
    ScriptedJob()
    {
        routines::register_routines(routines);
        const mumps::RoutineEntry real = routines.find("LK", "QXUSLVA");
        routines.add("LK^QXUSLVA", real.max_args, [this, real](mumps::Session& s, std::span<const std::string> args) {
            if (held)
                gate.wait();
            return held ? real.function(s, args) : std::optional<std::string>();
        });
        // The real guard, and a count of the jobs still holding it: the test writes the outcome
        // itself, so the job may still be ending (or not yet begun) when the window has read it.
        routines.set_job_guard("LK^QXUSLVA", [this, guard = real.job_guard](mumps::Session& s, std::span<const std::string> args) {
            std::shared_ptr<void> held = guard(s, args);
            std::lock_guard lock(mutex);
            ++holding;
            return std::shared_ptr<void>(nullptr, [this, held](void*) mutable {
                held.reset();
                std::lock_guard lock(mutex);
                --holding;
                released.notify_all();
            });
        });
    }
    // Before the next start: every job started so far has ended.
    void wait_until_ended()
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(released.wait_for(lock, std::chrono::seconds(10), [this] { return holding == 0; }));
    }
    orbisk::testing::TestServer::Options options() const
    {
        orbisk::testing::TestServer::Options o;
        o.routines = &routines;
        return o;
    }
    mumps::RoutineRegistry routines;
    bool held = false;  // LK waits at the gate, then books for real
    std::latch gate{1};
    std::mutex mutex;
    std::condition_variable released;
    int holding = 0;
};

// Opens the gate when it goes, before the server it belongs to stops and waits for the job.
struct GateOpener {
    ScriptedJob& job;
    ~GateOpener() { job.gate.count_down(); }
};

// Writes the texts into the result node, one every step_ms of the fake clock.
class NodeScript {
public:
    NodeScript(SelvanHarness& h, std::vector<QString> texts, int step_ms = 700)
        : h_(h), texts_(std::move(texts)), timer_(nullptr, step_ms)
    {
        QObject::connect(&timer_, &platform::Timer::fired, [this] { next(); });
        timer_.set_enabled(true);
    }

private:
    void next()
    {
        if (i_ == texts_.size()) {
            timer_.set_enabled(false);
            return;
        }
        h_.m(QStringLiteral("S ^SELV(1,\"R\")=\"") + texts_[i_++] + u'"');
    }
    SelvanHarness& h_;
    std::vector<QString> texts_;
    std::size_t i_ = 0;
    platform::Timer timer_;
};

// After every outcome: idle again, hidden, the list loaded again from its first page.
void expect_idle_and_list_reloaded(SelvanHarness& h, FMVerbuch& v, const QString& newest)
{
    EXPECT_FALSE(v.isVisible());
    EXPECT_FALSE(v.Status->isVisible());
    EXPECT_TRUE(v.BUStart->isEnabled());
    EXPECT_TRUE(v.BUAusst->isEnabled());
    EXPECT_EQ(v.BUAusst->text(), QStringLiteral("Ausstieg"));
    EXPECT_FALSE(v.wartet());
    EXPECT_EQ(h.state.liste_zeilen[1].nr(), newest);
}

}  // namespace

TEST(SelvanVerbuch, ThePrintersOfTheServerAndNoneChosen)
{
    SelvanHarness h;
    FMStart& w = h.load();
    h.m(QStringLiteral("S ^SELV(1,\"R\")=\"vorher\""));
    FMVerbuch& v = w.verbuch();
    ASSERT_EQ(v.Drucker->item_count(), 2);
    EXPECT_EQ(v.Drucker->item_text(0), QStringLiteral("Laser Einkauf"));
    EXPECT_EQ(v.Drucker->item_key(0), QStringLiteral("LASER1"));
    EXPECT_EQ(v.Drucker->item_key(1), QStringLiteral("LASER2"));
    EXPECT_EQ(v.Drucker->current_index(), -1);
    EXPECT_FALSE(v.Status->isVisible());

    ExpectedBox e;
    e.text = QStringLiteral("Kein Drucker ausgewählt");
    e.title = QStringLiteral("Fehler");
    e.icon = platform::MsgIcon::error;
    expect_box(e);
    v.BUStart_Click();
    EXPECT_EQ(knoten(h), QStringLiteral("vorher")) << "nothing sent";
    EXPECT_TRUE(v.BUStart->isEnabled());
    script().check_all_used();
}

TEST(SelvanVerbuch, TheJobBooksEndToEndAndNothingTwice)
{
    SelvanHarness h;
    FMVerbuch& v = verbuch(h);
    // The job runs in real time while the fake clock only moves with each poll.
    v.zeitlimit = std::chrono::hours(24 * 30);
    const QString newest = h.state.liste_zeilen[1].nr();
    expect_box(box(QStringLiteral("Verbucht in Lagerkorrektur 3"), platform::MsgIcon::information));
    v.BUStart_Click();
    script().check_all_used();
    expect_idle_and_list_reloaded(h, v, newest);
    EXPECT_EQ(knoten(h), QStringLiteral("OK`3"));
    EXPECT_EQ(h.m(QStringLiteral("S P0=$P(^SELV(1,\"LK\",3),\"`\",5)")), QStringLiteral("17"));
    EXPECT_EQ(h.state.liste_zeilen[1].lknr(), QStringLiteral("3")) << "the list shows the booking";

    // The window was only hidden: the printer stays chosen.
    v.show();
    EXPECT_EQ(v.Drucker->item_key(v.Drucker->current_index()), QStringLiteral("LASER1"));
    expect_box(box(QStringLiteral("Nichts zu verbuchen"), platform::MsgIcon::information));
    v.BUStart_Click();
    script().check_all_used();
    EXPECT_EQ(h.m(QStringLiteral("S P0=^SELV(1,\"LK\")")), QStringLiteral("3"));
}

TEST(SelvanVerbuch, EachProgressTextInTurnThenTheOutcome)
{
    struct Case {
        const char* result;
        const char* message;
        platform::MsgIcon icon;
    };
    const Case cases[] = {
        {"OK`123", "Verbucht in Lagerkorrektur 123", platform::MsgIcon::information},
        {"OK`124`Druck auf Laser Einkauf nicht angenommen",
         "Verbucht in Lagerkorrektur 124\nDruck auf Laser Einkauf nicht angenommen", platform::MsgIcon::warning},
        {"OK`", "Nichts zu verbuchen", platform::MsgIcon::information},
        {"ERR`Berechtigung zu gering", "Fehler bei Verbuchen Berechtigung zu gering", platform::MsgIcon::error},
    };
    ScriptedJob job;
    SelvanHarness h(job.options());
    FMVerbuch& v = verbuch(h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        v.show();
        QStringList shown;
        const QMetaObject::Connection seen = QObject::connect(v.Status, &QLineEdit::textChanged, [&](const QString& t) {
            if (v.Status->isVisible())
                shown << t;
        });
        // A record saved meanwhile: the reloaded list begins with it.
        h.m(QStringLiteral("S ^SELV(1,1,900)=^SELV(1,1,1),$P(^SELV(1,1,900),\"`\",4)=0"));
        NodeScript script_node(h, {QStringLiteral("Lese"), QStringLiteral("Verbuche 3 von 17"), QString::fromLatin1(c.result)});
        expect_box(box(QString::fromUtf8(c.message), c.icon));
        job.wait_until_ended();
        v.BUStart_Click();
        QObject::disconnect(seen);
        script().check_all_used();
        EXPECT_EQ(shown, (QStringList{QStringLiteral("Verbuchung gestartet"), QStringLiteral("Lese"),
                                      QStringLiteral("Verbuche 3 von 17")}));
        expect_idle_and_list_reloaded(h, v, QStringLiteral("900"));
        h.m(QStringLiteral("K ^SELV(1,1,900)"));
    }
}

TEST(SelvanVerbuch, TheWaitEndsAfterTheTimeLimitWithoutProgress)
{
    ScriptedJob job;
    SelvanHarness h(job.options());
    FMVerbuch& v = verbuch(h);
    const QString newest = h.state.liste_zeilen[1].nr();
    ASSERT_EQ(v.zeitlimit, std::chrono::minutes(10));
    // Progress every 6 minutes three times: each change starts the limit again.
    NodeScript progress(h, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 6 * 60 * 1000);
    const QDateTime start = platform::now();
    expect_box(box(QStringLiteral("seit 10 Minuten keinen Fortschritt"), platform::MsgIcon::warning, true));
    v.BUStart_Click();
    script().check_all_used();
    const qint64 minutes = start.secsTo(platform::now()) / 60;
    EXPECT_GE(minutes, 28);
    EXPECT_LE(minutes, 29);
    expect_idle_and_list_reloaded(h, v, newest);
}

TEST(SelvanVerbuch, AbbrechenStopsOnlyTheWait)
{
    ScriptedJob job;
    SelvanHarness h(job.options());
    FMVerbuch& v = verbuch(h);
    const QString newest = h.state.liste_zeilen[1].nr();
    platform::Timer user(nullptr, 2000, true);
    bool could_click = false;
    QObject::connect(&user, &platform::Timer::fired, [&] {
        could_click = v.BUAusst->isEnabled() && v.BUAusst->text() == QStringLiteral("Abbrechen") && !v.BUStart->isEnabled();
        v.BUAusst->click();
    });
    user.set_enabled(true);
    expect_box(box(QStringLiteral("läuft auf dem Server weiter"), platform::MsgIcon::information, true));
    v.BUStart_Click();
    script().check_all_used();
    EXPECT_TRUE(could_click);
    expect_idle_and_list_reloaded(h, v, newest);
    EXPECT_EQ(knoten(h), QStringLiteral("Verbuchung gestartet")) << "the server's side is left alone";
}

TEST(SelvanVerbuch, AServerRestartDuringTheWaitEndsInItsError)
{
    ScriptedJob job;
    SelvanHarness h(job.options());
    FMVerbuch& v = verbuch(h);
    platform::Timer restart(nullptr, 1500, true);
    QObject::connect(&restart, &platform::Timer::fired, [&] {
        h.m(QStringLiteral("S ^SELV(1,\"R\")=\"Verbuche 17 Selvanore\""));
        h.server.restart();
    });
    restart.set_enabled(true);
    expect_box(box(QStringLiteral("Fehler bei Verbuchen Server neu gestartet"), platform::MsgIcon::error));
    v.BUStart_Click();
    script().check_all_used();
    EXPECT_FALSE(v.isVisible());
}

TEST(SelvanVerbuch, ASecondBookingWhileOneRunsIsRefusedAndTheFirstGoesOn)
{
    ScriptedJob job;
    job.held = true;
    SelvanHarness h(job.options());
    GateOpener opener{job};
    FMVerbuch& v = verbuch(h);
    // Another workstation's booking of company 1 is running.
    h.m(QStringLiteral("J LK^QXUSLVA(1,0,\"ADM|Andere\",\"LASER2\")"));
    ExpectedBox refused;
    refused.text = QStringLiteral("Verbuchung läuft bereits");
    refused.text_contains = true;
    expect_box(refused);
    v.BUStart_Click();
    script().check_all_used();
    EXPECT_FALSE(v.isVisible());
    EXPECT_EQ(knoten(h), QStringLiteral("Verbuchung gestartet")) << "the running one's node";
}
