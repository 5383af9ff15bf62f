#include "platform/Process.h"

#include <cstdio>
#include <cstdlib>

namespace orbisk::platform {

namespace {
std::function<void(int)>& hook()
{
    static std::function<void(int)> h;
    return h;
}
}  // namespace

void end_process(int code)
{
    if (hook()) {
        hook()(code);
        return;
    }
    // At once, as the original's End: no window handlers and no destructors run. Settings and
    // the trace file are written through on every change, so nothing is lost.
    std::fflush(nullptr);
    std::_Exit(code);
}

void set_end_process_hook(std::function<void(int)> h) { hook() = std::move(h); }

}  // namespace orbisk::platform
