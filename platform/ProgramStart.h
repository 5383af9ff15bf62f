#pragma once
// Starting another program beside this one (the system-information tool, the device transfer
// program). Tests replace the start with a hook.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace orbisk::platform {

// Starts the program with its arguments as an argument vector, without a shell, and does not
// wait for it. False when it could not be started.
bool start_program(const QString& program, const QStringList& arguments);

// Replaces the start; an empty function restores the real one.
void set_start_program_hook(std::function<bool(const QString& program, const QStringList& arguments)> hook);

// A program started to be watched: whether it runs, how it ended. Destroying the handle leaves a
// running program running; stop() ends it.
class StartedProgram {
public:
    enum class State {
        running,
        finished,  // ended by itself; exit_code() says how
        failed,    // could not be started, or crashed; error_text() says why
    };
    virtual ~StartedProgram() = default;
    virtual State state() = 0;
    virtual int exit_code() const = 0;
    virtual QString error_text() const = 0;
    // Asks a running program to end; one that has not ended stop_grace_ms later is killed.
    virtual void stop() = 0;
    static constexpr int stop_grace_ms = 3000;
};

// Starts the program as an argument vector, without a shell, and returns at once. A program that
// could not be started gives a handle in State::failed.
std::unique_ptr<StartedProgram> start_watched_program(const QString& program, const QStringList& arguments);

// Replaces start_watched_program; an empty function restores the real one.
using StartWatchedHook = std::function<std::unique_ptr<StartedProgram>(const QString& program, const QStringList& arguments)>;
void set_start_watched_hook(StartWatchedHook hook);

}  // namespace orbisk::platform
