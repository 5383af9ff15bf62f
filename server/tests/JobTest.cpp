/*
 * Tests the J command with a routine the test registers, which blocks on a gate the test opens.
 * While the job waits, a second session can see what it has already written. The tests check that
 * the J line returns before the job ends, that the job outlives the session that started it, and
 * that stopping the server waits for it.
 */
#include "TestServer.h"

#include "server/mumps/Session.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <future>

namespace orbisk::server::testing {
namespace {

using namespace std::chrono_literals;

// RUN^ZJOB(name): marks itself started, waits for the test to open the gate, then finishes.
struct GatedJob {
    std::promise<void> started, gate, finished;
    mumps::RoutineRegistry routines;

    GatedJob() {
        // A shared_future can be copied into the routine's lambda and waited on from the job's
        // thread, while the test keeps the promise that opens it.
        std::shared_future<void> open = gate.get_future().share();
        routines.add("RUN^ZJOB", 1, [this, open](mumps::Session& s, std::span<const std::string> args) {
            // The started mark is written before the wait, so another session can see it while
            // ^JOB(name) is still unset.
            s.store().set("JOB", {args[0], "started"}, "1");
            // Each promise may be set only once, so a GatedJob serves a single run of the routine.
            started.set_value();
            open.wait();
            s.store().set("JOB", {args[0]}, "done");
            finished.set_value();
            return std::optional<std::string>();
        });
    }
};

TEST(Job, RunsInItsOwnSessionCommitsAsItGoesAndOutlivesItsCaller) {
    GatedJob job;
    TestServer server(&job.routines);
    auto observer = server.client();
    {
        auto caller = server.client();
        caller->xecute("S NAME=\"a\"");
        // Arguments are evaluated in the caller's session; the line returns at once.
        EXPECT_EQ(caller->xecute("J RUN^ZJOB(NAME) S P0=\"back\""), "back");
        ASSERT_EQ(job.started.get_future().wait_for(60s), std::future_status::ready);
        // The job is parked at the gate: the started mark "1" is visible, and $G of the unset
        // ^JOB("a") gives "", making "1/".
        EXPECT_EQ(observer->xecute("S P0=$G(^JOB(\"a\",\"started\"))_\"/\"_$G(^JOB(\"a\"))"), "1/");
    }
    // The caller's client was destroyed at the end of the block, so the job finishing after this
    // shows it outlived its caller.
    job.gate.set_value();
    ASSERT_EQ(job.finished.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_EQ(observer->xecute("S P0=$G(^JOB(\"a\"))"), "done");
}

TEST(Job, AnUnknownRoutineFailsInTheCaller) {
    TestServer server;
    auto c = server.client();
    try {
        c->xecute("J NOSUCH^ZZNONE");
        FAIL() << "no error";
    } catch (const wire::CallError& e) {
        EXPECT_NE(e.description().find("NOROUTINE"), std::string::npos) << e.description();
    }
    EXPECT_EQ(c->xecute("S P0=1"), "1");
}

TEST(Job, StopWaitsForRunningJobs) {
    GatedJob job;
    TestServer server(&job.routines);
    server.client()->xecute("J RUN^ZJOB(\"b\")");
    ASSERT_EQ(job.started.get_future().wait_for(60s), std::future_status::ready);
    auto finished = job.finished.get_future();
    // stop() runs on another thread because it blocks until the job ends, and the job cannot end
    // until this thread opens the gate.
    auto stopped = std::async(std::launch::async, [&] { server.stop(); });
    job.gate.set_value();
    stopped.get();
    EXPECT_EQ(finished.wait_for(0s), std::future_status::ready);
    // Opening the database file after the stop shows that the job's last write was committed.
    auto store = store::Connection::open(server.data_dir() / "data" / "ORBISK.db");
    EXPECT_EQ(store->get("JOB", {"b"}).value_or(""), "done");
}

}  // namespace
}  // namespace orbisk::server::testing
