#pragma once
// "ORBISK - Dokument Faxen": the fax job that the output dialog prepared, its number, subject,
// recipient and contact editable, handed to the server's fax system (Faxen).
#include "ReturnsState.h"
#include "controls/PlainControls.h"
#include "platform/Window.h"

#include <QPushButton>

namespace orbisk::returns {

class FMQXFax : public platform::Window {
    Q_OBJECT
public:
    explicit FMQXFax(ReturnsState& state);

    controls::TextBox* TXTFaxnr;
    controls::TextBox* TXTBetreff;
    controls::TextBox* TXTFirmakontakt;
    controls::TextBox* TXTKontakt;
    QPushButton* BUFax;    // "Faxen", the default button
    QPushButton* BUClose;  // "Verwerfen"

    void BUFax_Click();
    void BUClose_Click();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    ReturnsState& state_;
};

}  // namespace orbisk::returns
