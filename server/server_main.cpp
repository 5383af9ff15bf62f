// orbisk-server: creates a data folder, or serves one.
//
//   orbisk-server --init DIR [--demo] [--size N]
//   orbisk-server --data DIR [--listen ADDR] [--port N] [--lookup-delay-ms N]

#include "DataFolder.h"
#include "Server.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* usage =
    "usage: orbisk-server --init DIR [--demo] [--size N]\n"
    "       orbisk-server --data DIR [--listen ADDR] [--port N] [--lookup-delay-ms N]\n";

struct Arguments {
    std::optional<std::string> init_dir, data_dir;
    bool demo = false;
    int size = 10000;
    std::string address = "127.0.0.1";
    int port = 1973;
    int lookup_delay_ms = 1000;  // after a password lookup or a login that finds nothing
};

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

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--demo") {
            a.demo = true;
        } else if (arg == "--init" && has_value) {
            a.init_dir = argv[++i];
        } else if (arg == "--data" && has_value) {
            a.data_dir = argv[++i];
        } else if (arg == "--listen" && has_value) {
            a.address = argv[++i];
        } else if (arg == "--port" && has_value) {
            if (!parse_number(argv[++i], 0, 65535, a.port)) return std::nullopt;
        } else if (arg == "--lookup-delay-ms" && has_value) {
            if (!parse_number(argv[++i], 0, 60000, a.lookup_delay_ms)) return std::nullopt;
        } else if (arg == "--size" && has_value) {
            if (!parse_number(argv[++i], 0, 1000000, a.size)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (a.init_dir.has_value() == a.data_dir.has_value()) return std::nullopt;
    return a;
}

int init(const Arguments& a) {
    using namespace orbisk::server;
    init_data_folder(*a.init_dir, InitOptions{a.demo, a.size});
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
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    ServerOptions options;
    options.data_dir = *a.data_dir;
    options.address = a.address;
    options.port = static_cast<std::uint16_t>(a.port);
    options.login.lookup_delay = std::chrono::milliseconds(a.lookup_delay_ms);
    Server server(options);
    std::uint16_t port = server.start();
    std::cout << "orbisk-server: serving " << options.data_dir.string() << " on " << a.address
              << " port " << port << std::endl;
    int signal = 0;
    sigwait(&stop_signals, &signal);
    std::cout << "orbisk-server: stopping" << std::endl;
    server.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    auto arguments = parse(argc, argv);
    if (!arguments) {
        std::cerr << usage;
        return 2;
    }
    try {
        return arguments->init_dir ? init(*arguments) : serve(*arguments);
    } catch (const std::exception& e) {
        std::cerr << "orbisk-server: " << e.what() << "\n";
        return 1;
    }
}
