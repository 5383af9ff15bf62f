#pragma once
// What every GUI test links (library orbisk_testsupport, which provides main). Each test runs with
//   - the offscreen Qt platform and one QApplication for the run;
//   - a fake clock starting at Monday 2 March 2026, 08:00;
//   - a script that answers message boxes and drives modal windows: a box or modal window the
//     test did not announce fails the test at once and is answered "OK"/"Nein" or closed, never
//     waited for; an announced one that never came fails the test at its end;
//   - a process-end hook that records the code instead of ending;
//   - its own XDG_CONFIG_HOME (settings, key file) and TMPDIR, removed after the test;
//   - the C locale as QLocale default (a test that wants German calls QLocale::setDefault).
// Windows still alive at the end of a test are destroyed without their handlers.
//
//   using namespace orbisk::platform::testing;
//   expect_box("Änderungen wirklich verwerfen", MsgAnswer::yes);
//   on_modal<FMFilter>([](FMFilter& w) { w.BUSuchen_Click(); });
//   advance_ms(10);                 // fires the 10 ms start-up timer
//   EXPECT_EQ(boxes().size(), 1u);

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <typeinfo>
#include <vector>

namespace orbisk::platform::testing {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

// A box as it was shown, with the answer the script gave.
struct ShownBox {
    MsgIcon icon;
    MsgButtons buttons;
    QString title;
    QString text;
    MsgAnswer answer;
    bool expected;
};

// What the next box must look like and how to answer it. Unset fields are not checked.
struct ExpectedBox {
    QString text;
    MsgAnswer answer = MsgAnswer::ok;
    std::optional<QString> title;
    std::optional<MsgIcon> icon;
    std::optional<MsgButtons> buttons;
    bool text_contains = false;  // text is a part of the box's text rather than all of it
};

// The script behind the boxes and modal windows. Boxes are expected in the order announced;
// each modal registration is used once, in the order registered among those matching the window.
class Script : public Dialogs {
public:
    MsgAnswer message_box(const MessageBoxRequest& box, QWidget* parent) override;
    void run_modal(Window& window) override;

    void expect_box(ExpectedBox box);
    // The window is found by its object name (the form name) or its class name. The action
    // drives it and must leave it hidden or unloaded; a window left open fails the test and is hidden.
    void on_modal(const QString& name, std::function<void(Window&)> action);
    // The window is found by a test of its own; description names it in failure messages.
    void on_modal_if(const QString& description, std::function<bool(Window&)> matches,
                     std::function<void(Window&)> action);

    const std::vector<ShownBox>& boxes() const { return shown_; }
    // Names of the windows shown modally, in order.
    const std::vector<QString>& modal_shown() const { return modal_shown_; }
    // Fails the test for every announced box or window that did not come; forgets them.
    void check_all_used();
    void clear();

private:
    struct ModalEntry {
        QString description;
        std::function<bool(Window&)> matches;
        std::function<void(Window&)> action;
    };
    std::vector<ExpectedBox> expected_;
    std::vector<ModalEntry> modal_;
    std::vector<ShownBox> shown_;
    std::vector<QString> modal_shown_;
};

Script& script();
FakeClock& fake_clock();

// Announces the next box and its answer.
inline void expect_box(const QString& text, MsgAnswer answer = MsgAnswer::ok)
{
    ExpectedBox e;
    e.text = text;
    e.answer = answer;
    script().expect_box(std::move(e));
}
inline void expect_box(ExpectedBox box) { script().expect_box(std::move(box)); }
inline const std::vector<ShownBox>& boxes() { return script().boxes(); }

inline void on_modal(const QString& name, std::function<void(Window&)> action)
{
    script().on_modal(name, std::move(action));
}
// Typed form: on_modal<FMFilter>([](FMFilter& w) { ... }) matches by the window's class.
template <class W>
void on_modal(std::function<void(W&)> action)
{
    script().on_modal_if(QString::fromLatin1(typeid(W).name()),
                         [](Window& w) { return dynamic_cast<W*>(&w) != nullptr; },
                         [action = std::move(action)](Window& w) { action(static_cast<W&>(w)); });
}
// The modal window of class W closes at once through its close box, as a user would close it.
template <class W>
void on_modal_close()
{
    on_modal<W>([](W& w) { w.close(); });
}

// Moves the fake clock, firing the timers due on the way.
inline void advance_ms(std::int64_t ms) { fake_clock().advance_ms(ms); }
// Runs pending window events and deletes the windows that were unloaded.
void run_pending_events();

// The user's close box on a window (Form_QueryUnload with UnloadMode::user_close).
inline void user_close(Window& w) { w.close(); }

// The process-end hook: whether end_process was called, and its code.
bool process_ended();
int process_end_code();
int process_end_count();

// This test's own folders (also the values of XDG_CONFIG_HOME and TMPDIR).
QString config_dir();
QString temp_dir();

// Used by the test main.
namespace detail {
void record_process_end(int code);
void reset_process_end();
void set_folders(const QString& config, const QString& temp);
}  // namespace detail

}  // namespace orbisk::platform::testing
