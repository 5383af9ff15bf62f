/*
 * Tests the lazily created windows held in WindowSlot, plus the screen and widget mouse pointers.
 * The first access through a slot constructs and loads a Probe. Hiding keeps that instance, while
 * unloading drops it so the next access builds a fresh one. Probe counts its handler calls, writes
 * loads and unloads to the shared journal, and takes callbacks that let a test act from inside
 * Load, QueryUnload or Activate. SetUp clears the journal and the construction count, so each test
 * starts from zero.
 */
#include "platform/MousePointer.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbisk::platform {
namespace {

using namespace testing;

// What the windows' handlers did, in order.
std::vector<std::string> journal;

// A Window whose overrides count each handler call, and whose public flags let a test cancel
// either unload stage or end the process from Form_Unload.
class Probe : public Window {
public:
    explicit Probe(const QString& name = QStringLiteral("Probe")) : Window(name)
    {
        TXTName = new QLineEdit(this);
        ++constructed;
    }

    QLineEdit* TXTName;
    // A timer member, so a test can reach the window through a timer as well as through a control.
    Timer Timer1{this, 10, true};

    // Shared by all instances and reset in SetUp, so a test can tell a reused window from a newly
    // built one.
    static inline int constructed = 0;
    int loads = 0;
    int activations = 0;
    int resizes = 0;
    bool cancel_query = false;
    bool cancel_unload = false;
    // Below zero, Form_Unload does nothing extra; at zero or more it calls end_process with this
    // code, whether or not the unload was cancelled.
    int end_in_unload = -1;
    // One entry per QueryUnload call, so a test can check both how often it ran and which
    // UnloadMode it was given.
    std::vector<UnloadMode> query_modes;
    std::function<void(Probe&)> on_load;
    std::function<void(Probe&)> on_activate;
    std::function<void(Probe&)> on_query_unload;


protected:
    void Form_Load() override
    {
        ++loads;
        journal.push_back("load " + objectName().toStdString());
        if (on_load)
            on_load(*this);
    }
    // The callback runs before cancel_query is copied out, so a callback can set cancel_query from
    // the mode just recorded and have it count for this same close.
    void Form_QueryUnload(bool& cancel, UnloadMode mode) override
    {
        query_modes.push_back(mode);
        if (on_query_unload)
            on_query_unload(*this);
        cancel = cancel_query;
    }
    // The journal gets an entry only for an unload that goes ahead, so the tests read it as the
    // list of windows that really unloaded.
    void Form_Unload(bool& cancel) override
    {
        cancel = cancel_unload;
        if (!cancel)
            journal.push_back("unload " + objectName().toStdString());
        if (end_in_unload >= 0)
            end_process(end_in_unload);
    }
    void Form_Resize() override { ++resizes; }
    void Form_Activate() override
    {
        ++activations;
        if (on_activate)
            on_activate(*this);
    }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal.clear();
        Probe::constructed = 0;
    }
};

// Two slots of the same type stay independent: neither builds a window until it is first used, and
// two accesses to one slot load it only once.
TEST_F(WindowTest, FirstReferenceToAControlOrTimerCreatesAndLoadsOnce)
{
    WindowSlot<Probe> a;
    WindowSlot<Probe> b;
    EXPECT_EQ(a.if_loaded(), nullptr);
    EXPECT_EQ(Probe::constructed, 0);

    a->TXTName->setText(QStringLiteral("x"));
    a->TXTName->setText(QStringLiteral("y"));
    EXPECT_EQ(a->loads, 1);
    EXPECT_FALSE(a->isVisible()) << "a reference loads without showing";

    b->Timer1.set_enabled(true);
    EXPECT_EQ(b->loads, 1);
    EXPECT_EQ(Probe::constructed, 2);
    EXPECT_EQ(journal, (std::vector<std::string>{"load Probe", "load Probe"}));
}

// The slot's factory gives the window an on_load that reaches back through the slot. Touching the
// slot from inside Form_Load must return the instance being loaded rather than build a second one.
TEST_F(WindowTest, ReferenceDuringLoadDoesNotLoadAgain)
{
    WindowSlot<Probe>* self = nullptr;
    WindowSlot<Probe> slot([&] {
        auto* p = new Probe;
        p->on_load = [&](Probe&) { (*self)->TXTName->setText(QStringLiteral("from load")); };
        return p;
    });
    // This can be set after the slot exists because nothing is built until the next line touches
    // the slot.
    self = &slot;
    EXPECT_EQ(slot->TXTName->text(), QStringLiteral("from load"));
    EXPECT_EQ(slot->loads, 1);
    EXPECT_EQ(Probe::constructed, 1);
}

TEST_F(WindowTest, HiddenWindowKeepsItsContentsUnloadedWindowStartsAfresh)
{
    WindowSlot<Probe> slot;
    slot->show_modeless();
    slot->TXTName->setText(QStringLiteral("kept"));
    slot->hide_window();
    EXPECT_FALSE(slot->isVisible());
    EXPECT_EQ(slot->TXTName->text(), QStringLiteral("kept"));
    EXPECT_EQ(slot->loads, 1);

    // After a successful unload the slot is empty; the next access builds a second instance with
    // an empty text box and a load count of one.
    EXPECT_TRUE(slot->unload());
    EXPECT_EQ(slot.if_loaded(), nullptr);
    EXPECT_EQ(slot->TXTName->text(), QString());
    EXPECT_EQ(slot->loads, 1) << "a new instance, loaded once";
    EXPECT_EQ(Probe::constructed, 2);
    // Runs the events still queued by the unload before the test returns.
    run_pending_events();
}

TEST_F(WindowTest, ResizeEventsReachTheWindowOnceLoaded)
{
    // Built directly, not through a slot, so it is never loaded, and its resize must not reach
    // Form_Resize.
    Probe unloaded;
    unloaded.resize(300, 200);
    EXPECT_EQ(unloaded.resizes, 0);

    WindowSlot<Probe> slot;
    slot->show_modeless();
    // Showing can resize the window by itself, so the count is measured from after the show.
    const int after_show = slot->resizes;
    slot->resize(slot->width() + 50, slot->height());
    EXPECT_EQ(slot->resizes, after_show + 1);
}

TEST_F(WindowTest, QueryUnloadIsToldWhoClosesAndCanCancel)
{
    struct Case {
        bool by_user;
        bool cancel_query;
        bool cancel_unload;
        UnloadMode want_mode;
        bool want_unloaded;
    };
    // Every combination of who closes and which stage cancels; the window goes only when neither
    // QueryUnload nor Unload cancels.
    const Case cases[] = {
        {true, false, false, UnloadMode::user_close, true},
        {false, false, false, UnloadMode::code, true},
        {true, true, false, UnloadMode::user_close, false},
        {false, true, false, UnloadMode::code, false},
        {true, false, true, UnloadMode::user_close, false},
        {false, false, true, UnloadMode::code, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "user " << c.by_user << " cancel query " << c.cancel_query
                                          << " cancel unload " << c.cancel_unload);
        WindowSlot<Probe> slot;
        slot->show_modeless();
        slot->cancel_query = c.cancel_query;
        slot->cancel_unload = c.cancel_unload;
        // The test keeps the instance itself because, after an unload, slot.get() would build a
        // new window instead of showing the closed one.
        Probe* w = &slot.get();
        if (c.by_user)
            user_close(*w);
        else
            w->unload();
        ASSERT_EQ(w->query_modes.size(), 1u);
        EXPECT_EQ(w->query_modes[0], c.want_mode);
        // user_close is passed to the handler as 0 and a close from code as 1.
        EXPECT_EQ(static_cast<int>(c.want_mode), c.by_user ? 0 : 1);
        EXPECT_EQ(!w->is_loaded(), c.want_unloaded);
        EXPECT_EQ(w->isVisible(), !c.want_unloaded);
        EXPECT_EQ(slot.if_loaded() == nullptr, c.want_unloaded);
    }
    run_pending_events();
}

TEST_F(WindowTest, ReferenceFromItsOwnUnloadHandlersReachesTheSameWindow)
{
    WindowSlot<Probe>* self = nullptr;
    WindowSlot<Probe> slot([&] {
        auto* p = new Probe;
        // The history window's way: the close box only hides it.
        p->on_query_unload = [&](Probe& w) {
            // A close from the close box is cancelled and the window only hides; an unload from
            // code goes ahead.
            w.cancel_query = w.query_modes.back() == UnloadMode::user_close;
            if (w.cancel_query)
                (*self)->hide_window();
        };
        return p;
    });
    self = &slot;
    slot->show_modeless();
    slot->TXTName->setText(QStringLiteral("rows"));
    user_close(slot.get());
    EXPECT_FALSE(slot->isVisible());
    EXPECT_EQ(slot->TXTName->text(), QStringLiteral("rows"));
    EXPECT_EQ(Probe::constructed, 1);
    EXPECT_TRUE(slot->unload()) << "an unload from code proceeds";
    EXPECT_EQ(slot.if_loaded(), nullptr);
}

// loaded_windows lists C, B, A for loads in the order A, B, C. unload_all_windows works through
// that list: B cancels in QueryUnload and stays loaded. A's Form_Unload records its unload and
// then ends the process with code 3.
TEST_F(WindowTest, LoadedWindowsAreListedLastLoadedFirstAndEndInThatOrder)
{
    WindowSlot<Probe> a([] { return new Probe(QStringLiteral("A")); });
    WindowSlot<Probe> b([] { return new Probe(QStringLiteral("B")); });
    WindowSlot<Probe> c([] { return new Probe(QStringLiteral("C")); });
    a.get();
    b.get();
    c.get();
    b->cancel_query = true;
    ASSERT_EQ(loaded_windows(), (std::vector<Window*>{&c.get(), &b.get(), &a.get()}));

    a->end_in_unload = 3;
    journal.clear();
    unload_all_windows();
    EXPECT_EQ(journal, (std::vector<std::string>{"unload C", "unload A"}));
    EXPECT_EQ(loaded_windows(), (std::vector<Window*>{&b.get()})) << "a window that cancels stays";
    EXPECT_TRUE(process_ended());
    EXPECT_EQ(process_end_code(), 3);
    run_pending_events();
}

// Activate runs when a window is shown, or brought forward after another window of the program was
// active. It does not run when focus merely returns after the window's own message box.
TEST_F(WindowTest, ActivateWhenAnotherOwnWindowBecomesActiveNotAfterItsOwnMessageBox)
{
    WindowSlot<Probe> a([] { return new Probe(QStringLiteral("A")); });
    WindowSlot<Probe> b([] { return new Probe(QStringLiteral("B")); });
    WindowSlot<Probe> m([] { return new Probe(QStringLiteral("M")); });

    a->show_modeless();
    EXPECT_EQ(a->activations, 1) << "showing activates";

    // Scripts the message box with this title, so msg_box returns without waiting for a user.
    expect_box(QStringLiteral("Hinweis"));
    msg_box(QStringLiteral("Hinweis"), MsgButtons::ok, MsgIcon::information, {}, &a.get());
    a->activate();
    EXPECT_EQ(a->activations, 1) << "back from its own box, or from another program: no Activate";

    b->show_modeless(&a.get());
    EXPECT_EQ(b->activations, 1);
    a->activate();
    EXPECT_EQ(a->activations, 2) << "the user brings it forward";

    // Scripts the modal window named M to hide itself, which lets show_modal return.
    on_modal(QStringLiteral("M"), [](Window& w) { w.hide_window(); });
    m->show_modal(&a.get());
    EXPECT_EQ(m->activations, 1);
    EXPECT_EQ(a->activations, 3) << "the modal window that covered it closed";
    EXPECT_EQ(script().modal_shown(), (std::vector<QString>{QStringLiteral("M")}));
}

// The script runs while the dialog is shown application-modal, and it unloads the dialog from
// inside the modal show. show_modal then returns, and the slot is empty.
TEST_F(WindowTest, ModalShowReturnsWhenTheScriptUnloadsTheWindow)
{
    WindowSlot<Probe> owner([] { return new Probe(QStringLiteral("Owner")); });
    WindowSlot<Probe> dialog([] { return new Probe(QStringLiteral("FMFilter")); });
    owner->show_modeless();
    on_modal<Probe>([](Probe& w) {
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.is_modal_shown());
        EXPECT_EQ(w.windowModality(), Qt::ApplicationModal);
        w.TXTName->setText(QStringLiteral("typed"));
        w.unload();
    });
    dialog->show_modal(&owner.get());
    EXPECT_EQ(dialog.if_loaded(), nullptr);
    EXPECT_EQ(journal.back(), "unload FMFilter");
}
// Setting the same screen pointer twice and then default_shape leaves no override cursor, so
// repeated settings do not pile up on Qt's override stack. For a widget, default_shape gives the
// arrow shape.
TEST(MousePointer, ScreenAndWidgetPointers)
{
    set_screen_pointer(MousePointer::hourglass);
    set_screen_pointer(MousePointer::hourglass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    set_screen_pointer(MousePointer::arrow);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    set_screen_pointer(MousePointer::default_shape);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "no override left on the stack";
    EXPECT_EQ(screen_pointer(), MousePointer::default_shape);

    QWidget w;
    set_pointer(w, MousePointer::hourglass);
    EXPECT_EQ(pointer(w), MousePointer::hourglass);
    EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
    set_pointer(w, MousePointer::default_shape);
    EXPECT_EQ(pointer(w), MousePointer::default_shape);
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace orbisk::platform
