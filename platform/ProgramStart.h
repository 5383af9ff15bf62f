#pragma once
// Starting another program beside this one (the system-information tool, the device transfer
// program). Tests replace the start with a hook.

#include <QString>
#include <QStringList>

#include <functional>

namespace orbisk::platform {

// Starts the program with its arguments as an argument vector, without a shell, and does not
// wait for it. False when it could not be started.
bool start_program(const QString& program, const QStringList& arguments);

// Replaces the start; an empty function restores the real one.
void set_start_program_hook(std::function<bool(const QString& program, const QStringList& arguments)> hook);

}  // namespace orbisk::platform
