/*
 * Checks data-folder creation and the server program's command line. Initialising must make the
 * folder and both key files owner-only, write two distinct 64-digit hex keys and seed the ^FA
 * records. It must refuse any folder that already holds a key and leave that key untouched.
 * Loading the admin key fails on a plain folder and on a group-readable key. The program tests use
 * run_program and Process with ORBISK_SERVER_PROGRAM and ORBISK_M_PROGRAM to init, init again,
 * serve on port 0 and answer one M line, then check exit codes and messages for bad options.
 */
#include "TestServer.h"

#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orbisk::server::testing {
namespace {

namespace fs = std::filesystem;

// Masking with 07777 keeps only the permission, setuid, setgid and sticky bits and drops the
// file-type bits. A failed stat is recorded as a test failure and returns 0 from the zeroed
// struct.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Accepts exactly 64 lowercase hex digits; uppercase A-F or any other character makes
// find_first_not_of find something.
bool is_hex_key(const std::string& k) {
    return k.size() == 64 && k.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(DataFolder, InitCreatesTheNamespaceAndTwoPrivateKeys) {
    TempDir tmp;
    DataFolder folder{tmp.path() / "data"};
    ::umask(0);  // the modes must not depend on the caller's umask
    init_data_folder(folder.dir, InitOptions{true, 10});
    ::umask(022);
    // With umask 0 nothing is masked, so these restricted modes can only have been set by
    // init_data_folder itself.
    EXPECT_EQ(mode_of(folder.dir), 0700u);
    EXPECT_EQ(mode_of(folder.admin_key_file()), 0600u);
    EXPECT_EQ(mode_of(folder.server_key_file()), 0600u);
    std::string admin = read_key_file(folder.admin_key_file());
    std::string server = read_key_file(folder.server_key_file());
    EXPECT_TRUE(is_hex_key(admin)) << admin;
    EXPECT_TRUE(is_hex_key(server)) << server;
    EXPECT_NE(admin, server);
    // load_admin_key must give the same text that read_key_file reads once its own checks pass.
    EXPECT_EQ(load_admin_key(folder), admin);

    auto store = store::Connection::open(folder.namespace_file());
    // The second backtick piece of this record is what the program test later reads back through
    // $P with $C(96).
    EXPECT_EQ(store->get("FA", {"0"}), "ORBISK`2025");
    // value_or("") turns a missing company record into a count failure instead of an exception; a
    // present one needs exactly two backticks, so three pieces.
    for (const char* company : {"1", "2"}) {
        std::string record = store->get("FA", {company}).value_or("");
        EXPECT_EQ(std::count(record.begin(), record.end(), '`'), 2) << record;
        EXPECT_EQ(record.find_first_not_of(
                      " `{|}~[\\]ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-"),
                  std::string::npos)
            << "not 7-bit text: " << record;
    }
}

TEST(DataFolder, InitRefusesAnExistingDataFolderAndKeepsItsKeys) {
    TempDir tmp;
    DataFolder folder{tmp.path() / "data"};
    init_data_folder(folder.dir, InitOptions{});
    std::string admin = read_key_file(folder.admin_key_file());
    // The second call uses different options, yet must still throw and keep the first admin key
    // byte for byte.
    EXPECT_THROW(init_data_folder(folder.dir, InitOptions{true, 10}), DataFolderError);
    EXPECT_EQ(read_key_file(folder.admin_key_file()), admin);

    // A key alone (say, left from a half-made folder) is also never replaced.
    DataFolder other{tmp.path() / "other"};
    // The folder exists and holds only a server key, so init must refuse without writing an admin
    // key beside it.
    fs::create_directory(other.dir);
    { std::ofstream(other.server_key_file()) << "old\n"; }
    EXPECT_THROW(init_data_folder(other.dir, InitOptions{}), DataFolderError);
    // The file was written as "old" plus a newline and reads back as "old", so read_key_file drops
    // the trailing newline.
    EXPECT_EQ(read_key_file(other.server_key_file()), "old");
    EXPECT_FALSE(fs::exists(other.admin_key_file()));
}

TEST(DataFolder, TheServerRefusesAFolderItCannotTrust) {
    TempDir tmp;
    EXPECT_THROW(load_admin_key(DataFolder{tmp.path()}), DataFolderError) << "not a data folder";
    DataFolder folder{tmp.path() / "data"};
    init_data_folder(folder.dir, InitOptions{});
    // Adding group read alone to an owner-only key is enough for load_admin_key to reject the
    // folder.
    fs::permissions(folder.admin_key_file(), fs::perms::group_read, fs::perm_options::add);
    EXPECT_THROW(load_admin_key(folder), DataFolderError) << "key readable by the group";
}

TEST(DataFolder, RandomKeysDiffer) {
    EXPECT_NE(random_key_hex(), random_key_hex());
}

TEST(DataFolder, KeysEqual) {
    struct Case { const char* a; const char* b; bool equal; };
    // Equal strings, one differing byte, a shorter prefix, two empty strings and a case change
    // show that the comparison is exact and counts length.
    const Case cases[] = {
        {"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false},
        {"", "", true},       {"abc", "ABC", false},
    };
    for (const Case& c : cases) EXPECT_EQ(keys_equal(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(DataFolder, ServerProgramInitsServesAndStops) {
    TempDir tmp;
    std::string dir = (tmp.path() / "data").string();
    // A successful init exits 0. A repeat init on the same folder exits 1 with a message, while a
    // usage error such as --data without a value exits 2.
    RunResult init = run_program({ORBISK_SERVER_PROGRAM, "--init", dir, "--demo"});
    ASSERT_EQ(init.exit_code, 0) << init.err;
    RunResult again = run_program({ORBISK_SERVER_PROGRAM, "--init", dir});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.err.find("already a data folder"), std::string::npos) << again.err;
    EXPECT_EQ(run_program({ORBISK_SERVER_PROGRAM, "--data"}).exit_code, 2);

    // With port 0 the server picks a free port, and the last space-separated word of its first
    // stdout line is taken as that port.
    Process server({ORBISK_SERVER_PROGRAM, "--data", dir, "--port", "0"});
    auto banner = server.read_stdout_line();
    ASSERT_TRUE(banner) << server.err;
    std::string port = banner->substr(banner->rfind(' ') + 1);
    // The M program logs in with the admin key file; the P0 it prints must be the second piece of
    // ^FA(0), 2025.
    RunResult m = run_program({ORBISK_M_PROGRAM, "--key", dir + "/admin.key", "--port", port,
                               "S P0=$P(^FA(0),$C(96),2)"});
    EXPECT_EQ(m.out, "2025\n") << m.err;
    // After terminate, the server must report exit code 0.
    server.terminate();
    EXPECT_EQ(server.wait(), 0) << server.err;
}

TEST(ServerProgram, ExplainsItsOptionsAndNamesABadOne) {
    RunResult help = run_program({ORBISK_SERVER_PROGRAM, "--help"});
    EXPECT_EQ(help.exit_code, 0);
    // Each option must appear after two spaces in the help text, so a mention inside running text
    // with one space before it does not count.
    for (const char* option : {"--init", "--demo", "--size", "--data", "--listen", "--port", "--lookup-delay-ms",
                               "--max-sessions"})
        EXPECT_NE(help.out.find(std::string("  ") + option), std::string::npos) << option << " is not explained";

    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The cases cover a non-numeric port, an out-of-range port, a session count below 1, an option
    // that belongs to the other mode, a misspelt option, a missing value and an empty command
    // line.
    const Case cases[] = {
        {{"--data", "d", "--port", "abc"}, "--port abc: not a port number (0-65535)"},
        {{"--data", "d", "--port", "99999"}, "--port 99999: not a port number (0-65535)"},
        {{"--data", "d", "--max-sessions", "0"}, "--max-sessions 0: not a number of sessions (1-100000)"},
        {{"--init", "d", "--port", "5"}, "--port is not used with --init"},
        {{"--data", "d", "--demo"}, "--demo is not used with --data"},
        {{"--data", "d", "--prot", "5"}, "unknown option --prot"},
        {{"--data"}, "--data needs a value"},
        {{}, "give --init DIR to create a data folder or --data DIR to serve one"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {ORBISK_SERVER_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = run_program(argv);
        EXPECT_EQ(r.exit_code, 2) << c.says;
        // rfind starting at position 0 can only match at the start, so this checks that stderr
        // begins with the program name and the expected message.
        EXPECT_EQ(r.err.rfind("orbisk-server: " + c.says, 0), 0u) << r.err;
    }
}

}  // namespace
}  // namespace orbisk::server::testing
