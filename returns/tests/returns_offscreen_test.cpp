// Offscreen runs (Malvorin --png FILE) never wait for a person: a box or a dialog that would wait
// is rendered into the picture, its text goes to standard error and the run ends with exit code 3.
// Also the program's own options: --help, a bad option, --png without a file name.

#include "platform/Offscreen.h"
#include "platform/Settings.h"
#include "platform/testing/TestSupport.h"
#include "server/testing/TestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Lauf {
    int exit_code = -1;
    QString out, err;
    qint64 ms = 0;
};

// Runs the program; a run that does not end within a minute has hung.
Lauf run(const QStringList& arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(MALVORIN_PATH), arguments);
    const bool ended = p.waitForFinished(60000);
    Lauf r;
    r.ms = t.elapsed();
    if (!ended) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "the run hung: " << arguments.join(QLatin1Char(' ')).toStdString();
    }
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QStringList start_fields(const QString& code, const QString& password, int port)
{
    return {QStringLiteral("1"), QStringLiteral("0"), code, password, QStringLiteral("127.0.0.1"), QString::number(port),
            QStringLiteral("ORBISK")};
}

// A port that nothing listens on: a server started and stopped again.
int closed_port()
{
    orbisk::testing::TestServer s;
    const int port = s.port();
    s.stop();
    return port;
}

}  // namespace

TEST(OffscreenRun, EveryBoxOrDialogThatWouldWaitEndsTheRunWithItsText)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("run.png"));
    orbisk::testing::TestServer server;
    const int port = server.port();
    // Settings of a login without start fields: the demo server, a default entry.
    orbisk::platform::settings::save(QStringLiteral("Cache Login"), QStringLiteral("Login"), QStringLiteral("Port"),
                                     QString::number(port));
    orbisk::platform::settings::save(QStringLiteral("Cache Login"), QStringLiteral("Login"),
                                     QStringLiteral("ServerObjekt"), QStringLiteral("0"));

    struct Case {
        const char* what;
        QStringList arguments;
        const char* stderr_has;
    } cases[] = {
        {"no server", QStringList{QStringLiteral("--png"), png} + start_fields("EXP", "Retouren-Exp1", closed_port()),
         "Server nach 3 Versuchen nicht erreichbar!"},
        {"wrong password", QStringList{QStringLiteral("--png"), png} + start_fields("EXP", "falsch", port),
         "Passwort Falsch oder Benutzer nicht Aktiv."},
        {"no start fields", QStringList{QStringLiteral("--png"), png}, "ORBISK Benutzeranmeldung"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(png);
        const Lauf r = run(c.arguments);
        EXPECT_EQ(r.exit_code, orbisk::platform::offscreen_exit_code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.stderr_has))) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo(png).size() > 0) << "the box is rendered into the picture";
        EXPECT_LT(r.ms, 30000);
    }

    // The run that logs in renders the main window and ends with 0.
    const Lauf ok = run(QStringList{QStringLiteral("--png"), png} + start_fields("EXP", "Retouren-Exp1", port));
    EXPECT_EQ(ok.exit_code, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains(QStringLiteral("written:")));
}

TEST(ProgramOptions, HelpBadOptionsAndPngWithoutAFile)
{
    struct Case {
        QStringList arguments;
        int exit_code;
        const char* output_has;  // on standard output for 0, else on standard error
    } cases[] = {
        {{QStringLiteral("--help")}, 0, "--png FILE"},
        {{QStringLiteral("--colour"), QStringLiteral("1")}, 2, "unknown option --colour"},
        {{QStringLiteral("--png")}, 2, "--png needs a file name"},
        {{QStringLiteral("--png"), QStringLiteral("--help")}, 2, "--png needs a file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Lauf r = run(c.arguments);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_TRUE((c.exit_code == 0 ? r.out : r.err).contains(QString::fromUtf8(c.output_has)))
            << r.out.toStdString() << r.err.toStdString();
    }
}
