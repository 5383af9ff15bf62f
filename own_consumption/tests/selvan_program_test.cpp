// The program Selvan itself, run as a new user runs it: --help prints its usage and an unknown
// option is named, both before anything connects (no server runs here).

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// Result of one run of the program: its exit code and both output streams as text.
struct Lauf {
    // Stays -1 when the process did not end normally, so a crash or a kill never matches an
    // expected 0 or 2.
    int exit_code = -1;
    QString out, err;
};

// Runs the program at SELVAN_PATH with the given arguments and waits up to 60 seconds. A hung run
// is killed, recorded as a test failure, and its output is still collected.
Lauf run(const QStringList& arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing both display variables and forcing the offscreen platform lets the program start
    // without a screen.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SELVAN_PATH), arguments);
    // waitForFinished returns false on a timeout; the kill and the second wait make sure the
    // process has ended before its streams are read.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "the run hung: " << arguments.join(QLatin1Char(' ')).toStdString();
    }
    Lauf r;
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both streams are decoded from the local 8-bit encoding.
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace

TEST(SelvanProgram, HelpAndUnknownOptionsEndBeforeAnythingConnects)
{
    // Each row is one command line. --help after three start fields still prints the usage with
    // exit 0, and --bogus after start fields still exits with 2.
    struct Case {
        QStringList arguments;
        int exit_code;
        std::vector<const char*> output_has;  // on standard output for 0, else on standard error
    } cases[] = {
        {{QStringLiteral("--help")},
         0,
         {"usage: Selvan [--png FILE] [START FIELDS]", "--png FILE", "--help",
          "COMPANY BRANCH USER PASSWORD [SERVER [PORT [NAMESPACE [WJ]]]]", "\"Cache Login\""}},
        {{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("4711"), QStringLiteral("--help")}, 0, {"usage: Selvan"}},
        {{QStringLiteral("--bogus")}, 2, {"Selvan: unknown option --bogus", "usage: Selvan"}},
        {{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("--bogus")}, 2, {"unknown option --bogus"}},
        {{QStringLiteral("--png")}, 2, {"--png needs a file name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Lauf r = run(c.arguments);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err.toStdString();
        // A case expecting exit 0 is checked on standard output; any other is checked on standard
        // error.
        const QString& output = c.exit_code == 0 ? r.out : r.err;
        for (const char* has : c.output_has)
            EXPECT_TRUE(output.contains(QString::fromUtf8(has))) << has << "\n" << output.toStdString();
        // "nicht erreichbar" in either stream is taken as a sign that a connection was tried.
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("nicht erreichbar"))) << "nothing connects";
        if (c.exit_code == 0) {
            // A successful help run leaves standard error empty.
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
    }
}
