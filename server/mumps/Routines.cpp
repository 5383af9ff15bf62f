/*
 * Keeps a registry of C++ routine functions under "LABEL^ROUTINE" names, each with its argument
 * limit, access kind and optional job guard. add also counts entries per routine name, so find can
 * tell an unknown routine (<NOROUTINE>) from an unknown label in a known routine (<NOLINE>).
 */
#include "Routines.h"

#include "number/Errors.h"

namespace orbisk::mumps {

std::string entry_name(std::string_view label, std::string_view routine) {
    std::string name(label);
    name += '^';
    name += routine;
    return name;
}

void RoutineRegistry::add(std::string_view entry, std::size_t max_args, RoutineFunction function,
                          RoutineAccess access) {
    // The routine part is what follows the first caret and must not be empty: "^R" and "L^R" pass,
    // "L", "^" and "L^" are refused. The label may be empty.
    const auto caret = entry.find('^');
    if (caret == std::string_view::npos || caret + 1 == entry.size())
        throw std::invalid_argument("routine entry needs ^routine: " + std::string(entry));
    // Re-adding an entry replaces it and drops any job guard set earlier. The routine count still
    // rises, but routines_ is only tested for membership.
    entries_.insert_or_assign(std::string(entry), RoutineEntry{std::move(function), max_args, access, {}});
    ++routines_[std::string(entry.substr(caret + 1))];
}

void RoutineRegistry::set_job_guard(std::string_view entry, JobGuard guard) {
    auto it = entries_.find(entry);
    if (it == entries_.end()) throw std::invalid_argument("no routine entry " + std::string(entry));
    it->second.job_guard = std::move(guard);
}

const RoutineEntry& RoutineRegistry::find(std::string_view label, std::string_view routine) const {
    const std::string name = entry_name(label, routine);
    // An empty routine, as in "D LABEL", counts as an unknown routine.
    if (routine.empty() || !has_routine(routine)) throw MError(ErrorCode::NoRoutine, name);
    auto it = entries_.find(name);
    if (it == entries_.end()) throw MError(ErrorCode::NoLine, name);
    return it->second;
}

bool RoutineRegistry::has_routine(std::string_view routine) const {
    return routines_.find(routine) != routines_.end();
}

bool RoutineRegistry::reads_only(std::string_view label, std::string_view routine) const {
    auto it = entries_.find(entry_name(label, routine));
    return it != entries_.end() && it->second.access == RoutineAccess::ReadsOnly;
}

}  // namespace orbisk::mumps
