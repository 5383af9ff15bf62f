#pragma once
// The server dialog "ORBISK Server": the connection data, the list of known servers that the
// server keeps (QX.KassaSW), editing and saving an entry, and the default entry. It also carries
// the idle timer Lock of the connection (60 s).

#include "controls/PlainControls.h"
#include "controls/ctList.h"
#include "controls/ctPush.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace orbisk::client {

class FMServer : public platform::Window {
    Q_OBJECT
public:
    FMServer();

    controls::ctList* ctList;  // "Mögliche Server": rows "id;name"
    controls::TextBox* BFIRMA;
    controls::TextBox* BFIL;
    controls::TextBox* BSERVERIP;
    controls::TextBox* BPORT;
    controls::TextBox* BNAMESPACE;
    controls::TextBox* BWJ;
    controls::ctPush* BUEdit;    // "Ändern", toggle
    QPushButton* BUZurück;      // "Zurück"
    QMenu* HRechts;
    QAction* mRechts;            // "Eintrag als Standard"
    platform::Timer* Lock;       // the idle timer, 60000 ms

    // The id of the entry shown in the boxes; 255 = none (ids 0 to 254).
    int CurrentId = 255;

    void ctList_Click();
    void ctList_MouseDown(int button);
    void mRechts_Click();
    void BUEdit_Click();
    void BUZurück_Click();
    void Lock_Timer();
    // Stores the boxes as the default connection (ServerObjekt = CurrentId).
    void Sichern();

    // Reads the server list when it could not be read at load (the load came inside a
    // connection series). Runs when the dialog is shown.
    void server_liste_laden();

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_QueryUnload(bool& cancel, platform::UnloadMode mode) override;

private:
    void set_boxes_editable(bool on);
    bool list_loaded_ = false;
};

}  // namespace orbisk::client
