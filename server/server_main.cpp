// orbisk-server: creates a data folder, or serves one.
//
//   orbisk-server --init DIR [--demo] [--size N]
//   orbisk-server --data DIR [--listen ADDR] [--port N] [--lookup-delay-ms N] [--max-sessions N]
//   orbisk-server --help

#include "DataFolder.h"
#include "Server.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Printed to standard error after every bad command line, and to standard output ahead of the help
// text.
constexpr const char* usage =
    "usage: orbisk-server --init DIR [--demo] [--size N]\n"
    "       orbisk-server --data DIR [--listen ADDR] [--port N] [--lookup-delay-ms N] [--max-sessions N]\n"
    "       orbisk-server --help\n";

constexpr const char* help =
    "\n"
    "Creating a data folder:\n"
    "  --init DIR            create the data folder DIR (mode 0700 when new) with a new namespace and\n"
    "                        two new keys; refuses a folder that already holds one\n"
    "  --demo                write the demo data set into it (demo passwords: test machines only)\n"
    "  --size N              scale of the demo data's articles and customers (default 10000, 0-1000000)\n"
    "\n"
    "Serving it:\n"
    "  --data DIR            serve the data folder DIR; one server per folder\n"
    "  --listen ADDR         the address to listen on (default 127.0.0.1; 0.0.0.0 for every interface:\n"
    "                        the traffic is not encrypted)\n"
    "  --port N              the TCP port (default 1973; 0 for any free port, named in the start line)\n"
    "  --lookup-delay-ms N   wait after a password lookup or login that finds nothing (default 1000,\n"
    "                        0-60000)\n"
    "  --max-sessions N      connections served at once (default 1000, 1-100000; lowered to what the\n"
    "                        descriptor limit allows); one more is refused with an error\n"
    "\n"
    "  --help                this text\n"
    "\n"
    "SIGINT or SIGTERM stop the server. docs/server.md describes it.\n";

// The parsed command line; every field keeps its default when its option is absent. After parse,
// exactly one of init_dir and data_dir is set, unless help is.
struct Arguments {
    std::optional<std::string> init_dir, data_dir;
    bool demo = false;
    int size = 10000;
    std::string address = "127.0.0.1";
    int port = 1973;
    int lookup_delay_ms = 1000;  // after a password lookup or a login that finds nothing
    // The server's own default, so an absent --max-sessions leaves the server's choice unchanged.
    int max_sessions = static_cast<int>(orbisk::server::default_max_sessions);
    bool help = false;
};

// A bad command line: the message for standard error.
struct BadArguments {
    std::string message;
};

// Accepts only ASCII digits: no sign, no spaces, no empty text. The limit of nine characters keeps
// n below 10^9, so the int cannot overflow before the range check. Leading zeros pass: "007" gives
// 7. For --port "65536" parses to 65536 and is then refused by the range 0-65535.
bool parse_number(std::string_view text, int low, int high, int& out) {
    if (text.empty() || text.size() > 9) return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < low || n > high) return false;
    out = n;
    return true;
}

// Any marks an option allowed with both --init and --data.
enum class Mode { Init, Serve, Any };

// A non-null what marks an option whose value is a number in low..high.
struct Option {
    std::string_view name;
    Mode mode;
    // For an option with a value: what a bad one is not, and its range.
    const char* what = nullptr;
    int low = 0, high = 0;
};

// Looked up by exact name. Options that take no value are handled by name in parse, and every
// other entry takes the next argument.
constexpr Option options[] = {
    {"--init", Mode::Init},
    {"--demo", Mode::Init},
    {"--size", Mode::Init, "a demo size", 0, 1000000},
    {"--data", Mode::Serve},
    {"--listen", Mode::Serve},
    {"--port", Mode::Serve, "a port number", 0, 65535},
    {"--lookup-delay-ms", Mode::Serve, "a number of milliseconds", 0, 60000},
    {"--max-sessions", Mode::Serve, "a number of sessions", 1, 100000},
    {"--help", Mode::Any},
};

// The first pass reads every argument and checks each value. Only afterwards is the mode known, so
// the second pass checks that each option belongs to it. A repeated option keeps its last value.
// Unknown options and bad values are refused even when --help is given, because --help returns
// only after the loop.
Arguments parse(int argc, char** argv) {
    Arguments a;
    std::vector<std::string_view> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const Option* option = nullptr;
        for (const Option& o : options)
            if (o.name == arg) option = &o;
        if (!option)
            throw BadArguments{"unknown option " + std::string(arg) + " (orbisk-server --help lists them)"};
        // Remembered for the mode check below.
        given.push_back(option->name);
        if (arg == "--help") {
            a.help = true;
            continue;
        }
        if (arg == "--demo") {
            a.demo = true;
            continue;
        }
        // The next argument is taken as the value whatever it looks like: "--data --port" serves a
        // folder named "--port".
        if (i + 1 >= argc) throw BadArguments{std::string(arg) + " needs a value"};
        const std::string value = argv[++i];
        if (option->what) {
            int n = 0;
            if (!parse_number(value, option->low, option->high, n))
                throw BadArguments{std::string(arg) + " " + value + ": not " + option->what + " (" +
                                   std::to_string(option->low) + "-" + std::to_string(option->high) + ")"};
            // The final else can only be --max-sessions, the one numeric option left.
            if (arg == "--size") a.size = n;
            else if (arg == "--port") a.port = n;
            else if (arg == "--lookup-delay-ms") a.lookup_delay_ms = n;
            else a.max_sessions = n;
        } else if (arg == "--init") {
            a.init_dir = value;
        } else if (arg == "--data") {
            a.data_dir = value;
        } else {
            a.address = value;
        }
    }
    if (a.help) return a;
    // Both given or neither given.
    if (a.init_dir.has_value() == a.data_dir.has_value())
        throw BadArguments{"give --init DIR to create a data folder or --data DIR to serve one"};
    const Mode mode = a.init_dir ? Mode::Init : Mode::Serve;
    // For example, "--data d --size 5" fails with "--size is not used with --data (it is an option
    // for creating a data folder: --init)".
    for (std::string_view name : given)
        for (const Option& o : options)
            if (o.name == name && o.mode != Mode::Any && o.mode != mode)
                throw BadArguments{std::string(name) + " is not used with " + (a.init_dir ? "--init" : "--data") +
                                   " (it is an option for " +
                                   (o.mode == Mode::Init ? "creating a data folder: --init" : "serving: --data") + ")"};
    return a;
}

// Any failure in creating or opening the folder propagates as an exception, which main turns into
// exit status 1.
int init(const Arguments& a) {
    using namespace orbisk::server;
    init_data_folder(*a.init_dir, InitOptions{a.demo, a.size});
    // The folder is opened only to report its path and the administrator key file.
    DataFolder folder{*a.init_dir};
    std::cout << "orbisk-server: created " << folder.dir.string() << " (namespace "
              << namespace_name << (a.demo ? ", demo data" : "") << ")\n"
              << "  administrator key: " << folder.admin_key_file().string() << "\n";
    return 0;
}

int serve(const Arguments& a) {
    using namespace orbisk::server;
    // Block the stop signals before any thread starts, so that only sigwait below sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Threads inherit the signal mask of the thread that creates them, so this must come before
    // Server starts any thread.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // Room for as many sessions as the hard limit allows; the server fits its session limit to it.
    rlimit files{};
    // Raises the soft descriptor limit to the hard one. A failure of either call is ignored and
    // the current limit stays.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    ServerOptions options;
    options.data_dir = *a.data_dir;
    options.max_sessions = static_cast<std::size_t>(a.max_sessions);
    options.address = a.address;
    options.port = static_cast<std::uint16_t>(a.port);
    options.login.lookup_delay = std::chrono::milliseconds(a.lookup_delay_ms);
    Server server(options);
    // The port actually bound, which differs from options.port when 0 was asked for.
    std::uint16_t port = server.start();
    std::cout << "orbisk-server: serving " << options.data_dir.string() << " on " << a.address
              << " port " << port << std::endl;
    int signal = 0;
    // Blocks until SIGINT or SIGTERM arrives. Which one arrived is not used.
    sigwait(&stop_signals, &signal);
    std::cout << "orbisk-server: stopping" << std::endl;
    server.stop();
    return 0;
}

}  // namespace

// Exit status 2 for a bad command line, 1 for a failure while creating or serving, 0 otherwise.
int main(int argc, char** argv) {
    // Whatever the server creates in its data folder is its owner's alone.
    ::umask(077);
    Arguments arguments;
    try {
        arguments = parse(argc, argv);
    } catch (const BadArguments& bad) {
        std::cerr << "orbisk-server: " << bad.message << "\n" << usage;
        return 2;
    }
    if (arguments.help) {
        std::cout << usage << help;
        return 0;
    }
    try {
        return arguments.init_dir ? init(arguments) : serve(arguments);
    } catch (const std::exception& e) {
        std::cerr << "orbisk-server: " << e.what() << "\n";
        return 1;
    }
}
