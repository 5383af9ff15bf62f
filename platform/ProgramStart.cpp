#include "platform/ProgramStart.h"

#include <QObject>
#include <QProcess>
#include <QTimer>

namespace orbisk::platform {

namespace {
std::function<bool(const QString&, const QStringList&)>& hook()
{
    static std::function<bool(const QString&, const QStringList&)> h;
    return h;
}

StartWatchedHook& watched_hook()
{
    static StartWatchedHook h;
    return h;
}

// How long a start may take before it counts as failed; the exec itself reports at once.
constexpr int start_timeout_ms = 5000;

class QtStartedProgram : public StartedProgram {
public:
    QtStartedProgram(const QString& program, const QStringList& arguments) : process_(new QProcess)
    {
        // Its output goes where ours goes, and it never waits for input from us.
        process_->setProcessChannelMode(QProcess::ForwardedChannels);
        process_->setStandardInputFile(QProcess::nullDevice());
        process_->start(program, arguments);
        if (!process_->waitForStarted(start_timeout_ms))
            error_ = process_->errorString();
    }

    ~QtStartedProgram() override
    {
        if (process_->state() == QProcess::NotRunning) {
            delete process_;
            return;
        }
        // Deleting a QProcess kills its program: let it run and go once it has ended.
        QObject::connect(process_, &QProcess::finished, process_, &QObject::deleteLater);
    }

    State state() override
    {
        if (!error_.isEmpty())
            return State::failed;
        // A look without waiting: the end is noticed also while no event loop runs.
        if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(0))
            return State::running;
        if (process_->exitStatus() == QProcess::CrashExit) {
            error_ = process_->errorString();
            return State::failed;
        }
        return State::finished;
    }

    int exit_code() const override { return process_->exitCode(); }
    QString error_text() const override { return error_; }

    void stop() override
    {
        if (process_->state() == QProcess::NotRunning)
            return;
        process_->terminate();
        // A program that ignores the request is ended after a grace time, also once its handle
        // is gone: the timer belongs to the process and goes with it.
        QProcess* process = process_;
        QTimer::singleShot(stop_grace_ms, process, [process] {
            if (process->state() != QProcess::NotRunning)
                process->kill();
        });
    }

private:
    QProcess* process_;
    QString error_;
};
}  // namespace

bool start_program(const QString& program, const QStringList& arguments)
{
    if (hook())
        return hook()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

void set_start_program_hook(std::function<bool(const QString&, const QStringList&)> h) { hook() = std::move(h); }

std::unique_ptr<StartedProgram> start_watched_program(const QString& program, const QStringList& arguments)
{
    if (watched_hook())
        return watched_hook()(program, arguments);
    return std::make_unique<QtStartedProgram>(program, arguments);
}

void set_start_watched_hook(StartWatchedHook h) { watched_hook() = std::move(h); }

}  // namespace orbisk::platform
