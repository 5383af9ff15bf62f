// A watched program asked to stop: one that ends on the request, and one that ignores it and is
// killed after the grace time, also when its handle was dropped at once.
#include "platform/ProgramStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/types.h>

using namespace orbisk::platform;

namespace {

// The shell's own process id, written by it to a file, read once it is there.
const QString deaf_program = QStringLiteral("trap '' TERM; echo $$ > \"$0\"; while :; do sleep 0.1; done");

bool wait_until(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return true;
}

}  // namespace

TEST(ProgramStart, StopEndsAProgramThatHeedsIt)
{
    auto p = start_watched_program(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_EQ(p->state(), StartedProgram::State::running);
    p->stop();
    EXPECT_TRUE(wait_until([&] { return p->state() != StartedProgram::State::running; }, 2000));
}

TEST(ProgramStart, AProgramThatIgnoresStopIsKilledAfterTheGraceTimeEvenWithoutItsHandle)
{
    const QString pid_file = QDir::temp().filePath(QStringLiteral("orbisk-deaf-%1").arg(QCoreApplication::applicationPid()));
    QFile::remove(pid_file);
    auto p = start_watched_program(QStringLiteral("sh"), {QStringLiteral("-c"), deaf_program, pid_file});
    ASSERT_EQ(p->state(), StartedProgram::State::running);
    ASSERT_TRUE(wait_until([&] { return QFile::exists(pid_file) && QFile(pid_file).size() > 0; }, 3000));
    QFile f(pid_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pid_t pid = static_cast<pid_t>(f.readAll().trimmed().toLong());
    ASSERT_GT(pid, 0);

    p->stop();
    p.reset();  // the window lets go of it at once
    const auto alive = [pid] { return ::kill(pid, 0) == 0; };
    QThread::msleep(500);
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive()) << "the request alone does not end it";
    EXPECT_TRUE(wait_until([&] { return !alive(); }, StartedProgram::stop_grace_ms + 3000));
    QFile::remove(pid_file);
}
