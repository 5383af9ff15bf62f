#pragma once
// Message boxes and modal showing, behind one seam so that tests answer the boxes and drive the
// modal windows from a script.

#include <QString>

class QWidget;

namespace orbisk::platform {

class Window;

enum class MsgIcon { none, information, warning, error };
enum class MsgButtons { ok, yes_no };
enum class MsgAnswer { ok, yes, no };

struct MessageBoxRequest {
    MsgIcon icon = MsgIcon::none;
    MsgButtons buttons = MsgButtons::ok;
    QString title;
    QString text;
};

// What shows boxes and runs modal windows. The program uses the Qt implementation; the test
// support installs a script.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows the box and returns the user's answer.
    virtual MsgAnswer message_box(const MessageBoxRequest& box, QWidget* parent) = 0;
    // Called with a window that is already shown modally; returns once it is hidden or unloaded.
    virtual void run_modal(Window& window) = 0;
};

// The Qt implementation: QMessageBox with the buttons "OK", "Ja", "Nein"; a local event loop
// that ends when the window is hidden or unloaded.
class QtDialogs : public Dialogs {
public:
    MsgAnswer message_box(const MessageBoxRequest& box, QWidget* parent) override;
    void run_modal(Window& window) override;
};

// The installed implementation (QtDialogs unless set_dialogs was called). Not owned.
Dialogs& dialogs();
void set_dialogs(Dialogs* d);

// Shows a box through the installed implementation. The parent defaults to the active window.
MsgAnswer msg_box(const QString& text, MsgButtons buttons = MsgButtons::ok, MsgIcon icon = MsgIcon::none,
                  const QString& title = {}, QWidget* parent = nullptr);

// True while a message box is open. A control's LostFocus must not run again because a box
// that its own handler showed took the focus.
bool message_box_open();

}  // namespace orbisk::platform
