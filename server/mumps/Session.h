#pragma once
// What one server session holds for the interpreter: its locals, its store connection,
// the routines, how to start a JOB, and a slot for the server's own per-session data.

#include "Locals.h"
#include "Routines.h"

#include <any>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::store { class Connection; }

namespace orbisk::mumps {

class Session;

// Starts entry ("LABEL^ROUTINE") with the already evaluated arguments in a session of its
// own and returns at once. starter is the session whose line starts it. Raises MError (<JOB>,
// <PROTECT>) when it cannot or may not.
using JobLauncher =
    std::function<void(Session& starter, std::string_view entry, std::vector<std::string> args)>;

class Session {
public:
    Session(store::Connection& store, const RoutineRegistry& routines, JobLauncher jobs = {});

    Locals& locals() { return locals_; }
    const Locals& locals() const { return locals_; }
    store::Connection& store() { return store_; }
    const RoutineRegistry& routines() const { return routines_; }

    void set_job_launcher(JobLauncher jobs) { jobs_ = std::move(jobs); }
    // Raises <JOB> when the session has no launcher.
    void launch_job(std::string_view entry, std::vector<std::string> args);

    // $TEST
    bool test = false;

    // DO / $$ of a registered routine, for the interpreter and for routines calling routines.
    std::optional<std::string> call(std::string_view label, std::string_view routine,
                                    std::span<const std::string> args);

    // The server's own per-session data (the login binding); the interpreter never reads it.
    std::any& server_data() { return server_data_; }

    // Where W writes: nowhere while null (program sessions), else appended to the text.
    void set_write_output(std::string* output) { write_output_ = output; }
    std::string* write_output() const { return write_output_; }

private:
    store::Connection& store_;
    const RoutineRegistry& routines_;
    JobLauncher jobs_;
    Locals locals_;
    std::any server_data_;
    std::string* write_output_ = nullptr;
    int call_depth_ = 0;
};

}  // namespace orbisk::mumps
