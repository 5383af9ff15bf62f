#include "TestServer.h"

#include "server/DataFolder.h"
#include "server/login/Personnel.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace orbisk::testing {

namespace fs = std::filesystem;

namespace {

// Test programs may give each test its own temporary folder and remove it afterwards; the
// fixture data outlives single tests, so it goes into the folder the program started with.
const fs::path program_temp_dir = fs::temp_directory_path();

fs::path make_temp_dir(const fs::path& parent, const char* name) {
    std::string pattern = (parent / (std::string(name) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

// Built once per test program, removed when it ends.
class FixtureData {
public:
    FixtureData() : root_(make_temp_dir(program_temp_dir, "orbisk-fixture")) {
        server::init_data_folder(dir(), server::InitOptions{true, 10, true});
    }
    ~FixtureData() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path dir() const { return root_ / "data"; }

private:
    fs::path root_;
};

const FixtureData& fixture_data() {
    static FixtureData data;
    return data;
}

}  // namespace

TestServer::TestServer(Options options) : options_(options) {
    const FixtureData& fixture = fixture_data();
    data_dir_ = make_temp_dir(fs::temp_directory_path(), "orbisk-test");
    // Copies keep their modes: the server refuses a key file that others may read.
    fs::copy(fixture.dir(), data_dir_, fs::copy_options::recursive);
    admin_key_ = server::read_key_file(server::DataFolder{data_dir_}.admin_key_file());
    start();
}

TestServer::~TestServer() {
    admin_.reset();
    stop();
    std::error_code ec;
    fs::remove_all(data_dir_, ec);
}

std::string TestServer::connect_string() const {
    return "cn_iptcp:127.0.0.1[" + std::to_string(port_) + "]:ORBISK";
}

wire::Client& TestServer::admin() {
    if (!admin_ || !admin_->is_open())
        admin_ = std::make_unique<wire::Client>("127.0.0.1", port_, "ORBISK", admin_key_);
    return *admin_;
}

void TestServer::stop() {
    if (!server_) return;
    admin_.reset();
    server_->stop();
    server_.reset();
}

void TestServer::start() {
    if (server_) return;
    server::ServerOptions o;
    o.data_dir = data_dir_;
    o.port = port_;
    o.routines = options_.routines;
    o.classes = options_.classes;
    o.login.lookup_delay = options_.lookup_delay;
    o.print_time_limit = options_.print_time_limit;
    if (options_.max_unbound_per_address) o.max_unbound_per_address = options_.max_unbound_per_address;
    if (options_.clock) o.login.clock = options_.clock;
    if (options_.throttle) o.login.throttle = options_.throttle;
    // Passwords set during a test hash fast, as the fixture's demo users are.
    o.login.pwhash_opslimit = login::minimum_limits().opslimit;
    o.login.pwhash_memlimit = login::minimum_limits().memlimit;
    o.log = [this](const std::string& line) {
        std::lock_guard lock(log_mutex_);
        log_.push_back(line);
    };
    auto s = std::make_unique<server::Server>(o);
    try {
        port_ = s->start();
    } catch (const std::system_error&) {
        if (port_ == 0) throw;
        // Someone took the port meanwhile.
        o.port = 0;
        s = std::make_unique<server::Server>(o);
        port_ = s->start();
    }
    server_ = std::move(s);
}

std::vector<std::string> TestServer::log() const {
    std::lock_guard lock(log_mutex_);
    return log_;
}

}  // namespace orbisk::testing
