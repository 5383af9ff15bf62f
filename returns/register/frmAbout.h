#pragma once
// The about box "Info zu ORBISK Tavelund Einkauf": the program's title, the maker's notice,
// links to the developer and to the firm the program was made for, and "&Systeminfo...",
// which starts the desktop's system-information tool. Modeless, without owner; it keeps its
// window position under "Info".
#include "controls/ctHyperLink.h"
#include "platform/Window.h"

#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;

namespace orbisk::returns {

// Reads the value key of the settings section into value, as the registry reader of the
// original did: true when it is stored; else value becomes "" and the answer is false. A
// final zero character is dropped.
bool GetKeyValue(const QString& application, const QString& section, const QString& key, QString& value);

// Where the system-information tool is named: settings "Malvorin" / "Info" / "SysInfo", a
// program with its arguments (split as a command line, never run through a shell).
extern const QString sysinfo_section;
extern const QString sysinfo_key;

// Tools looked for on the PATH, in order, when the settings name none.
const QStringList& sysinfo_programme();

// Finds the tool: the program the settings name (which must exist), else the first of
// sysinfo_programme() on the PATH. Empty when there is none.
QStringList sysinfo_befehl();

class frmAbout : public platform::Window {
    Q_OBJECT
public:
    frmAbout();

    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblDisclaimer;
    controls::ctHyperLink* ctHyperLink1;  // e-mail to the developer
    controls::ctHyperLink* ctHyperLink2;  // web site of the firm the program was made for
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;

    void cmdOK_Click();
    void cmdSysInfo_Click();
    // Starts the system-information tool, or says that it is not available.
    void StartSysInfo();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
};

}  // namespace orbisk::returns
