/*
 * Supplies the test doubles for message boxes, modal windows, the end of the process and folders.
 * A Script queues expected boxes and modal handlers: message_box consumes the first expectation,
 * records every box, and returns the scripted answer or a default one. run_modal runs the first
 * handler matching the window, once only, and check_all_used reports expectations left unused.
 * Script, FakeClock, the process-end record and the folders are function-local statics shared by
 * the whole test process.
 */
#include "platform/testing/TestSupport.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>

namespace orbisk::platform::testing {

namespace {

std::string text_of(const QString& s) { return s.toStdString(); }

const char* icon_name(MsgIcon i)
{
    switch (i) {
    case MsgIcon::information: return "information";
    case MsgIcon::warning: return "warning";
    case MsgIcon::error: return "error";
    case MsgIcon::none: break;
    }
    return "none";
}

const char* buttons_name(MsgButtons b) { return b == MsgButtons::ok ? "OK" : "Yes/No"; }

std::string describe(const MessageBoxRequest& box)
{
    return std::string("[") + icon_name(box.icon) + ", " + buttons_name(box.buttons) + ", title \"" + text_of(box.title)
        + "\"] \"" + text_of(box.text) + "\"";
}

std::string describe(const ExpectedBox& e)
{
    // Fields left unset print as "any ...", so the message shows exactly what the expectation
    // constrains.
    std::string s = std::string("[") + (e.icon ? icon_name(*e.icon) : "any icon") + ", "
        + (e.buttons ? buttons_name(*e.buttons) : "any buttons") + ", "
        + (e.title ? "title \"" + text_of(*e.title) + "\"" : std::string("any title")) + "] ";
    return s + (e.text_contains ? "containing \"" : "\"") + text_of(e.text) + "\"";
}

bool matches(const ExpectedBox& e, const MessageBoxRequest& box)
{
    // text_contains chooses a substring match over an exact one. Each optional field left unset
    // matches any box.
    const bool text_ok = e.text_contains ? box.text.contains(e.text) : box.text == e.text;
    return text_ok && (!e.title || *e.title == box.title) && (!e.icon || *e.icon == box.icon)
        && (!e.buttons || *e.buttons == box.buttons);
}

bool answer_fits(MsgAnswer a, MsgButtons b)
{
    // OK buttons accept only ok; Yes/No buttons accept any answer other than ok.
    return b == MsgButtons::ok ? a == MsgAnswer::ok : a != MsgAnswer::ok;
}

// The answer that changes nothing: "OK" or "Nein".
MsgAnswer safe_answer(MsgButtons b) { return b == MsgButtons::ok ? MsgAnswer::ok : MsgAnswer::no; }

// Accepts the object name, the exact class name, or a class name ending in "::name", so an
// unqualified name matches a class inside a namespace.
bool name_matches(const Window& w, const QString& name)
{
    if (w.objectName() == name)
        return true;
    const QString cls = QString::fromLatin1(w.metaObject()->className());
    return cls == name || cls.endsWith(QStringLiteral("::") + name);
}

struct ProcessEnd {
    int count = 0;
    int code = 0;
};

ProcessEnd& process_end()
{
    static ProcessEnd e;
    return e;
}

struct Folders {
    QString config;
    QString temp;
};

Folders& folders()
{
    static Folders f;
    return f;
}

}  // namespace

MsgAnswer Script::message_box(const MessageBoxRequest& box, QWidget*)
{
    // The default answer from safe_answer stands whenever the box is unexpected or does not match.
    // ADD_FAILURE does not stop the test, so the code under test goes on with that answer.
    ShownBox shown{box.icon, box.buttons, box.title, box.text, safe_answer(box.buttons), false};
    if (expected_.empty()) {
        ADD_FAILURE() << "Unexpected message box " << describe(box);
    } else {
        // The front expectation is consumed even when it does not match, so the next box is
        // compared against the entry after it.
        ExpectedBox e = std::move(expected_.front());
        expected_.erase(expected_.begin());
        if (!matches(e, box)) {
            ADD_FAILURE() << "Message box " << describe(box) << "\n  where the script expected " << describe(e);
        } else if (!answer_fits(e.answer, box.buttons)) {
            ADD_FAILURE() << "The script's answer does not fit the buttons of " << describe(box);
        } else {
            shown.answer = e.answer;
            shown.expected = true;
        }
    }
    shown_.push_back(shown);
    return shown.answer;
}

void Script::run_modal(Window& window)
{
    // The name is recorded before matching, so unexpected windows are listed as well.
    modal_shown_.push_back(window.objectName());
    // Detects an action that deletes the window, so the window is not touched afterwards.
    QPointer<Window> guard(&window);
    auto entry = std::find_if(modal_.begin(), modal_.end(), [&](const ModalEntry& e) { return e.matches(window); });
    if (entry == modal_.end()) {
        ADD_FAILURE() << "Unexpected modal window \"" << text_of(window.objectName()) << "\" ("
                      << window.metaObject()->className() << ")";
        window.hide();
        return;
    }
    // The handler is taken out before it runs, so each runs at most once. A nested modal window is
    // then matched against the handlers that remain.
    std::function<void(Window&)> action = std::move(entry->action);
    modal_.erase(entry);
    action(window);
    // A window still loaded and visible after its action counts as a failure. It is hidden so
    // run_modal can return.
    if (guard && guard->is_loaded() && guard->isVisible()) {
        ADD_FAILURE() << "The script left the modal window \"" << text_of(guard->objectName()) << "\" open";
        guard->hide();
    }
}

void Script::expect_box(ExpectedBox box) { expected_.push_back(std::move(box)); }

void Script::on_modal(const QString& name, std::function<void(Window&)> action)
{
    on_modal_if(name, [name](Window& w) { return name_matches(w, name); }, std::move(action));
}

void Script::on_modal_if(const QString& description, std::function<bool(Window&)> matches,
                         std::function<void(Window&)> action)
{
    modal_.push_back({description, std::move(matches), std::move(action)});
}

void Script::check_all_used()
{
    for (const ExpectedBox& e : expected_)
        ADD_FAILURE() << "Expected message box not shown: " << describe(e);
    for (const ModalEntry& m : modal_)
        ADD_FAILURE() << "Expected modal window not shown: " << text_of(m.description);
    // Leftover expectations are dropped, but the records of shown boxes and modal windows stay
    // readable.
    expected_.clear();
    modal_.clear();
}

void Script::clear()
{
    expected_.clear();
    modal_.clear();
    shown_.clear();
    modal_shown_.clear();
}

Script& script()
{
    static Script s;
    return s;
}

FakeClock& fake_clock()
{
    static FakeClock c;
    return c;
}

void run_pending_events()
{
    // processEvents does not run deferred deletions; the sendPostedEvents call that follows
    // carries out pending deleteLater requests.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool process_ended() { return process_end().count > 0; }
int process_end_code() { return process_end().code; }
int process_end_count() { return process_end().count; }

QString config_dir() { return folders().config; }
QString temp_dir() { return folders().temp; }

namespace detail {

// Counts every call and keeps the code from the most recent one.
void record_process_end(int code)
{
    ++process_end().count;
    process_end().code = code;
}

// Sets the count and code back to zero before a test that checks them.
void reset_process_end() { process_end() = {}; }

void set_folders(const QString& config, const QString& temp) { folders() = {config, temp}; }

}  // namespace detail

}  // namespace orbisk::platform::testing
