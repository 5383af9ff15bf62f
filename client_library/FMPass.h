#pragma once
// The login dialog "ORBISK Benutzeranmeldung". Shown modally without owner during a login, and
// modeless, owned by the main window, for a login again; hidden after use, never unloaded
// except by its close box, which ends the program.

#include "controls/PlainControls.h"
#include "platform/Window.h"

#include <QLabel>
#include <QPushButton>

namespace orbisk::client {

class FMPass : public platform::Window {
    Q_OBJECT
public:
    FMPass();

    controls::TextBox* BUSER;
    controls::TextBox* BPASSWORT;
    QPushButton* BUSpeich;   // "Anmelden"
    QPushButton* BUAusst;    // "Abbruch"
    QPushButton* cmdServer;  // "Server" (own consumption: BUServer)
    QLabel* user_label;
    QLabel* password_label;

    // No default server entry is stored (no "ServerObjekt"): activation asks for one.
    bool KeinDefaultEintrag = false;

    void BUSpeich_Click();
    void BuAusst_Click();
    void cmdServer_Click();
    void Form_Activate() override;
    void Form_GotFocus();
    // Own consumption: stores the boxes of both dialogs in the section "Login".
    void Sichern();

protected:
    void Form_QueryUnload(bool& cancel, platform::UnloadMode mode) override;

private:
    void BUSER_GotFocus();
    void BUSER_LostFocus();
    void BPASSWORT_GotFocus();
};

}  // namespace orbisk::client
