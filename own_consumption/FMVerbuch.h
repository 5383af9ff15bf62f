#pragma once
// Selvan's booking window "ORBISK Selvanor Verbuchung": the server's printers, and "Starten",
// which starts the booking job on the server and watches its result node ^SELV(FIRMA,"R") every
// 500 ms while window events run, until the job reports "OK" or "ERR".
//
// The wait ends also when the user stops it ("Abbrechen": the job goes on, only the window stops
// waiting), when the job's progress has not changed for the time limit, or when the node could
// not be read for that long (a read that fails is tried again, quietly, until then). After every
// outcome the window is hidden and the start window's list loads again from its first page.
//
//   idle ──Starten──▶ waiting ──OK / ERR / Abbrechen / time limit / start failed──▶ idle, hidden
//
// Loaded the first time the start window shows it, modal without owner, and only hidden, so the
// printer list is read once and the chosen printer stays chosen.

#include "controls/ctCombo.h"
#include "platform/Window.h"

#include <QString>

#include <chrono>
#include <optional>

class QLineEdit;
class QPushButton;

namespace orbisk::selvan {

class FMStart;

// How one wait for the booking job ended.
struct VerbuchErgebnis {
    enum class Art { ok, fehler, abgebrochen, zeitlimit, start_fehlgeschlagen };
    Art art;
    QString text;  // OK: the correction number; ERR: the job's text; a read that kept failing: its error
    QString hinweis;  // OK: what went wrong after the booking (its list not printed), else empty
};

class FMVerbuch : public platform::Window {
    Q_OBJECT
public:
    explicit FMVerbuch(FMStart& start);

    controls::ctCombo* Drucker;
    QPushButton* BUStart;
    QPushButton* BUAusst;
    QLineEdit* Status;

    // The wait gives up after this long without a change of the job's progress text.
    std::chrono::milliseconds zeitlimit{std::chrono::minutes(10)};

    bool wartet() const { return wartet_; }

    void BUStart_Click();
    void BUAusst_Click();

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool& cancel, platform::UnloadMode mode) override;

private:
    VerbuchErgebnis auf_ergebnis_warten();
    void ergebnis_melden(const VerbuchErgebnis& e);

    FMStart& start_;
    bool wartet_ = false;
    bool abbrechen_ = false;
};

}  // namespace orbisk::selvan
