/*
 * Holds per-session interpreter state and runs registered routines. call looks up the entry,
 * checks the argument count and then the nesting depth before running it, so lookup errors win
 * over <PARAMETER>, and <PARAMETER> wins over <STACK>. launch_job forwards to the launcher.
 */
#include "Session.h"

#include "number/Errors.h"

namespace orbisk::mumps {
namespace {

// Routines calling routines through call may nest at most this deep; the 65th level raises
// <STACK>.
constexpr int max_call_depth = 64;

}  // namespace

Session::Session(store::Connection& store, const RoutineRegistry& routines, JobLauncher jobs)
    : store_(store), routines_(routines), jobs_(std::move(jobs)) {}

void Session::launch_job(std::string_view entry, std::vector<std::string> args) {
    if (!jobs_) throw MError(ErrorCode::Job, "this session cannot start jobs");
    jobs_(*this, entry, std::move(args));
}

std::optional<std::string> Session::call(std::string_view label, std::string_view routine,
                                         std::span<const std::string> args) {
    const RoutineEntry& entry = routines_.find(label, routine);
    // Passing fewer arguments than max_args is allowed; only passing more raises <PARAMETER>.
    if (args.size() > entry.max_args)
        throw MError(ErrorCode::Parameter, entry_name(label, routine) + " takes " +
                                               std::to_string(entry.max_args));
    if (call_depth_ >= max_call_depth) throw MError(ErrorCode::Stack, entry_name(label, routine));
    ++call_depth_;
    // The guard lowers the depth even when the routine throws, so an MError does not leave later
    // calls in this session closer to the limit.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{call_depth_};
    return entry.function(*this, args);
}

}  // namespace orbisk::mumps
