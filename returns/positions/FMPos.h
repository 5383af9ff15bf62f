#pragma once
// The position editor: the positions of the current return document in the list Lipos, one of
// them in the edit frame Frame1; the toolbar saves, deletes, discards and goes back to the header.
// Opened modal by the main window (a double click on a document row, "Positionen").
//
// The list is loaded by the one-shot Timer1 after the window shows; the list's selection change,
// cell click and row right-click only remember their row or column and start a 1 ms one-shot
// timer whose handler does the work after the list's event has returned.
#include "PosRechnen.h"

#include "register/FMStart.h"
#include "register/ReturnsState.h"

#include "controls/MaskedFields.h"
#include "controls/PlainControls.h"
#include "controls/ctCheck.h"
#include "controls/ctCombo.h"
#include "controls/ctList.h"
#include "controls/ctSpin.h"
#include "controls/ctToolBar.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <QString>

#include <array>
#include <functional>
#include <set>

class QGroupBox;
class QMenu;
class QAction;
class QLabel;
class QPushButton;

namespace orbisk::returns::positions {

// The editor's state for the position in its frame (one set per process in the original).
struct PosZustand {
    QString pos_bewart;            // valuation kind "A", "D", "L" or "K"
    bool sammel_artikel = false;   // a collective article: units, factors and texts editable
    bool nachkomma_erlaubt = false;
    bool artikel_ok = false;       // the last lookup filled the frame
    bool mde_laeuft = false;       // the device import runs the lookup
    // The article whose data the frame holds: set by a load or an accepted lookup, cleared by a
    // refused one. A save needs it to equal TXTAnr, so that an unknown number is never stored
    // with the previous article's data.
    QString artikel_geprueft;
    int lipos_auswahl = -1;
    int klick_spalte = 0;
};

class FMPos : public platform::Window {
    Q_OBJECT
public:
    FMPos(ReturnsState& state, FMStart& start);

    static constexpr const char* titel = "ORBISK Tavelund Einkauf - Positionen";

    // Opens the editor on the main window's document, modal, and unloads it afterwards.
    static void zeigen(ReturnsState& state, FMStart& start);

    controls::ctToolBar* ctToolBar1;
    controls::ctList* Lipos;
    controls::ctSpin* ctSpin1;
    QGroupBox* Frame1;
    controls::TextBox* TXTPos;
    controls::TextBox* TXTAnr;
    QPushButton* BUArSu;
    controls::TextBox* TXTKbez;
    controls::TextBox* TXTBez1;
    controls::TextBox* TXTBez2;
    controls::TextBox* TXTNotiz;
    controls::ctCombo* LIStatus;
    controls::TextBox* TXTSubK;
    controls::TextBox* TXTSubL;
    controls::GTMaskNum* MEVKE;
    controls::GTMaskNum* MEVPE;
    controls::GTMaskNum* MEVRE;
    controls::GTMaskNum* MEERE;
    controls::ctCombo* LIVKE;
    controls::ctCombo* LIVPE;
    controls::ctCombo* LIVRE;
    controls::ctCombo* LIERE;
    controls::GTMaskNum* TXTVPI;
    controls::GTMaskNum* TXTVRM;
    controls::GTMaskNum* TXTEVM;
    controls::GTMaskNum* TXTVPM;
    controls::GTMaskNum* TXTEPM;
    QGroupBox* Frame2;
    controls::OptionButton* OPBewAkt;
    controls::OptionButton* OPBewDurch;
    controls::OptionButton* OPBewLetzt;
    controls::GTMaskNum* txtest;
    controls::TextBox* TXTVPM1;
    controls::TextBox* TXTVRE;
    controls::GTMaskNum* Poswert;
    QGroupBox* Frame3;
    controls::TextBox* TXTKnr;
    QPushButton* BUKuSu;
    controls::TextBox* TXTKAunr;
    controls::TextBox* TXTKBnr;
    controls::TextBox* TXTKLsnr;
    controls::TextBox* TXTKLiefRechnr;
    controls::TextBox* TXTKRechnr;
    QPushButton* BULSu;
    QGroupBox* Frame4;
    controls::ctCheck* CHLager;
    controls::ctCheck* CHReparatur;
    controls::ctCheck* CHGarantie;
    controls::ctCheck* CHAustausch;
    controls::ctCheck* CHKundbeleg;
    controls::ctCheck* CHLiefBeleg;
    QMenu* m_pullup1;
    QAction* m_pullup1_alle;
    QAction* m_loeschen;
    QMenu* m_pullup2;
    platform::Timer* Timer1;  // 10 ms: the list loader
    platform::Timer* Timer2;  // 1 ms: the deferred load of the selected position
    platform::Timer* Timer3;  // 1 ms: the cell click
    platform::Timer* Timer4;  // 1 ms: the row right-click

    enum { tb_neu = 1, tb_speichern, tb_loeschen, tb_verwerfen, tb_trenner, tb_mde, tb_kopf };

    PosZustand& zustand() { return z_; }
    ReturnsState& state() { return state_; }
    FMStart& start() { return start_; }

    // Handlers.
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer();
    void Timer4_Timer();
    void Lipos_SelChange();
    void Lipos_Click();
    void Lipos_HeaderRightClick(int column);
    void Lipos_CellClick(int row, int column);
    void Lipos_RowRightClick(int row);
    void ctSpin1_SpinDirection(int direction);
    void ctSpin1_Spin();
    void ctToolBar1_ButtonClick(int index);
    void BUArSu_Click();
    void BUKuSu_Click();
    void BULSu_Click();
    void TXTAnr_Change();
    void TXTAnr_KeyPress(int& key_ascii);
    void TXTAnr_LostFocus();
    void Mengen_Change(MengenFeld feld);
    void txtest_Change();
    void OPBew_Click(const QString& art);

    // Procedures.
    void setvis();
    void set_pos();
    void pos_update();
    void pos_neu();
    void set_typflags(const QString& flags);
    // False when nothing was stored (a message said why).
    bool pos_speichern(bool summejn);
    static QString blank(const QString& text);
    static Dezimal div0(const Dezimal& a, const Dezimal& b, bool nkjn) { return positions::div0(a, b, nkjn); }

    // Seams of the next parts: the flag columns' menu items, the customer check, the sale
    // search and the device import. Empty: nothing happens.
    struct Nahtstellen {
        std::function<void(FMPos&, int column, int item)> flag_spalte;  // m_pullup2: 1 set, 2 clear, 3 invert
        std::function<void(FMPos&)> alle_markieren;                     // m_pullup1 "Alle markieren"
        std::function<void(FMPos&)> kunde_pruefen;                      // TXTKnr_LostFocus
        std::function<void(FMPos&)> verkauf_suchen;                     // FMSuKomm
        std::function<void(FMPos&)> pos_mde;                            // "Pos MDE"
    };
    static Nahtstellen& nahtstellen();

    // Whether "Speichern" is enabled: the modified mark.
    bool geaendert() const { return ctToolBar1->button_enabled(tb_speichern); }
    void aenderung();
    Mengen mengen() const;
    // Selects the option of a valuation kind; any other kind ("K", "") selects none.
    void bewart_option(const QString& art);
    // The discard question when the position is modified; false when the answer is No.
    bool verwerfen_fragen();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    void build();
    void connect_handlers();
    int status_index() const { return LIStatus->current_index(); }
    int beleg_status() const;
    QString verhalten_text() const;
    // Writes the four quantities but the one typed in, and the position value.
    void mengen_zeigen(const Mengen& m, const controls::GTMaskNum* getippt);
    controls::GTMaskNum* mengen_feld(MengenFeld feld) const;
    static controls::ctList::Row zeile(const QString& pos, const QString& bez1, const Dezimal& menge,
                                       const QString& einheit, const QString& verhalten);
    void zeile_fuellen(int row, const QString& pos, const QString& bez1, const Dezimal& menge, const QString& einheit,
                       const QString& verhalten);
    void warenwert_zeigen(const Dezimal& wert);
    void flag_speichern(int row);
    // A save the stored statuses refuse: the message naming the new status, then the stored
    // state shown again.
    void gesperrt_melden(int beleg_status_jetzt, int pos_status_jetzt, const QString& nr);
    void loeschen();
    QString positions_id(const QString& pos) const;
    QDate beleg_datum() const;

    ReturnsState& state_;
    AktuellerBeleg& beleg_;
    FMStart& start_;
    PosZustand z_;
};

// Fills the main window's seam "Positionen" (and the double click on a document row).
void einrichten(ReturnsState& state, std::function<FMStart&()> start);

}  // namespace orbisk::returns::positions
