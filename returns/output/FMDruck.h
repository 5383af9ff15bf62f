#pragma once
// "Drucken": the output dialog of the current document. Lists its sub-documents that are not
// settled and the new ones the server allows, the head text, customer and return date, and up
// to three printer buttons configured on the server per workstation: each has the server print
// the chosen sub-document (drucken) or prepares a fax job for the fax dialog.
#include "ReturnsState.h"
#include "controls/MaskedFields.h"
#include "controls/ctCombo.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <QDate>
#include <QPushButton>

#include <array>

namespace orbisk::returns {

class FMStart;

// The printer tables and the fax job, process-wide: written by the output dialog, read by the
// fax dialog; entries 1 to 3 of the printer tables (0 unused).
struct AusgabeDaten {
    std::array<QString, 4> drucker_name;
    std::array<bool, 4> drucker_fax{};
    std::array<QString, 3> fax_druck;  // 1 the print expression, 2 the document type "TL"
    std::array<QString, 4> fax_beleg;  // 1 document number, 2 kind, 3 partner number
    QDate fax_retdat;
    QString fax_nr, fax_firmakontakt, fax_kontakt, fax_betreff;
};
AusgabeDaten& ausgabe_daten();

// The workstation's name as the printer lookup takes it: "clientname" in lower case, or
// "computername" when that is "console" or empty.
QString arbeitsplatz_name();

// A printer's fax flag as GetPrinter gives it: true is any number but 0 (the stored form is -1 as
// well as 1) and the text "true"; anything else prints.
bool fax_flag(const QString& field);

// The fax print expression of a sub-document, each field checked: the bare fields are digits,
// the quoted ones have their quotes doubled. Empty when a field is not what it must be.
struct FaxFelder {
    QString firma, filiale, belnr, user, kopftext, subnr, kunde;
    bool vorhanden = false;
    bool lieferant = false;
    QDate retourdatum;
};
QString fax_ausdruck(const FaxFelder& f);

class FMDruck : public platform::Window {
    Q_OBJECT
public:
    FMDruck(ReturnsState& state, FMStart& start);

    controls::ctCombo* lisub;    // key kind|subnr|customer|return date|head text, or "K"/"L" for new
    controls::ctCombo* liKund;
    controls::ctCombo* LIKText;  // key = head-text code
    controls::GTMaskDate* TXTRetdat;
    std::array<QPushButton*, 4> BUDruck{};  // 1 to 3
    QPushButton* BUClose;
    platform::Timer* Timer1;  // 5 ms: the set-up after the window shows

    void Timer1_Timer();
    void lisub_SelChange();
    void liKund_SelChange();
    void BUDruck_Click(int index);
    void BUClose_Click();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    // Enables the visible printer buttons for the chosen entry: a document below status 5, and a
    // customer chosen for a new customer sub-document.
    void knoepfe_setzen();
    QString gewaehlter_schluessel() const;
    bool drucken(int index);
    bool faxen(int index);

    ReturnsState& state_;
    FMStart& start_;
    // The document the dialog was opened on: the one printed and reloaded afterwards, whatever
    // the main window shows meanwhile.
    QString beleg_id_, belnr_, lnr_;
};

}  // namespace orbisk::returns
