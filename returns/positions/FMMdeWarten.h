#pragma once
// The wait for the device's transfer program: shown modal over the position editor from the
// program's start until its semaphore file exists. It looks once a second; it ends by itself
// when the semaphore appears, when the program ends without it, or at the time limit, and the
// user may cancel ("Abbrechen", Escape, the close box). The editor stays blocked meanwhile, so
// no position changes under the import.
//
//   shown ──look (1 s)──> semaphore there ─────────────> hidden, daten
//     │                   program failed, no semaphore > hidden, programm_ende
//     │                   program ended well, no semaphore for mde_nachlauf_s after its end
//     │                                                ─> hidden, programm_ende
//     │                   time limit reached ──────────> hidden, zeitende
//     └── Abbrechen / close box ───────────────────────> hidden, abgebrochen
#include "platform/Clock.h"
#include "platform/ProgramStart.h"
#include "platform/Window.h"

#include <QDateTime>
#include <QString>

class QLabel;
class QPushButton;

namespace orbisk::returns::positions {

enum class MdeWarten { laeuft, daten, programm_ende, zeitende, abgebrochen };

// The semaphore is the signal, not the program's end: a transfer program may start the real
// transfer and end at once (a launcher). One that ended well is given this long after its end
// for the semaphore to appear; one that failed ends the wait at once.
inline constexpr int mde_nachlauf_s = 30;

// One look: the semaphore first, then whether the program has ended (its last writes are then
// visible, so a semaphore written just before the end is not missed), then the time limit.
// ende_ms is when the program was first seen ended (-1: not yet), kept from look to look.
MdeWarten mde_schauen(const QString& semaphor, platform::StartedProgram& programm, qint64 gewartet_ms,
                      qint64 limit_ms, qint64& ende_ms);

class FMMdeWarten : public platform::Window {
    Q_OBJECT
public:
    FMMdeWarten(platform::StartedProgram& programm, QString semaphor, int limit_s);

    QLabel* LBText;
    QLabel* LBZeit;
    QPushButton* BUAbbrechen;
    platform::Timer* Timer1;  // 1000 ms: one look

    MdeWarten ergebnis() const { return ergebnis_; }

    void Timer1_Timer();
    void BUAbbrechen_Click();

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool& cancel, platform::UnloadMode mode) override;

private:
    void zeit_zeigen(qint64 gewartet_ms);
    void ende(MdeWarten ergebnis);

    platform::StartedProgram& programm_;
    QString semaphor_;
    int limit_s_;
    QDateTime beginn_;
    qint64 ende_ms_ = -1;
    MdeWarten ergebnis_ = MdeWarten::laeuft;
};

}  // namespace orbisk::returns::positions
