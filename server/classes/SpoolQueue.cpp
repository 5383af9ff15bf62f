/*
 * Decides where a printout on a server printer goes and hands it to the system's print command,
 * keeping per data folder the table read from printers.conf behind one mutex. install_queues sets
 * a folder's settings and reads the file. route rereads the file only when its text has changed,
 * then answers with a queue, a refusal or spool only. hand_to_queue runs the command in its own
 * process group with a time limit, keeps part of its output and writes one log line. At start,
 * remove_unfinished renames each ".part" file that a committed store record names and deletes the
 * rest.
 */
#include "SpoolQueue.h"

#include "server/store/Store.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so the print command gets the server's own environment.
extern char** environ;

namespace orbisk::classes::spool {
namespace {

// "\r" is counted as a blank so lines of a file with CRLF endings trim cleanly.
constexpr std::string_view blanks = " \t\r";
constexpr std::string_view conf_name = "printers.conf";
// unfinished appends it and remove_unfinished looks for it; both depend on the same suffix.
constexpr std::string_view part_suffix = ".part";
// What a log line keeps of a command's output.
constexpr std::size_t kept_output = 2000;

// Returns an empty view when the text is only blanks; "  LASER1 \r" gives "LASER1".
std::string_view trim(std::string_view s) {
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// Uses explicit ASCII ranges, so the locale never changes which ids pass; 32 matches the limit
// that the refusal message names.
bool valid_id(std::string_view s) {
    if (s.empty() || s.size() > 32) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Compares lengths first; the cast to unsigned char keeps std::tolower defined for Latin-1 bytes
// above 0x7f.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns "" for an acceptable name, otherwise the first reason found; the blank test comes before
// the printable test, so a tab gets the blank message.
std::string why_not_a_queue(std::string_view q) {
    if (q.empty()) return "no queue name after \"=\"";
    if (q.size() > 127) return "the queue name is longer than 127 characters";
    if (q.front() == '-') return "a queue name that starts with \"-\" is not taken";
    for (char c : q) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ' || c == '\t') return "the queue name holds a blank";
        if (u < 0x21 || u > 0x7e) return "the queue name holds a character that is not printable ASCII";
        if (c == '/' || c == '#' || c == '"' || c == '\'')
            return std::string("the queue name holds \"") + c + "\", which CUPS refuses";
    }
    return {};
}

// The state of one data folder, reached only through queues_of and only under queues_mutex.
struct Queues {
    QueueSettings settings;
    // nullopt, unlike "", makes the first refresh parse and log even when printers.conf is missing
    // or empty.
    std::optional<std::string> text;  // printers.conf as last read; nullopt: not read yet
    PrinterTable table;
};

// Function-local statics are built on first use, so they do not depend on static initialisation
// order.
std::mutex& queues_mutex() {
    static std::mutex m;
    return m;
}
std::map<std::filesystem::path, Queues>& all_queues() {
    static std::map<std::filesystem::path, Queues> q;
    return q;
}

// An empty sink sends the line to standard error with the server's prefix.
void log_to(const LogSink& log, const std::string& line) {
    if (log) log(line);
    else std::cerr << "orbisk-server: " << line << std::endl;
}

// The file's text; "" when there is none.
std::string read_conf(const std::filesystem::path& data_dir) {
    // A missing or unreadable file yields an empty range, so it reads the same as an empty file.
    std::ifstream in(data_dir / conf_name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads printers.conf into q when it changed, logging the lines it does not take. Under the mutex.
void refresh(const std::filesystem::path& data_dir, Queues& q,
             const std::function<std::vector<std::string>()>& server_printers) {
    // The whole text is compared, so an unchanged file returns here and its refused lines are
    // logged only once per change.
    std::string text = read_conf(data_dir);
    if (q.text && *q.text == text) return;
    // The printer list is asked for only when the text changed and is not empty, which spares the
    // store a query.
    q.table = parse_printer_table(text, text.empty() ? std::vector<std::string>{} : server_printers());
    // The text is moved only after parsing, because the table was built from a view of it.
    q.text = std::move(text);
    const std::string file = (data_dir / conf_name).string();
    for (const PrinterTable::Refused& r : q.table.refused)
        log_to(q.settings.log, file + " line " + std::to_string(r.number) + " not used: " + r.why);
}

// An unknown folder gets a default entry: route or log before install_queues work with a 20 s
// limit and standard error. The caller holds the mutex.
Queues& queues_of(const std::filesystem::path& data_dir) {
    auto& all = all_queues();
    auto at = all.find(data_dir);
    if (at == all.end()) at = all.emplace(data_dir, Queues{}).first;
    return at->second;
}

// The command's output as one log field.
std::string one_line(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    std::string out;
    for (char c : s) {
        if (c == '\n') out += " / ";
        else if (c != '\r') out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    return out;
}

// started false means failure says why; started without ended means the command was killed after
// the limit.
struct Run {
    bool started = false, ended = false;
    int status = 0;       // waitpid's, when ended
    std::string output;   // stdout and stderr together, the first kept_output bytes
    std::string failure;  // why it did not start
};

// Spawns argv in a process group of its own, stdin from /dev/null, stdout and stderr into one
// pipe; reads the pipe and waits until the command ends or the limit passes, then stops the group.
Run run_command(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
    Run run;
    int out[2];
    // O_CLOEXEC keeps both ends out of other spawned programs; the child's descriptors 1 and 2 are
    // dup2 copies, which do not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0) {
        run.failure = std::string("no pipe: ") + std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With stdin on /dev/null, a command that reads input gets end of file at once instead of
    // waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Signal mask and dispositions pass to the child across exec, so it starts with nothing
    // blocked and with SIGPIPE at its default, whatever the server set.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 makes the child's pid its group id, so kill(-pid) reaches it and everything it
    // started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    // posix_spawnp does not write to the strings; args must outlive the call.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns an error number rather than setting errno, hence strerror(spawned).
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop its write end, or read would never see end of file.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        run.failure = "cannot start " + args[0] + ": " + std::strerror(spawned);
        return run;
    }
    run.started = true;
    // One deadline covers both reading the output and waiting for the exit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Clamped at 0 so poll never gets a negative timeout, which would mean waiting forever.
    auto left_ms = [&] {
        return static_cast<int>(std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
    };
    // The output until the pipe closes (every process of the command has ended or let go of it).
    bool open = true;
    while (open && left_ms() > 0) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = poll(&p, 1, left_ms());
        if (ready < 0 && errno == EINTR) continue;
        // A timeout or a poll error stops reading with open still true, which later triggers the
        // kill.
        if (ready <= 0) break;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) open = false;
        else if (run.output.size() < kept_output)
            run.output.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), kept_output - run.output.size()));
    }
    // A command still writing after this gets SIGPIPE, which is at its default in the child.
    close(out[0]);
    for (;;) {
        // Polls without blocking every 5 ms until the deadline, so a hung command cannot hold the
        // caller past the limit.
        const pid_t done = waitpid(pid, &run.status, WNOHANG);
        if (done == pid) {
            run.ended = true;
            break;
        }
        if (done < 0 && errno != EINTR) break;
        if (left_ms() == 0) break;
        usleep(5000);
    }
    // A command past its limit is stopped with whatever it started; so is what an ended command
    // left running with the output still open.
    if (!run.ended || open) kill(-pid, SIGKILL);
    // After SIGKILL the child is reaped with a blocking wait so no zombie remains; ended stays
    // false, so the caller still reports a timeout.
    if (!run.ended)
        while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
        }
    return run;
}

// lp's "request id is ORB_PDF-12 (1 file(s))": the job id.
std::string job_id(const std::string& output) {
    // From "request id is ORB_PDF-12 (1 file(s))" it takes "ORB_PDF-12"; with no blank or newline
    // after the id, npos takes the rest of the output, and without the phrase it returns "".
    constexpr std::string_view says = "request id is ";
    const auto at = output.find(says);
    if (at == std::string::npos) return {};
    const auto from = at + says.size();
    return output.substr(from, output.find_first_of(" \n", from) - from);
}

}  // namespace

// Runs the same checks as parse_printer_table, so a name is valid exactly when the table would
// take it as a queue.
bool valid_queue_name(std::string_view name) { return why_not_a_queue(name).empty(); }

std::vector<std::string> server_printers(store::Connection& store) {
    std::vector<std::string> ids;
    // Each child subscript under ^DRU("SYS") is one printer id, in the store's order.
    for (const store::Child& c : store.children("DRU", {"SYS"})) ids.push_back(c.subscript);
    return ids;
}

// Lines count from 1 including blank and comment lines, so the logged numbers match what an editor
// shows.
PrinterTable parse_printer_table(std::string_view text, const std::vector<std::string>& server_printers) {
    PrinterTable t;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int number = 0;
    // The loop stops at the end of the text, so a final newline adds no empty line and "" gives an
    // empty table.
    for (std::size_t from = 0; from < text.size();) {
        ++number;
        // A last line without a newline runs to the end of the text.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        std::string_view line = text.substr(from, end - from);
        from = end + 1;
        // The comment is cut before trimming: "LASER1 = lp1 # office" gives the queue "lp1".
        if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            const auto colon = line.find(':');
            // The id is guessed up to ":" or the first blank: "LASER1: lp1" gives "LASER1" and a
            // hint to write "LASER1 = queue"; a line with neither takes the whole line.
            const std::string id(trim(line.substr(0, colon == std::string_view::npos ? line.find_first_of(blanks) : colon)));
            t.refused.push_back({number, id,
                                 colon != std::string_view::npos
                                     ? "\":\" in place of \"=\" (write " + id + " = queue)"
                                     : "no \"=\" (write printer id = queue)"});
            continue;
        }
        // Only the first "=" splits the line, so "A = b=c" gives the queue "b=c", which
        // why_not_a_queue lets through.
        const std::string id(trim(line.substr(0, eq))), queue(trim(line.substr(eq + 1)));
        std::string why;
        // Only the first failing check is reported: id, then queue, then duplicate; for a
        // duplicate id the earlier line wins.
        if (!valid_id(id))
            why = "\"" + id + "\" is no printer id (letters, digits, \"_\" and \"-\", at most 32)";
        else if (const std::string q = why_not_a_queue(queue); !q.empty())
            why = q;
        else if (std::any_of(t.taken.begin(), t.taken.end(), [&](const PrinterTable::Line& l) { return l.id == id; }))
            why = id + " is mapped by an earlier line already";
        if (!why.empty()) {
            t.refused.push_back({number, id, why});
            continue;
        }
        t.taken.push_back({number, id, queue});
        // An id that is not a server printer is taken and also refused, so it is logged but still
        // routes. route looks at taken lines first, so with server printer "LASER1", a line
        // "laser1 = q" gives route("LASER1") the refusal with the hint "printer ids are exact:
        // LASER1".
        if (std::find(server_printers.begin(), server_printers.end(), id) == server_printers.end()) {
            const auto like = std::find_if(server_printers.begin(), server_printers.end(),
                                           [&](const std::string& p) { return same_ignoring_case(p, id); });
            t.refused.push_back({number, id,
                                 id + " is no server printer (^DRU(\"SYS\"))" +
                                     (like != server_printers.end() ? "; printer ids are exact: " + *like : "")});
        }
    }
    return t;
}

void install_queues(const std::filesystem::path& data_dir, QueueSettings settings,
                    const std::vector<std::string>& server_printers) {
    // Resetting text to nullopt makes each install read and log the file again, even when it is
    // unchanged.
    std::lock_guard lock(queues_mutex());
    Queues& q = queues_of(data_dir);
    q = Queues{std::move(settings), std::nullopt, {}};
    refresh(data_dir, q, [&] { return server_printers; });
}

void remove_queues(const std::filesystem::path& data_dir) {
    std::lock_guard lock(queues_mutex());
    // A later route or log for this folder starts again from a default entry.
    all_queues().erase(data_dir);
}

void log(const std::filesystem::path& data_dir, const std::string& line) {
    LogSink sink;
    {
        // The sink is copied under the lock and called after releasing it, so the mutex is not
        // held while the sink runs.
        std::lock_guard lock(queues_mutex());
        sink = queues_of(data_dir).settings.log;
    }
    log_to(sink, line);
}

Route route(const std::filesystem::path& data_dir, std::string_view printer,
            const std::function<std::vector<std::string>()>& server_printers) {
    std::lock_guard lock(queues_mutex());
    Queues& q = queues_of(data_dir);
    refresh(data_dir, q, server_printers);
    // An exact id match wins; the refused lines are matched ignoring case so that a misspelt line
    // still stops the printout.
    for (const PrinterTable::Line& l : q.table.taken)
        if (l.id == printer) return {Route::Kind::queue, l.queue, {}};
    // A line meant for this printer that was not taken: printing only into the spool would
    // look as if it had been printed.
    for (const PrinterTable::Refused& r : q.table.refused)
        if (same_ignoring_case(r.id, printer))
            return {Route::Kind::refused, {},
                    (data_dir / conf_name).string() + " line " + std::to_string(r.number) + " not used: " + r.why};
    // The default Route is Kind::spool_only.
    return {};
}

bool hand_to_queue(const std::filesystem::path& data_dir, const HandOff& what, const std::filesystem::path& file) {
    QueueSettings settings;
    {
        std::lock_guard lock(queues_mutex());
        // Settings are copied so the command can run without the lock; other routes are not held
        // up for as long as the time limit.
        settings = queues_of(data_dir).settings;
    }
    // An empty variable counts as unset.
    const char* configured = std::getenv("ORBISK_PRINT_COMMAND");
    const std::string command = configured && *configured ? configured : "lp";
    // "--" ends the options, so a file name starting with "-" stays an operand; the queue cannot
    // start with "-" after validation.
    const Run run = run_command({command, "-d", what.queue, "--", file.string()}, settings.time_limit);

    std::string line = "print " + what.printer + " to queue " + what.queue + ": " + what.document + ", user " +
                       what.user + ", " + file.filename().string() + ": ";
    // Only exit status 0 counts as taken; a timeout, a signal or any other status returns false.
    const bool taken = run.ended && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    if (!run.started)
        line += "failed, " + run.failure;
    else if (!run.ended)
        line += "failed, no answer from " + command + " within " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(settings.time_limit).count()) +
                " s: stopped";
    else if (taken)
        line += "job " + (job_id(run.output).empty() ? std::string("taken") : job_id(run.output));
    else if (WIFEXITED(run.status))
        line += "failed, exit status " + std::to_string(WEXITSTATUS(run.status));
    else
        line += "failed, ended by signal " + std::to_string(WTERMSIG(run.status));
    // The command's own words are appended when it printed any, for example lp's reason for
    // refusing.
    if (const std::string out = one_line(run.output); !out.empty()) line += " (" + command + ": " + out + ")";
    log_to(settings.log, line);
    return taken;
}

// Appends rather than replaces: "a.pdf" becomes "a.pdf.part", which replace_extension later
// undoes.
std::filesystem::path unfinished(const std::filesystem::path& file) {
    std::filesystem::path p = file;
    p += std::string(part_suffix);
    return p;
}

namespace {

// True when a spool record of the printer names the file: its call committed.
bool spooled(store::Connection& store, const std::string& printer, const std::string& file_name) {
    // Walks ^DRU("Q",printer,*) forward from "" and compares the last "`" piece of each record
    // with the name: "…`a.pdf" matches "a.pdf".
    store::Subscripts q{"Q", printer, ""};
    for (;;) {
        q[2] = store.order("DRU", q, 1);
        if (q[2].empty()) return false;
        // A node without a value reads as "" and never matches.
        const std::string record = store.get("DRU", q).value_or("");
        if (const std::size_t last = record.rfind('`'); last != std::string::npos && record.substr(last + 1) == file_name)
            return true;
    }
}

// True when a fax record names the file: its call committed.
bool faxed(store::Connection& store, const std::string& file_name) {
    // A fax counts when its "DATEI" node equals the name; a missing node compares unequal.
    for (const store::Child& fax : store.children("DRU", {"FAX"}))
        if (store.get("DRU", {"FAX", fax.subscript, "DATEI"}) == file_name) return true;
    return false;
}

}  // namespace

void remove_unfinished(const std::filesystem::path& data_dir, store::Connection& store, const LogSink& log) {
    std::error_code ec;
    // The fax folder and each real subfolder of spool, one per printer id; a missing folder gives
    // an empty iteration with ec set.
    std::vector<std::filesystem::path> folders{data_dir / "fax"};
    for (const auto& e : std::filesystem::directory_iterator(data_dir / "spool", ec))
        if (e.is_directory(ec) && !e.is_symlink(ec)) folders.push_back(e.path());
    for (const std::filesystem::path& folder : folders)
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.is_regular_file(ec) && e.path().filename().string().ends_with(part_suffix)) {
                std::filesystem::path done = e.path();
                // Drops only the ".part" extension: "a.pdf.part" becomes "a.pdf".
                done.replace_extension();
                std::error_code changed;
                // A spool folder's name is the printer id whose records are searched.
                if (folder == data_dir / "fax" ? faxed(store, done.filename().string())
                                               : spooled(store, folder.filename().string(), done.filename().string())) {
                    // The file gets its final name but is not handed to any queue; the log line
                    // says so.
                    std::filesystem::rename(e.path(), done, changed);
                    log_to(log, "finished the printout of a committed call " + done.string() +
                                    (changed ? ": " + changed.message() : ", not handed to the print queue"));
                    continue;
                }
                std::filesystem::remove(e.path(), changed);
                log_to(log, "removed the unfinished printout " + e.path().string() +
                                (changed ? ": " + changed.message() : ""));
            }
}

}  // namespace orbisk::classes::spool
