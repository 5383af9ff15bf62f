// main of every test program that links orbisk_testsupport.

#include "platform/Application.h"
#include "platform/MousePointer.h"
#include "platform/Process.h"
#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

using namespace orbisk::platform;
using namespace orbisk::platform::testing;

const QDateTime test_start(QDate(2026, 3, 2), QTime(8, 0));

// Gives every test fresh folders, clock, scripts and locale, and checks the scripts at its end.
class PerTestEnvironment : public ::testing::EmptyTestEventListener {
public:
    explicit PerTestEnvironment(QString base) : base_(std::move(base)) {}

    void OnTestStart(const ::testing::TestInfo&) override
    {
        QByteArray root = QFile::encodeName(base_ + QStringLiteral("/test-XXXXXX"));
        if (!::mkdtemp(root.data())) {
            ADD_FAILURE() << "cannot create the test's folder under " << base_.toStdString();
            return;
        }
        root_ = QFile::decodeName(root);
        const QString config = root_ + QStringLiteral("/config");
        const QString temp = root_ + QStringLiteral("/tmp");
        QDir().mkpath(config);
        QDir().mkpath(temp);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        qputenv("TMPDIR", QFile::encodeName(temp));
        detail::set_folders(config, temp);

        QLocale::setDefault(QLocale::c());
        fake_clock().reset(test_start);
        script().clear();
        detail::reset_process_end();
        set_screen_pointer(MousePointer::default_shape);
    }

    // Runs before the result printer's OnTestEnd, so its failures count for this test.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        script().check_all_used();
        discard_all_windows();
        run_pending_events();
        fake_clock().reset(test_start);
        if (!root_.isEmpty())
            QDir(root_).removeRecursively();
        root_.clear();
    }

private:
    QString base_;
    QString root_;
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString base = QDir::tempPath();
    // Qt wants a private runtime folder and warns in every test program without one.
    QTemporaryDir runtime(base + QStringLiteral("/runtime-XXXXXX"));
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    ::testing::InitGoogleTest(&argc, argv);
    Application app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    set_clock(&fake_clock());
    set_dialogs(&script());
    set_end_process_hook([](int code) { detail::record_process_end(code); });

    // Appended after the result printer: end-of-test events reach listeners in reverse order.
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestEnvironment(base));
    return RUN_ALL_TESTS();
}
