/*
 * Runs the ORBISK_M_PROGRAM command-line client as a child process against a server in the test
 * process, logged in with the administrator key file from the server's data folder. command() puts
 * --key and --port before the lines to run. Each test checks standard output, standard error and
 * the exit code. Lines come either as arguments or, when none are given, from standard input.
 */
#include "TestServer.h"

#include <gtest/gtest.h>

namespace orbisk::server::testing {
namespace {

class OrbiskM : public ::testing::Test {
protected:
    // The lines follow the options as separate arguments. An empty list makes the program read its
    // lines from standard input.
    std::vector<std::string> command(std::vector<std::string> lines) const {
        std::vector<std::string> argv{ORBISK_M_PROGRAM, "--key",
                                      (server.data_dir() / "data" / "admin.key").string(),
                                      "--port", std::to_string(server.port())};
        argv.insert(argv.end(), lines.begin(), lines.end());
        return argv;
    }
    TestServer server;
};

TEST_F(OrbiskM, PrintsEachAnswerReportsErrorsAndGoesOn) {
    // Each line prints its answer followed by a line end. The failing second line prints nothing
    // on stdout and is reported on stderr with its text and the error name. The following lines
    // still run, and the failure makes the exit code 1.
    RunResult r = run_program(command({"S ^Y=7,P0=\"a\"", "S P0=NOSUCH", "W 1", "S P0=^Y"}));
    EXPECT_EQ(r.out, "a\n1\n7\n") << "an administrator sees what W writes";
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("error "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("<UNDEFINED>"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("S P0=NOSUCH"), std::string::npos) << r.err;
}

TEST_F(OrbiskM, ReadsLinesFromStandardInputInOneSession) {
    // Both \r\n and \n end a line. The first line sets no P0 and gives an empty answer line, and
    // the second gives 2 * 3 = 6 from the X kept in the same session.
    RunResult r = run_program(command({}), "S X=2\r\nS P0=X*3\n");
    EXPECT_EQ(r.out, "\n6\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(OrbiskM, AnswersEachLineBeforeTheNextArrives) {
    // The next line is written only after the answer to the previous one has been read, so the
    // program must flush each answer and not hold it until its input ends.
    Process p(command({}));
    p.write_stdin("S P0=\"first\"\n");
    EXPECT_EQ(p.read_stdout_line(), "first");
    p.write_stdin("S P0=\"second\"\n");
    EXPECT_EQ(p.read_stdout_line(), "second");
    EXPECT_EQ(p.wait(), 0);
}

TEST_F(OrbiskM, AWrongOrMissingKeyRunsNothing) {
    TempDir tmp;
    // A key file with 64 'a' characters, which is not the administrator key.
    std::string wrong = (tmp.path() / "wrong.key").string();
    { std::ofstream(wrong) << std::string(64, 'a') << "\n"; }
    struct Case { const char* what; std::vector<std::string> argv; };
    const Case cases[] = {
        {"wrong key", {ORBISK_M_PROGRAM, "--key", wrong, "--port", std::to_string(server.port()),
                       "S ^RAN=1"}},
        {"missing key file", {ORBISK_M_PROGRAM, "--key", (tmp.path() / "none").string(), "--port",
                              std::to_string(server.port()), "S ^RAN=1"}},
        {"no --key", {ORBISK_M_PROGRAM, "--port", std::to_string(server.port()), "S ^RAN=1"}},
    };
    for (const Case& c : cases) {
        RunResult r = run_program(c.argv);
        // Every case exits with 2, writes nothing to stdout and explains on stderr. ^RAN stays
        // undefined afterwards, so none of them ran its line.
        EXPECT_EQ(r.exit_code, 2) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_FALSE(r.err.empty()) << c.what;
    }
    EXPECT_EQ(server.client()->xecute("S P0=$D(^RAN)"), "0");
}

}  // namespace
}  // namespace orbisk::server::testing
