#pragma once
// Ending the process. Every end of the program goes through end_process; tests replace it.

#include <functional>

namespace orbisk::platform {

// Ends the process at once with the code. Under a test hook it returns, so callers return right
// after calling it.
void end_process(int code = 0);

// Replaces the end of the process; an empty function restores the real end.
void set_end_process_hook(std::function<void(int)> hook);

}  // namespace orbisk::platform
