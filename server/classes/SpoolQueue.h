#pragma once
// Handing printouts to the system's print queues. The administrator maps server printer ids to
// CUPS queues in DIR/printers.conf; a printout on a mapped printer is handed to the print command
// (lp, or the program ORBISK_PRINT_COMMAND names) once the call that made it has committed: the
// command runs outside every store transaction, with a time limit, and each hand-off writes one
// line to the server's log. docs/printing-server.md is the operator's side of it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::store { class Connection; }

namespace orbisk::classes::spool {

using LogSink = std::function<void(const std::string& line)>;

// A queue name as CUPS takes one: printable ASCII without blanks, "/", "#" or quotes, at most 127
// characters. One that starts with "-" is refused as well: a command would read it as an option.
bool valid_queue_name(std::string_view name);

// printers.conf as an operator writes it: "id = queue" per line, a byte-order mark at the start,
// blanks around either side, blank lines and "#" comments (a queue name holds no "#").
struct PrinterTable {
    struct Line {
        int number = 0;  // from 1
        std::string id, queue;
    };
    struct Refused {
        int number = 0;
        std::string id;  // as far as the line names one
        std::string why;
    };
    std::vector<Line> taken;
    std::vector<Refused> refused;
};
// server_printers: the ids of ^DRU("SYS"); a line for another id is refused (ids are exact, so a
// line in lower case names no printer), but stays in the table in case the printer comes later.
PrinterTable parse_printer_table(std::string_view text, const std::vector<std::string>& server_printers);

// The ids of ^DRU("SYS"), the server's printers.
std::vector<std::string> server_printers(store::Connection& store);

// What becomes of a printout on a printer.
struct Route {
    enum class Kind { spool_only, queue, refused } kind = Kind::spool_only;
    std::string queue;  // Kind::queue
    std::string why;    // Kind::refused: the refused line of printers.conf that names the printer
};

// The print queues of one data folder: the server installs them when it starts (reading
// printers.conf and logging each line it does not take) and removes them when it stops.
struct QueueSettings {
    std::chrono::milliseconds time_limit{20000};
    LogSink log;  // standard error when empty
};
void install_queues(const std::filesystem::path& data_dir, QueueSettings settings,
                    const std::vector<std::string>& server_printers);
void remove_queues(const std::filesystem::path& data_dir);
// One line to the log of the data folder's queues.
void log(const std::filesystem::path& data_dir, const std::string& line);

// Where a printout on the printer goes. Reads printers.conf again when it has changed since it
// was last read, and then logs the lines it does not take; server_printers is asked only then.
Route route(const std::filesystem::path& data_dir, std::string_view printer,
            const std::function<std::vector<std::string>()>& server_printers);

// What a hand-off names in the log: "company 1 document 4711 L2", "company 1 stock correction 5".
struct HandOff {
    std::string printer, queue, document, user;
};
// Runs the print command with the argument vector {command, "-d", queue, "--", file}, its output
// captured, and waits for it at most the time limit (then it is stopped, with whatever it
// started). Writes the log line. True when the queue took the file.
bool hand_to_queue(const std::filesystem::path& data_dir, const HandOff& what, const std::filesystem::path& file);

// A printout is written under its name with ".part" added while the call that makes it has not
// committed, and renamed once it has. A start removes what a stopped server left so, except a
// printout its printer's spool record names: that call committed and died before the rename, and
// its printout gets its own name (it was never handed to the queue; the log says so).
std::filesystem::path unfinished(const std::filesystem::path& file);
void remove_unfinished(const std::filesystem::path& data_dir, store::Connection& store, const LogSink& log);

}  // namespace orbisk::classes::spool
