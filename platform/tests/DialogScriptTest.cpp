/*
 * Tests of the scripted dialogs every test runs under, and of the Qt implementation behind them.
 * Announced boxes are matched in order and recorded with their answers. Unexpected, different or
 * unused announcements are checked through EXPECT_NONFATAL_FAILURE, so the failure itself is the
 * result being tested. Modal registrations are used once each, in order. The last two tests swap
 * in QtDialogs and drive real windows from zero timers that run inside their event loops.
 */
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace orbisk::platform {
namespace {

using namespace testing;

TEST(DialogScript, ExpectedBoxesAreAnsweredInOrderAndRecorded)
{
    expect_box(QStringLiteral("Änderungen wirklich verwerfen"), MsgAnswer::yes);
    ExpectedBox second;
    second.text = QStringLiteral("nicht gespeichert");
    // Here "nicht gespeichert" need only be part of the box's text, "Beleg nicht gespeichert".
    second.text_contains = true;
    second.icon = MsgIcon::information;
    // The title is set to an empty string rather than left unset, so this box must come without a
    // title.
    second.title = QString();
    expect_box(second);

    EXPECT_EQ(msg_box(QStringLiteral("Änderungen wirklich verwerfen"), MsgButtons::yes_no, MsgIcon::none,
                      QStringLiteral("ORBISK")),
              MsgAnswer::yes);
    EXPECT_EQ(msg_box(QStringLiteral("Beleg nicht gespeichert"), MsgButtons::ok, MsgIcon::information), MsgAnswer::ok);

    ASSERT_EQ(boxes().size(), 2u);
    const ShownBox& q = boxes()[0];
    EXPECT_EQ(q.icon, MsgIcon::none);
    EXPECT_EQ(q.buttons, MsgButtons::yes_no);
    EXPECT_EQ(q.title, QStringLiteral("ORBISK"));
    EXPECT_EQ(q.text, QStringLiteral("Änderungen wirklich verwerfen"));
    EXPECT_EQ(q.answer, MsgAnswer::yes);
    EXPECT_TRUE(q.expected);
    EXPECT_EQ(boxes()[1].icon, MsgIcon::information);
}

TEST(DialogScript, UnexpectedOrDifferentBoxFailsAtOnceWithTheSafeAnswer)
{
    MsgAnswer answer = MsgAnswer::yes;
    // The box was not announced, so it fails and gets the "no" answer of a yes/no box instead of
    // blocking.
    EXPECT_NONFATAL_FAILURE(answer = msg_box(QStringLiteral("Wirklich löschen?"), MsgButtons::yes_no),
                            "Unexpected message box");
    EXPECT_EQ(answer, MsgAnswer::no);

    expect_box(QStringLiteral("Kunde nicht gespeichert"));
    // The announced text differs, so this fails, and the box is still answered OK.
    EXPECT_NONFATAL_FAILURE(answer = msg_box(QStringLiteral("Lieferant nicht gespeichert")),
                            "where the script expected");
    EXPECT_EQ(answer, MsgAnswer::ok);

    ExpectedBox warn;
    warn.text = QStringLiteral("Fehler");
    warn.icon = MsgIcon::warning;
    expect_box(warn);
    // The text matches, but the icon is error where warning was announced.
    EXPECT_NONFATAL_FAILURE(msg_box(QStringLiteral("Fehler"), MsgButtons::ok, MsgIcon::error), "expected");
    // All three boxes are recorded, matched or not, and only the first is marked unexpected.
    EXPECT_EQ(boxes().size(), 3u);
    EXPECT_FALSE(boxes()[0].expected);
}

TEST(DialogScript, AnnouncedBoxOrWindowThatNeverCameFails)
{
    expect_box(QStringLiteral("kommt nie"));
    // check_all_used forgets what it reported, so the second call fails only for the window.
    EXPECT_NONFATAL_FAILURE(script().check_all_used(), "Expected message box not shown");
    on_modal(QStringLiteral("FMNie"), [](Window& w) { w.hide_window(); });
    EXPECT_NONFATAL_FAILURE(script().check_all_used(), "Expected modal window not shown: FMNie");
}

TEST(DialogScript, BoxOpenFlagIsSetWhileTheBoxIsUp)
{
    class Peek : public Dialogs {
    public:
        MsgAnswer message_box(const MessageBoxRequest&, QWidget*) override
        {
            open_during = message_box_open();
            return MsgAnswer::ok;
        }
        void run_modal(Window&) override {}
        bool open_during = false;
    } peek;
    // Peek replaces the script for one box. The script is put back before the checks, so any later
    // box is scripted again.
    set_dialogs(&peek);
    msg_box(QStringLiteral("x"));
    set_dialogs(&script());
    EXPECT_TRUE(peek.open_during);
    EXPECT_FALSE(message_box_open());
}

// Its form name FMDialog is the name the by-name registrations and the failure messages use.
class Dialog : public Window {
public:
    Dialog() : Window(QStringLiteral("FMDialog")) {}
};

TEST(DialogScript, UnexpectedModalWindowFailsAndIsClosedWithoutBlocking)
{
    WindowSlot<Dialog> dialog;
    // The window is hidden at once instead of waited for, and it stays loaded.
    EXPECT_NONFATAL_FAILURE(dialog->show_modal(), "Unexpected modal window \"FMDialog\"");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->is_loaded());
}

TEST(DialogScript, ModalWindowLeftOpenByTheScriptFailsAndIsHidden)
{
    WindowSlot<Dialog> dialog;
    on_modal(QStringLiteral("FMDialog"), [](Window&) {});
    // The registered action does nothing, which leaves the window shown.
    EXPECT_NONFATAL_FAILURE(dialog->show_modal(), "left the modal window \"FMDialog\" open");
    EXPECT_FALSE(dialog->isVisible());
}

TEST(DialogScript, ModalRegistrationsAreUsedOnceEachInOrder)
{
    WindowSlot<Dialog> dialog;
    std::vector<int> runs;
    // Three registrations match the same window and are used in order. The typed one hides the
    // window, the close-box one unloads it, and the by-name one gets the window that dialog->
    // gives after the unload.
    on_modal<Dialog>([&](Dialog& w) { runs.push_back(1); w.hide_window(); });
    on_modal_close<Dialog>();
    on_modal(QStringLiteral("FMDialog"), [&](Window& w) { runs.push_back(3); w.unload(); });
    dialog->show_modal();
    dialog->show_modal();
    EXPECT_EQ(dialog.if_loaded(), nullptr) << "closed through its close box";
    dialog->show_modal();
    // Only the first and third actions record a run, yet all three shows are listed.
    EXPECT_EQ(runs, (std::vector<int>{1, 3}));
    EXPECT_EQ(script().modal_shown().size(), 3u);
}

// The Qt implementation, driven from a zero-timer inside its own event loop.
class QtDialogsTest : public ::testing::Test {
protected:
    // These tests use real Qt dialogs; TearDown puts the script back for the tests that follow.
    void SetUp() override { set_dialogs(&qt); }
    void TearDown() override { set_dialogs(&script()); }
    QtDialogs qt;
};

TEST_F(QtDialogsTest, MessageBoxHasGermanButtonsAndReportsTheOneClicked)
{
    QStringList buttons;
    QString title;
    // The timer fires inside msg_box's event loop, where the box is the active modal widget. An
    // ASSERT here ends only the lambda.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Nein"))
                b->click();
    });
    EXPECT_EQ(msg_box(QStringLiteral("Änderungen wirklich verwerfen"), MsgButtons::yes_no, MsgIcon::none,
                      QStringLiteral("ORBISK")),
              MsgAnswer::no);
    // The names are sorted so the check does not depend on the button order.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}));
    EXPECT_EQ(title, QStringLiteral("ORBISK"));
}

TEST_F(QtDialogsTest, ModalShowRunsUntilTheWindowIsHidden)
{
    WindowSlot<Dialog> dialog;
    bool ran_inside = false;
    // The timer fires inside show_modal's loop while the window is shown, and hiding the window
    // ends show_modal.
    QTimer::singleShot(0, [&] {
        ran_inside = dialog.if_loaded() && dialog.if_loaded()->isVisible();
        dialog->hide_window();
    });
    dialog->show_modal();
    EXPECT_TRUE(ran_inside);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->is_loaded());
}

}  // namespace
}  // namespace orbisk::platform
