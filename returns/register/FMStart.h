#pragma once
// The returns program's start and main window: the document list above, the header frame of
// the current document below, the main toolbar, the number search and the menus.
//
// Start-up runs in the one-shot Timer1 after the window shows: login, title, expert level,
// return kinds and types, status names, units, filter roll-forward, document list.
#include "ReturnsState.h"

#include "controls/MaskedFields.h"
#include "controls/PlainControls.h"
#include "controls/ctCombo.h"
#include "controls/ctGrid.h"
#include "controls/ctList.h"
#include "controls/ctToolBar.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <QString>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;

namespace orbisk::returns {

class FMStart : public platform::Window {
    Q_OBJECT
public:
    explicit FMStart(ReturnsState& state);

    // --- main window (start-up, toolbar, menus) ---
    controls::ctToolBar* Tool1;
    QMenuBar* menu_bar;
    QAction* mLogin;
    QAction* Beenden;
    QAction* HilfeUeber;
    QAction* mProgrammverlauf;
    platform::Timer* Timer1;  // 10 ms: the start-up
    platform::Timer* Timer2;  // 1 ms: the deferred discard question of the list

    // --- document list ---
    controls::TextBox* TXTSuBelnr;
    QPushButton* BUEinzel;
    QPushButton* BUFilter;
    QPushButton* BUDruck;
    controls::ctList* LIBeleg;

    // --- header frame ---
    QGroupBox* Frame1;
    controls::TextBox* TXTBelnr;
    controls::GTMaskDate* TXTDatum;
    controls::TextBox* TXTErfPers;
    controls::TextBox* TXTErfDatum;
    controls::TextBox* txtLnr;
    controls::TextBox* TXTLName;
    controls::TextBox* TXTLnr1;
    controls::TextBox* TXTLName1;
    controls::TextBox* TXTKnr;
    controls::TextBox* TXTKName;
    QPushButton* BULSu;
    QPushButton* BUL1Su;
    QPushButton* BUKuSu;
    controls::ctCombo* LIStatus;
    controls::ctCombo* LIRetart;
    controls::ctCombo* LIRetTyp;
    controls::OptionButton* OPBewAkt;
    controls::OptionButton* OPBewLetzt;
    controls::OptionButton* OPBewDurch;
    controls::ctGrid* lipaketnr;
    QMenu* m_pullup1;
    QAction* m_pullup_l1;
    controls::ctToolBar* Tool2;

    // Main toolbar entries.
    enum { tool1_neu = 1, tool1_filter, tool1_parameter, tool1_retart, tool1_rettyp, tool1_allgemein, tool1_ende };
    // Header toolbar entries.
    enum { tool2_speichern = 1, tool2_verwerfen, tool2_positionen, tool2_info, tool2_drucken, tool2_verbuchen,
           tool2_loeschen };

    ReturnsState& state() { return state_; }

    // Handlers.
    void Form_Activate() override;
    void Timer1_Timer();
    void Timer2_Timer();
    void Tool1_ButtonClick(int index);
    void Tool2_ButtonClick(int index);
    void mLogin_Click();
    void Beenden_Click();
    void HilfeUeber_Click();
    void mProgrammverlauf_Click();
    void LIBeleg_Click();
    void LIBeleg_SelChange();
    void LIBeleg_DblClick();
    void BUEinzel_Click();
    void BUFilter_Click();
    void BUDruck_Click();
    void TXTSuBelnr_Change();
    void TXTSuBelnr_KeyPress(int& key_ascii);
    void TXTDatum_Change();
    void TXTKnr_Change();
    void txtLnr_Change();
    void TXTLnr1_Change();
    void LIStatus_SelChange();
    void LIRetart_SelChange();
    void LIRetTyp_SelChange();
    void lipaketnr_CellEdited(int row, int column);
    void OPBewAkt_Click();
    void OPBewLetzt_Click();
    void OPBewDurch_Click();
    void txtLnr_LostFocus();
    void TXTLnr1_LostFocus();
    void TXTKnr_LostFocus();
    void TXTKnr_GotFocus();
    void BULSu_Click();
    void BUL1Su_Click();
    void BUKuSu_Click();
    void lipaketnr_LostFocus();
    void lipaketnr_RowRightClick(int row);
    void m_pullup_l1_Click();

    // Module procedures of the main window.
    void retart_load();
    void rettyp_load();
    // Refills the list from the saved filter; false when a server error left it as it was.
    bool belegliste_hol();
    // Loads that header into the frame; false (frame unchanged) when the server refused.
    bool beleg_hol(const QString& id);
    // After a sub-document was printed or faxed: the header read again, or, when its unsaved
    // edits are kept ("Änderungen wirklich verwerfen" answered No), only its status.
    void beleg_nach_ausgabe(const QString& id);
    void beleg_neu();
    void set_buttons();

    // The status shown: the status box's item index, -1 when none is chosen.
    int kopf_status() const;

signals:
    // The start-up has run to its end (the list is loaded).
    void gestartet();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    void build_menus();
    void build_list_part();
    void build_frame();
    void fenster_groesse();
    void connect_handlers();
    QString titel() const;
    bool verwerfen_fragen();
    void zeile_laden();
    void set_kopf_geaendert();
    void bewart_setzen(const QString& bewart);
    // The name lookup of a supplier or customer field; true when the server knows the number.
    bool partner_pruefen(controls::TextBox* nr, controls::TextBox* name, const QString& methode, const QString& meldung);
    void stammdaten_laden();
    void einheiten_laden();
    void kopf_speichern();
    void kopf_loeschen();
    void fenster_zeigen(const std::function<void()>& fenster);

    ReturnsState& state_;
    AktuellerBeleg& beleg_;
};

}  // namespace orbisk::returns
