#pragma once
// A real server (orbisk-server's own code, no test doubles) over a fresh data folder with the
// demo data, for benchmarks that measure it over TCP; removed with its folder at the end.

#include "server/DataFolder.h"
#include "server/Server.h"
#include "wire/Client.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace orbisk::bench {

struct BenchServer {
    std::filesystem::path dir;
    std::unique_ptr<server::Server> server;
    std::string key;

    // quiet: the server's log lines (a refused guess each) are dropped. unbound_per_address: the
    // connections of one address that may wait for their login at once (the benchmark's clients
    // all come from one address).
    explicit BenchServer(bool quiet = false,
                         std::size_t unbound_per_address = server::ServerOptions{}.max_unbound_per_address) {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "orbisk-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        server::init_data_folder(dir / "data", server::InitOptions{true, 10});
        key = server::read_key_file(server::DataFolder{dir / "data"}.admin_key_file());
        server::ServerOptions options;
        options.data_dir = dir / "data";
        options.port = 0;
        if (quiet) options.log = [](const std::string&) {};
        options.max_unbound_per_address = unbound_per_address;
        server = std::make_unique<server::Server>(options);
        server->start();
    }
    ~BenchServer() {
        server->stop();
        std::filesystem::remove_all(dir);
    }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    std::unique_ptr<wire::Client> client(bool administrator = true) const {
        return std::make_unique<wire::Client>("127.0.0.1", server->port(), "ORBISK", administrator ? key : "");
    }
};

}  // namespace orbisk::bench
