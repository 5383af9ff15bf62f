#pragma once
// Routines are C++ functions registered by entry name: "LABEL^ROUTINE", or "^ROUTINE"
// for the routine's top. Names are case-sensitive, as in M.

#include <cstddef>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orbisk::mumps {

class Session;

// Gets the evaluated actual arguments (fewer than max_args when the caller passed fewer);
// returns the value for $$ calls, or nothing.
using RoutineFunction =
    std::function<std::optional<std::string>(Session&, std::span<const std::string> args)>;

// ReadsOnly: the routine sets and kills no global (locals only), so a line that calls it may run
// in a read transaction.
enum class RoutineAccess { MayWrite, ReadsOnly };

// Runs in the starting session when the routine is started as a JOB, before the job exists:
// may refuse (raise MError, and the starting line fails with nothing of it kept) and may hand
// the job something it holds for its whole life (a lock), released when the job ends.
using JobGuard =
    std::function<std::shared_ptr<void>(Session& starter, std::span<const std::string> args)>;

struct RoutineEntry {
    RoutineFunction function;
    std::size_t max_args = 0;
    RoutineAccess access = RoutineAccess::MayWrite;
    JobGuard job_guard;
};

class RoutineRegistry {
public:
    // entry: "LABEL^ROUTINE" or "^ROUTINE".
    void add(std::string_view entry, std::size_t max_args, RoutineFunction function,
             RoutineAccess access = RoutineAccess::MayWrite);
    // The guard of a registered entry started as a JOB.
    void set_job_guard(std::string_view entry, JobGuard guard);
    // Raises <NOROUTINE> when the routine is unknown, <NOLINE> when only the label is.
    const RoutineEntry& find(std::string_view label, std::string_view routine) const;
    bool has_routine(std::string_view routine) const;
    // False for an entry that is not registered.
    bool reads_only(std::string_view label, std::string_view routine) const;

private:
    std::map<std::string, RoutineEntry, std::less<>> entries_;
    std::map<std::string, int, std::less<>> routines_;
};

// "LABEL^ROUTINE" / "^ROUTINE".
std::string entry_name(std::string_view label, std::string_view routine);

}  // namespace orbisk::mumps
