// orbisk-m: runs M lines in one administrator session and prints each answer (P0).
//
//   orbisk-m --key FILE [--host H] [--port N] [--namespace NS] ['M LINE' ...]
//
// Without lines on the command line it reads one line at a time from standard input.

#include "DataFolder.h"

#include "wire/Client.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Printed to standard error, with exit code 2, whenever parse refuses the command line.
constexpr const char* usage =
    "usage: orbisk-m --key FILE [--host H] [--port N] [--namespace NS] ['M LINE' ...]\n"
    "       (lines are read from standard input when none is given)\n";

// Defaults apply when an option is not given; key_file has none and must be set.
struct Arguments {
    std::string key_file;
    std::string host = "127.0.0.1";
    std::uint16_t port = orbisk::wire::default_port;
    std::string name_space = "ORBISK";
    std::vector<std::string> lines;
};

// An option that takes a value consumes the next argument. Given as the last argument, "--port"
// fails the has_value test, falls to the "--" prefix branch and is refused. Any other argument is
// an M line.
std::optional<Arguments> parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--key" && has_value) {
            a.key_file = argv[++i];
        } else if (arg == "--host" && has_value) {
            a.host = argv[++i];
        } else if (arg == "--namespace" && has_value) {
            a.name_space = argv[++i];
        } else if (arg == "--port" && has_value) {
            std::string_view p = argv[++i];
            unsigned long n = 0;
            // At most five digits, so n cannot overflow before the range check: "65536" passes
            // here and is refused below, as is "0".
            if (p.empty() || p.size() > 5) return std::nullopt;
            for (char c : p) {
                if (c < '0' || c > '9') return std::nullopt;
                n = n * 10 + static_cast<unsigned long>(c - '0');
            }
            if (n == 0 || n > 65535) return std::nullopt;
            a.port = static_cast<std::uint16_t>(n);
        } else if (arg == "--") {
            // Everything after "--" is a line, even text that starts with "--".
            for (++i; i < argc; ++i) a.lines.emplace_back(argv[i]);
        } else if (arg.starts_with("--")) {
            return std::nullopt;
        } else {
            a.lines.emplace_back(arg);
        }
    }
    // Without a key file there is no session to open, so the usage is printed.
    if (a.key_file.empty()) return std::nullopt;
    return a;
}

// Runs one line; false when it failed. Throws CallError when the session is lost.
bool run_line(orbisk::wire::Client& client, const std::string& line) {
    using orbisk::wire::CallError;
    try {
        std::cout << client.xecute(line) << std::endl;
        return true;
    } catch (const CallError& e) {
        // A closed connection ends the whole run through main's handler. An error in the line
        // itself is reported and the next line still runs.
        if (!client.is_open()) throw;
        std::cerr << "error " << e.number() << ": " << e.description() << "  [" << line << "]"
                  << std::endl;
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    auto arguments = parse(argc, argv);
    if (!arguments) {
        std::cerr << usage;
        // Exit codes: 2 for usage, a key file or session failure, 1 when some line failed, 0 when
        // every line succeeded.
        return 2;
    }
    using orbisk::wire::CallError;
    std::string key;
    try {
        key = orbisk::server::read_key_file(arguments->key_file);
    } catch (const std::exception& e) {
        std::cerr << "orbisk-m: " << e.what() << "\n";
        return 2;
    }
    try {
        orbisk::wire::Client client(arguments->host, arguments->port, arguments->name_space, key);
        // Overwrites the key text with zero bytes once the client has been built from it.
        key.assign(key.size(), '\0');
        bool all_ok = true;
        if (!arguments->lines.empty()) {
            // Every line runs even after one fails; &= keeps a single false.
            for (const std::string& line : arguments->lines) all_ok &= run_line(client, line);
        } else {
            std::string line;
            while (std::getline(std::cin, line)) {
                // Drops a trailing carriage return so that lines from CRLF input run unchanged.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                all_ok &= run_line(client, line);
            }
        }
        return all_ok ? 0 : 1;
    } catch (const CallError& e) {
        std::cerr << "orbisk-m: " << e.description() << " (error " << e.number() << ")\n";
        return 2;
    }
}
