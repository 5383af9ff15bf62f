#pragma once
// Selvan's start window: the record list of the branch, paged from the server ten records at a
// time as the user scrolls, its selection (personnel code, from-date, only unbooked records) and
// the buttons for a new record, the printed list, the booking and the end.
//
// Form_Load logs in (start fields first; when they fail, the login dialog, or offscreen the end
// of the run), loads the correction types and personnel codes and sets up the list.
#include "SelvanState.h"

#include "controls/MaskedFields.h"
#include "controls/ctVList.h"
#include "platform/Window.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace orbisk::selvan {

class FMDaten;
class FMDruck;
class FMVerbuch;

class FMStart : public platform::Window {
    Q_OBJECT
public:
    explicit FMStart(SelvanState& state);
    ~FMStart() override;

    controls::ctVList* LIST;
    QComboBox* SPCODE;
    controls::GTMaskDate* SDATUM;
    QCheckBox* CHErf;
    QPushButton* Command1;
    QPushButton* BUNEU;
    QPushButton* BUDRU;
    QPushButton* BUVERB;
    QPushButton* BUEND;

    SelvanState& state() { return state_; }
    // The entry window, created at start-up and never unloaded.
    FMDaten& daten();
    // The print selection, created at start-up and only hidden after use.
    FMDruck& druck();
    // The booking window, loaded the first time "Verbuchen" shows it and only hidden after use.
    FMVerbuch& verbuch();

    // The page loader: the first page when liste_anz is 0, else the next one.
    void liste_laden();
    // Opens the list's current row in the entry window.
    void satz_oeffnen();

    void Form_Activate() override;
    void LIST_Click();
    void LIST_KeyPress(int key_ascii);
    void LIST_GetData(int row);
    void BUNEU_Click();
    void BUDRU_Click();
    void BUVERB_Click();
    void BUEND_Click();
    void CHErf_Click();
    void Command1_Click();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    bool anmelden();
    void korrarten_laden();
    void personalcodes_laden();
    // False, after saying so, when the from-date is typed but no date.
    bool datum_lesbar();

    SelvanState& state_;
    platform::WindowSlot<FMDaten>* daten_;
    platform::WindowSlot<FMDruck>* druck_;
    platform::WindowSlot<FMVerbuch>* verbuch_;
    // The pages up to bis_zeile_, loaded once the list has finished drawing; the rows drawn
    // empty meanwhile are drawn again.
    void seiten_laden();
    // The list's row count and current row for the rows loaded: 20 % ahead, or the end of the data.
    void zeilen_zeigen();

    bool liste_ende_ = false;      // the last load ended the data
    int generation_ = 0;           // counts the first-page loads: a page of an older list is dropped
    bool seiten_geplant_ = false;  // seiten_laden is on its way or running
    bool seiten_laufen_ = false;   // seiten_laden is loading its batch of pages
    int von_zeile_ = 0;            // the rows asked for beyond the loaded ones, drawn empty
    int bis_zeile_ = 0;
};

}  // namespace orbisk::selvan
