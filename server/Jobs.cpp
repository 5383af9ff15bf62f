/*
 * Runs routines started by JOB on threads of their own. launch checks the entry, runs its job
 * guard and takes the starter's login, then adds a Job to a list under the mutex and starts a
 * thread that calls run. run opens its own connection and session and logs any error. join_all
 * sets stopping_ so that launch refuses new jobs, then joins the list from the front until it is
 * empty.
 */
#include "Jobs.h"

#include "Threads.h"

#include "number/Errors.h"
#include "server/store/Store.h"

#include <system_error>

namespace orbisk::server {

Jobs::Jobs(std::filesystem::path namespace_file, const mumps::RoutineRegistry& routines,
           LogSink log)
    : namespace_file_(std::move(namespace_file)), routines_(routines), log_(std::move(log)) {}

Jobs::~Jobs() { join_all(); }

mumps::JobLauncher Jobs::launcher() {
    return [this](mumps::Session& starter, std::string_view entry, std::vector<std::string> args) {
        launch(starter, entry, std::move(args));
    };
}

void Jobs::launch(mumps::Session& starter, std::string_view entry, std::vector<std::string> args) {
    std::size_t caret = entry.find('^');
    if (caret == std::string_view::npos)
        throw mumps::MError(mumps::ErrorCode::NoRoutine, std::string(entry));
    std::string label(entry.substr(0, caret));
    std::string routine(entry.substr(caret + 1));
    const mumps::RoutineEntry& found = routines_.find(label, routine);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw mumps::MError(mumps::ErrorCode::Job, "the server is stopping");
    }
    // The guard runs in the starter's thread without the mutex; stopping_ is checked again below
    // because join_all may have begun meanwhile.
    std::shared_ptr<void> held = found.job_guard ? found.job_guard(starter, args) : nullptr;
    std::optional<login::JobLogin> login = login::login_for_job(starter);

    std::lock_guard lock(mutex_);
    if (stopping_) throw mumps::MError(mumps::ErrorCode::Job, "the server is stopping");
    join_finished(jobs_);
    // std::list keeps this element's address fixed while other jobs are added or removed, so the
    // thread may hold a reference to it.
    Job& job = jobs_.emplace_back();
    try {
        job.thread = std::thread([this, &job, label = std::move(label), routine = std::move(routine),
                                  args = std::move(args), login = std::move(login),
                                  held = std::move(held)]() mutable {
            run(std::move(label), std::move(routine), std::move(args), login, std::move(held));
            job.done = true;
        });
    } catch (const std::system_error& e) {
        // The thread could not be created: the entry is removed so that join_all never joins a
        // thread that was never started.
        jobs_.pop_back();
        throw mumps::MError(mumps::ErrorCode::Job, e.what());
    }
}

void Jobs::run(std::string label, std::string routine, std::vector<std::string> args,
               const std::optional<login::JobLogin>& login, std::shared_ptr<void> held) {
    std::string entry = mumps::entry_name(label, routine);
    try {
        auto connection = store::Connection::open(namespace_file_, store::Connection::Users::this_process);
        // launcher() hands this session the same Jobs, so a job may start further jobs.
        mumps::Session session(*connection, routines_, launcher());
        // Let go of first, before the session and connection are taken down: a job that has
        // written its outcome is over for whoever reads it and may be started again at once.
        std::shared_ptr<void> guard = std::move(held);
        if (login) login::attach_job(session, *login);
        session.call(label, routine, args);
    } catch (const mumps::MError& e) {
        log_("job " + entry + " ended with error " + std::to_string(e.number()) + ": " +
             e.description());
    } catch (const std::exception& e) {
        log_("job " + entry + " failed: " + e.what());
    }
}

void Jobs::join_all() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // A job may start jobs while we wait: keep joining until none is left.
    for (;;) {
        std::unique_lock lock(mutex_);
        if (jobs_.empty()) return;
        Job& job = jobs_.front();
        // The mutex is released during the join because the job being joined may call launch,
        // which takes it.
        lock.unlock();
        job.thread.join();
        lock.lock();
        jobs_.pop_front();
    }
}

}  // namespace orbisk::server
