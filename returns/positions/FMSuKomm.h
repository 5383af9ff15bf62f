#pragma once
// The sale search "ORBISK Tavelund Einkauf - Suche Beleg": finds the lines of cash receipts and
// orders that match an article, a sale number, a customer and a start date, and takes the
// chosen line over into the position editor: its references always, and for a position without
// an article also the article, descriptions, quantity and price, valued "K".
//
// Opened by the position editor's button BULSu. Created once and only hidden afterwards, so
// that criteria and hits stay for the program's life; it has no parent, since the editor is
// unloaded after each use. Its window position is saved only when the orderly program end
// unloads it.
#include "controls/MaskedFields.h"
#include "controls/PlainControls.h"
#include "controls/ctList.h"
#include "platform/Window.h"

#include <QString>

class QPushButton;

namespace orbisk::returns {
class FMStart;
struct ReturnsState;
}  // namespace orbisk::returns

namespace orbisk::returns::positions {

class FMPos;

class FMSuKomm : public platform::Window {
    Q_OBJECT
public:
    FMSuKomm(ReturnsState& state, FMStart& start);

    static constexpr const char* titel = "ORBISK Tavelund Einkauf - Suche Beleg";

    // Shows the program's one sale search modal for the editor, creating it on first use.
    static void zeigen(FMPos& pos);
    // The program's sale search when it is loaded, else null.
    static FMSuKomm* geladen();

    controls::TextBox* TXTAnr;
    controls::TextBox* TXTAunr;
    controls::TextBox* TXTKnr;
    QPushButton* BUSuKnr;
    controls::GTMaskDate* TXTDatum;
    controls::OptionButton* OPK;  // cash receipts, kind "B"
    controls::OptionButton* OPA;  // orders, kind "A"
    QPushButton* BUSuch;
    QPushButton* BUClose;
    controls::ctList* liau;  // one row per sale line; its key is the whole record

    void BUSuch_Click();
    void BUSuKnr_Click();
    void TXTKnr_LostFocus();
    void liau_DblClick();
    void BUClose_Click();

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool& cancel, platform::UnloadMode mode) override;
    void Form_Unload(bool& cancel) override;

private:
    void build();
    // A start date that cannot be read: message and focus; false.
    void artikel_uebernehmen(FMPos& p, const QString& satz);
    void hinweis(const QString& text);

    ReturnsState& state_;
    FMStart& start_;
    FMPos* pos_ = nullptr;  // the editor the window serves while it is shown
};

// Puts the sale search into the position editor's seam.
void verkauf_einrichten();

}  // namespace orbisk::returns::positions
