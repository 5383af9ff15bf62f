#pragma once
// The list filter dialog "ORBISK Tavelund Einkauf - Filter": edits the saved list filter
// filter_satz (FilterSatz.h), checks supplier and customer numbers against the server, and
// either only saves the filter ("Speichern") or saves it and refills the main window's list
// ("Suchen"). Shown modal, owned by the main window, which unloads it afterwards.
#include "controls/MaskedFields.h"
#include "controls/PlainControls.h"
#include "controls/ctCombo.h"
#include "platform/Window.h"

#include <QString>

class QPushButton;

namespace orbisk::returns {

class FMStart;

class FMFilter : public platform::Window {
    Q_OBJECT
public:
    explicit FMFilter(FMStart& start);

    controls::ctCombo* LIStatus;       // items 0 to 5: the status names, item 0 empty
    controls::GTMaskDate* TXTDatumVon;
    controls::GTMaskDate* TXTDatumBis;
    controls::ctCombo* LIAbt;          // "Abt", "Bezeichnung"; key = department number
    controls::TextBox* txtLnr;
    controls::TextBox* TXTLName;       // display only
    controls::TextBox* TXTPaketnr;
    controls::TextBox* TXTKnr;
    controls::TextBox* TXTKName;       // display only
    controls::TextBox* txtsu;          // search text or article numbers joined by ","
    QPushButton* BULSu;
    QPushButton* BUKuSu;
    QPushButton* BUAsu;
    QPushButton* BUSpeich;
    QPushButton* BUSuch;
    QPushButton* BUClose;

    void BUSpeich_Click();
    void BUSuch_Click();
    void BUClose_Click();
    void txtLnr_LostFocus();
    void TXTKnr_LostFocus();
    void txtsu_LostFocus();
    void BULSu_Click();
    void BUKuSu_Click();
    void BUAsu_Click();

    // The record the fields give, fields 1 to 8 joined by "|".
    QString satz() const;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    void abteilungen_laden();
    // The name of a supplier ("lname") or customer ("kname"); nullopt when the server call failed.
    std::optional<QString> name_hol(const QString& methode, const QString& nr, const QString& context);
    // Supplier check: true when the field is empty or the server knows the number.
    bool lieferant_pruefen();
    // Both dates empty or readable; else the box for the first that is not, the focus on it.
    bool daten_lesbar();
    void hinweis(const QString& text);

    FMStart& start_;
};

}  // namespace orbisk::returns
