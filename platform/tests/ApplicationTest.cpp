// The one net at the event loop: an exception a handler lets through ends only that event.

#include "platform/Application.h"
#include "platform/testing/TestSupport.h"

#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orbisk::platform;
using namespace orbisk::platform::testing;

namespace {

// A field whose key handler fails on "9", as a handler whose arithmetic overflows.
class FailingField : public QLineEdit {
protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->text() == QLatin1String("9"))
            throw std::runtime_error("<MAXNUMBER> too many digits");
        QLineEdit::keyPressEvent(event);
    }
};

}  // namespace

TEST(Application, AnExceptionFromAHandlerShowsABoxIsTracedAndTheProgramGoesOn)
{
    ASSERT_TRUE(qobject_cast<Application*>(QCoreApplication::instance()));
    QStringList traced;
    set_failure_trace([&](const QString& where, const QString& what) { traced << where + u'|' + what; });
    FailingField field;
    field.setObjectName(QStringLiteral("TXTFeld"));
    ExpectedBox box;
    box.text = QStringLiteral("<MAXNUMBER> too many digits");
    box.text_contains = true;
    box.icon = MsgIcon::error;
    expect_box(box);
    QTest::keyClicks(&field, QStringLiteral("192"));
    EXPECT_EQ(field.text(), "12");  // the keys before and after the failing one were taken
    ASSERT_EQ(traced.size(), 1);
    EXPECT_TRUE(traced[0].contains(QLatin1String("TXTFeld"))) << traced[0].toStdString();
    EXPECT_TRUE(traced[0].endsWith(QLatin1String("<MAXNUMBER> too many digits")));
    set_failure_trace({});
}

// A handler that fails while a modal dialog runs its own loop: the failure ends that event only,
// the dialog goes on and closes as asked, and the caller of exec() carries on.
TEST(Application, AnExceptionInsideAModalDialogsLoopEndsOnlyThatEvent)
{
    QStringList traced;
    set_failure_trace([&](const QString& where, const QString& what) { traced << where + u'|' + what; });
    ExpectedBox box;
    box.text = QStringLiteral("<MAXNUMBER>");
    box.text_contains = true;
    box.icon = MsgIcon::error;
    expect_box(box);
    expect_box(box);
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("FMDialog"));
    FailingField field;
    field.setParent(&dialog);
    bool after = false;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClicks(&field, QStringLiteral("19"));
        QTimer::singleShot(0, &dialog, [&] { throw std::runtime_error("<MAXNUMBER> im Timer"); });
        QTimer::singleShot(0, &dialog, [&] {
            after = true;
            dialog.accept();
        });
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(after);
    EXPECT_EQ(field.text(), "1");
    EXPECT_EQ(traced.size(), 2);
    set_failure_trace({});
}
