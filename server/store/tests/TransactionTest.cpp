#include "server/store/Store.h"
#include "TempFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace orbisk::store {
namespace {

// Each case for connections any process may share, and for those of one process alone (the server's).
class TransactionTest : public ::testing::TestWithParam<Connection::Users> {
protected:
    std::unique_ptr<Connection> open() { return Connection::open(file.path(), GetParam()); }

    testing::TempFile file;
    std::unique_ptr<Connection> db = open();
};

INSTANTIATE_TEST_SUITE_P(Users, TransactionTest,
                         ::testing::Values(Connection::Users::any_process, Connection::Users::this_process),
                         [](const auto& info) {
                             return info.param == Connection::Users::any_process ? "AnyProcess" : "ThisProcess";
                         });

TEST_P(TransactionTest, RollbackLeavesNothing) {
    db->set("X", {"1"}, "before");
    db->begin(true);
    EXPECT_TRUE(db->in_transaction());
    db->set("X", {"1"}, "changed");
    db->set("X", {"2", "3"}, "new");
    db->kill("X", {"1"});
    db->rollback();
    EXPECT_FALSE(db->in_transaction());
    EXPECT_EQ(db->get("X", {"1"}), "before");
    EXPECT_EQ(db->data("X", {"2"}), 0);
}

TEST_P(TransactionTest, GuardRollsBackOnAnExceptionAndCommitsOtherwise) {
    try {
        Transaction t(*db, true);
        db->set("X", {"1"}, "lost");
        throw StoreError("failing call");
    } catch (const StoreError&) {
    }
    EXPECT_FALSE(db->in_transaction());
    EXPECT_EQ(db->get("X", {"1"}), std::nullopt);

    {
        Transaction t(*db, true);
        db->set("X", {"1"}, "kept");
        t.commit();
    }
    EXPECT_EQ(open()->get("X", {"1"}), "kept");
}

TEST_P(TransactionTest, MisuseRaisesStoreError) {
    EXPECT_THROW(db->commit(), StoreError);
    db->begin(false);
    EXPECT_THROW(db->begin(true), StoreError);
    db->rollback();
    db->rollback();  // nothing open: no error, so a guard may always roll back
}

TEST_P(TransactionTest, OtherConnectionsSeeOnlyCommittedWrites) {
    auto other = open();
    db->begin(true);
    db->set("X", {"1"}, "pending");
    EXPECT_EQ(other->get("X", {"1"}), std::nullopt);
    db->commit();
    EXPECT_EQ(other->get("X", {"1"}), "pending");
}

TEST_P(TransactionTest, TheChangeMarkMovesWithEveryWriteHereAndEveryCommitElsewhere) {
    db->set("X", {"1"}, "a");
    auto other = open();
    const auto start = db->change_mark();
    EXPECT_EQ(db->get("X", {"1"}), "a");
    EXPECT_EQ(db->change_mark(), start);  // reading changes nothing

    db->begin(true);
    db->set("X", {"1"}, "b");
    const auto written = db->change_mark();
    EXPECT_NE(written, start);
    db->rollback();  // what was rolled back counts as written: the mark does not return
    EXPECT_NE(db->change_mark(), start);

    const auto before = db->change_mark();
    db->begin(false);
    EXPECT_EQ(db->change_mark(), before);
    db->commit();
    other->set("X", {"2"}, "c");  // another connection's commit
    db->begin(false);
    EXPECT_NE(db->change_mark(), before);
    db->commit();
    const auto after = db->change_mark();
    other->get("X", {"2"});
    EXPECT_EQ(db->change_mark(), after);
}

TEST_P(TransactionTest, SecondWriterWaitsForTheFirstInsteadOfFailing) {
    db->set("N", {}, "0");
    auto other = open();

    db->begin(true);
    db->set("N", {}, "1");
    std::promise<void> started;
    auto second = std::async(std::launch::async, [&] {
        started.set_value();
        Transaction t(*other, true);
        const int n = std::stoi(other->get("N", {}).value());
        other->set("N", {}, std::to_string(n + 1));
        t.commit();
    });
    started.get_future().wait();
    // Give the second writer time to run into the lock; the outcome does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    db->commit();
    EXPECT_NO_THROW(second.get());
    EXPECT_EQ(db->get("N", {}), "2");
}

// A child writes calls of two nodes each and acknowledges every commit through a pipe;
// after kill -9, every acknowledged call is there and no call is half there.
TEST_P(TransactionTest, KillNineLosesNoAcknowledgedCallAndLeavesNoneHalfWritten) {
    // A file kept by one process alone is open in no other meanwhile.
    if (GetParam() == Connection::Users::this_process) db.reset();
    int ack[2];
    ASSERT_EQ(pipe(ack), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ack[0]);
        auto c = open();
        for (int i = 1;; ++i) {
            Transaction t(*c, true);
            c->set("C", {std::to_string(i), "a"}, std::to_string(i));
            c->set("C", {std::to_string(i), "b"}, std::string(1000, 'x'));
            c->set("C", {}, std::to_string(i));
            t.commit();
            if (write(ack[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    close(ack[1]);
    int last = 0;
    while (last < 50 && read(ack[0], &last, sizeof last) == sizeof last) {}
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    for (int i; read(ack[0], &i, sizeof i) == sizeof i;) last = i;
    close(ack[0]);
    ASSERT_GE(last, 50);

    auto after = open();
    const int top = std::stoi(after->get("C", {}).value());
    EXPECT_GE(top, last);
    for (int i = 1; i <= top; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_EQ(after->get("C", {n, "a"}), n);
        ASSERT_EQ(after->get("C", {n, "b"}), std::string(1000, 'x'));
    }
    EXPECT_EQ(after->data("C", {std::to_string(top + 1)}), 0);
}

}  // namespace
}  // namespace orbisk::store
