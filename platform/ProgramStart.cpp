#include "platform/ProgramStart.h"

#include <QProcess>

namespace orbisk::platform {

namespace {
std::function<bool(const QString&, const QStringList&)>& hook()
{
    static std::function<bool(const QString&, const QStringList&)> h;
    return h;
}
}  // namespace

bool start_program(const QString& program, const QStringList& arguments)
{
    if (hook())
        return hook()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

void set_start_program_hook(std::function<bool(const QString&, const QStringList&)> h) { hook() = std::move(h); }

}  // namespace orbisk::platform
