#pragma once
// The history window: the latest 100 trace entries, newest first. Loaded hidden by the first
// entry; the main window shows it on request. Its close box only hides it, so the rows stay.

#include "controls/ctList.h"
#include "platform/Window.h"

namespace orbisk::client {

class frmProgrammverlauf : public platform::Window {
    Q_OBJECT
public:
    frmProgrammverlauf();

    controls::ctList* Verlauf;

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool& cancel, platform::UnloadMode mode) override;
    void Form_Resize() override;
};

// The program's one history window, loaded on first reference.
platform::WindowSlot<frmProgrammverlauf>& history_window();

}  // namespace orbisk::client
