#pragma once
// The company parameters "ORBISK Tavelund - Parameter": permission codes, default valuation
// kind and head texts of the company (MALVORIN.Para, id = company), and the device import's
// per-user settings "Malvorin" / "MDEPar" ("Prog", "Data"). Experts open it from the main
// toolbar; the server saves the record for an expert of the company only.
#include "controls/PlainControls.h"
#include "controls/ctCombo.h"
#include "platform/Window.h"

#include <QString>

class QComboBox;
class QPushButton;

namespace orbisk::returns {

class FMMdepar : public platform::Window {
    Q_OBJECT
public:
    FMMdepar();

    controls::TextBox* TXTProg;        // command of the device transfer program
    controls::TextBox* TXTData;        // path of the device data file
    controls::ctCombo* LIKText;        // head texts: "Code", "Bezeichnung"; key = code
    controls::ctCombo* LIKTextLief;
    controls::ctCombo* LIKTextHg;
    controls::TextBox* TXTBercls;
    controls::TextBox* TXTBercb;
    controls::TextBox* TXTBercexpert;
    QComboBox* co_bewart;              // editable; the kind saved is the text's first character
    QPushButton* BUSpeich;
    QPushButton* BUClose;

    void BUSpeich_Click();
    void BUClose_Click();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    // The three permission codes, in order; false (message shown, focus set) for the first
    // that is not one digit.
    bool codes_pruefen();

    bool geladen_ = false;  // the record was read: only then may a save overwrite it
};

}  // namespace orbisk::returns
