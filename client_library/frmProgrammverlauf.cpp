#include "frmProgrammverlauf.h"

namespace orbisk::client {

frmProgrammverlauf::frmProgrammverlauf()
    : Window(QStringLiteral("frmProgrammverlauf")), Verlauf(new controls::ctList(this))
{
    setWindowTitle(QStringLiteral("Programmverlauf"));
    Verlauf->setObjectName(QStringLiteral("Verlauf"));
    Verlauf->add_column(QStringLiteral("Programmteil"), 210);
    Verlauf->add_column(QStringLiteral("Text"), 170);
    Verlauf->add_column(QStringLiteral("Parameter"), 360);
    // Wide enough for the columns at the font in use.
    resize(Verlauf->sizeHint().width(), 300);
}

void frmProgrammverlauf::Form_Load()
{
    Form_Resize();
}

void frmProgrammverlauf::Form_QueryUnload(bool& cancel, platform::UnloadMode mode)
{
    if (mode == platform::UnloadMode::user_close) {
        cancel = true;
        hide_window();
    }
}

void frmProgrammverlauf::Form_Resize()
{
    Verlauf->setGeometry(rect());
}

platform::WindowSlot<frmProgrammverlauf>& history_window()
{
    // Never destroyed: a static slot would delete its window after the application is gone.
    static auto* slot = new platform::WindowSlot<frmProgrammverlauf>();
    return *slot;
}

}  // namespace orbisk::client
