#pragma once
// "Verbuchen": books one printed supplier sub-document of the current document (Verbuch on the
// server); the main window's status box then shows the document's new status.
#include "ReturnsState.h"
#include "controls/ctCombo.h"
#include "platform/Window.h"

#include <QCheckBox>
#include <QPushButton>

namespace orbisk::returns {

class FMStart;

class FMVerbuch : public platform::Window {
    Q_OBJECT
public:
    FMVerbuch(ReturnsState& state, FMStart& start);

    controls::ctCombo* lisub;  // printed supplier sub-documents; key kind "|" sub number
    QCheckBox* CHVerb;         // "WÜS Verbuchen"
    QPushButton* BUSpeich;     // "Verbuchen"
    QPushButton* BUClose;      // "Verwerfen"

    void lisub_SelChange();
    void BUSpeich_Click();
    void BUClose_Click();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    ReturnsState& state_;
    FMStart& start_;
    QString belnr_;  // the document the window was opened on
};

}  // namespace orbisk::returns
