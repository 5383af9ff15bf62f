#pragma once
// JOB: a routine started from a session runs in a session of its own, on its own thread, with
// its own store connection. It commits as it goes (no enclosing transaction), so other sessions
// see its progress, and it outlives the session that started it. It works under the login of
// the session that started it, and holds what its routine's job guard gave it until it ends.
// The server joins every job when it stops.

#include "server/login/Binding.h"
#include "server/mumps/Routines.h"
#include "server/mumps/Session.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orbisk::server {

using LogSink = std::function<void(const std::string& line)>;

class Jobs {
public:
    Jobs(std::filesystem::path namespace_file, const mumps::RoutineRegistry& routines, LogSink log);
    ~Jobs();
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;

    // Checks that the entry exists (<NOROUTINE>, <NOLINE>), runs its job guard in the starter,
    // then starts it and returns at once. Raises <JOB> once the server is stopping.
    void launch(mumps::Session& starter, std::string_view entry, std::vector<std::string> args);
    mumps::JobLauncher launcher();

    // Refuses new jobs and waits for the running ones.
    void join_all();

private:
    struct Job {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void run(std::string label, std::string routine, std::vector<std::string> args,
             const std::optional<login::JobLogin>& login, std::shared_ptr<void> held);

    std::filesystem::path namespace_file_;
    const mumps::RoutineRegistry& routines_;
    LogSink log_;
    std::mutex mutex_;
    std::list<Job> jobs_;
    bool stopping_ = false;
};

}  // namespace orbisk::server
