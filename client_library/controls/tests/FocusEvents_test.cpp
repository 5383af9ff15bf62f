/*
 * Checks that a TextBox's GotFocus and LostFocus follow only real moves of the focus between
 * fields, and that a modal box opened from a LostFocus handler neither repeats that handler nor
 * adds events. The TwoFields fixture records every signal of its two boxes as a name and "got" or
 * "lost" in events. show_box runs a modal box that closes itself once it is active, and
 * wait_for_window makes the window active again before the checks.
 */
#include "controls/PlainControls.h"

#include <QDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orbisk::controls;

namespace {

struct TwoFields : ::testing::Test {
    QWidget window;
    TextBox* first = new TextBox(&window);
    TextBox* second = new TextBox(&window);
    QStringList events;

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        for (auto [box, name] : {std::pair{first, "first"}, std::pair{second, "second"}}) {
            const QString n = QString::fromLatin1(name);
            // n is captured by value, so each lambda keeps its own name after the loop ends.
            QObject::connect(box, &TextBox::GotFocus, [this, n] { events << n + " got"; });
            QObject::connect(box, &TextBox::LostFocus, [this, n] { events << n + " lost"; });
        }
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        // Clearing drops the "first got" caused by setFocus, so each test sees only its own
        // events.
        events.clear();
    }

    // Shows a real modal box, as a LostFocus handler would, and closes it once it has the focus.
    void show_box()
    {
        QMessageBox box(QMessageBox::Information, "Tavelund", "Kunde nicht gespeichert", QMessageBox::Ok, &window);
        // The zero timer fires inside exec's event loop; accept ends that loop, and exec returns.
        QTimer::singleShot(0, &box, [&box] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
            box.accept();
        });
        box.exec();
    }

    // The window system gives the window back after the box; offscreen, the test does.
    void wait_for_window()
    {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

}  // namespace

TEST_F(TwoFields, MovingTheFocusLosesOneAndGivesTheOther)
{
    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(events, (QStringList{"first lost", "second got"}));
}

TEST_F(TwoFields, ABoxTakesTheFocusAndGivesItBackWithoutEvents)
{
    show_box();
    wait_for_window();
    EXPECT_TRUE(events.isEmpty()) << events.join(", ").toStdString();
    EXPECT_TRUE(first->hasFocus());
}

TEST_F(TwoFields, LostFocusHandlerWithABoxRunsOnce)
{
    int runs = 0;
    QObject::connect(first, &TextBox::LostFocus, [&] {
        ++runs;
        show_box();
    });
    second->setFocus(Qt::TabFocusReason);
    wait_for_window();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(second->hasFocus());
    // The box in the handler takes the focus and gives it back without another lost or got.
    EXPECT_EQ(events, (QStringList{"first lost", "second got"}));
}

TEST_F(TwoFields, LostFocusHandlerWithABoxMayPutTheFocusBack)
{
    int runs = 0;
    QObject::connect(first, &TextBox::LostFocus, [&] {
        ++runs;
        show_box();
        first->setFocus();
    });
    second->setFocus(Qt::TabFocusReason);
    wait_for_window();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_EQ(events.first(), "first lost");
    EXPECT_EQ(events.last(), "first got");
    // Events between the first and the last are left open; only a second "first lost" would mean
    // the handler ran again.
    EXPECT_EQ(events.count("first lost"), 1);
}
