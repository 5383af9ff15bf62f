/*
 * Runs the modal wait for the device's transfer program. A one-second timer measures the time
 * since Form_Load, shows it, and asks mde_schauen whether to go on. Any other outcome, the
 * Abbrechen button or the close box stores the outcome and hides the window. ende_ms_ keeps the
 * time the program was first seen ended from look to look, and once it is set the upper text
 * changes to the after-run message.
 */
#include "FMMdeWarten.h"

#include "PosMde.h"

#include "controls/PlainControls.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbisk::returns::positions {

namespace {

QString nachlauf_text() { return QStringLiteral("Das MDE-Programm hat geendet, warte noch auf seine Daten ..."); }

}  // namespace

MdeWarten mde_schauen(const QString& semaphor, platform::StartedProgram& programm, qint64 gewartet_ms,
                      qint64 limit_ms, qint64& ende_ms)
{
    if (QFileInfo::exists(semaphor))
        return MdeWarten::daten;
    if (const auto s = programm.state(); s != platform::StartedProgram::State::running) {
        if (QFileInfo::exists(semaphor))
            return MdeWarten::daten;
        // A failed start or a non-zero exit code ends the wait at once, with no after-run time.
        if (s == platform::StartedProgram::State::failed || programm.exit_code() != 0)
            return MdeWarten::programm_ende;
        if (ende_ms < 0)
            ende_ms = gewartet_ms;
        // Worked example: the program ends well at 12 s, so ende_ms becomes 12000. If no semaphore
        // appears, the look at 42000 ms returns programm_ende.
        if (gewartet_ms - ende_ms >= qint64(mde_nachlauf_s) * 1000)
            return MdeWarten::programm_ende;
    }
    // The limit still applies during the after-run. With a 60 s limit and the program ended at 45
    // s, the look at 60 s returns zeitende.
    if (gewartet_ms >= limit_ms)
        return MdeWarten::zeitende;
    return MdeWarten::laeuft;
}

FMMdeWarten::FMMdeWarten(platform::StartedProgram& programm, QString semaphor, int limit_s)
    : Window(QStringLiteral("FMMdeWarten")),
      LBText(new QLabel(QStringLiteral("Warte auf die Daten des MDE-Geräts ..."), this)),
      LBZeit(new QLabel(this)),
      BUAbbrechen(new QPushButton(QStringLiteral("Abbrechen"), this)),
      Timer1(new platform::Timer(this, 1000)),
      programm_(programm),
      semaphor_(std::move(semaphor)),
      limit_s_(limit_s)
{
    setWindowTitle(QString::fromUtf8(mde_titel));
    BUAbbrechen->setObjectName(QStringLiteral("BUAbbrechen"));
    controls::make_cancel_button(*BUAbbrechen);
    auto* knoepfe = controls::button_row({}, {BUAbbrechen});
    auto* aussen = new QVBoxLayout(this);
    aussen->addWidget(LBText);
    aussen->addWidget(LBZeit);
    aussen->addStretch(1);
    aussen->addLayout(knoepfe);
    // The widest texts, so the window never grows.
    const QString text = LBText->text();
    LBText->setText(nachlauf_text());
    // Showing the full limit gives the longest seconds count, for example 120 s of 120 s, before
    // the size hint becomes the minimum size.
    zeit_zeigen(qint64(limit_s_) * 1000);
    setMinimumSize(sizeHint());
    LBText->setText(text);
    zeit_zeigen(0);

    connect(Timer1, &platform::Timer::fired, this, &FMMdeWarten::Timer1_Timer);
    connect(BUAbbrechen, &QPushButton::clicked, this, &FMMdeWarten::BUAbbrechen_Click);
}

void FMMdeWarten::Form_Load()
{
    // The count starts when the window is loaded, not when it is built.
    beginn_ = platform::now();
    Timer1->set_enabled(true);
}

void FMMdeWarten::zeit_zeigen(qint64 gewartet_ms)
{
    // Whole seconds only: 1999 ms shows as 1 s.
    LBZeit->setText(QStringLiteral("Wartezeit: %1 s von höchstens %2 s").arg(gewartet_ms / 1000).arg(limit_s_));
}

void FMMdeWarten::Timer1_Timer()
{
    const qint64 gewartet = beginn_.msecsTo(platform::now());
    zeit_zeigen(gewartet);
    const MdeWarten e = mde_schauen(semaphor_, programm_, gewartet, qint64(limit_s_) * 1000, ende_ms_);
    // Checked after every look, so the text changes on the first look that sees the program ended.
    if (ende_ms_ >= 0)
        LBText->setText(nachlauf_text());
    if (e != MdeWarten::laeuft)
        ende(e);
}

void FMMdeWarten::BUAbbrechen_Click() { ende(MdeWarten::abgebrochen); }

// The close box and Escape cancel the wait; the window stays for the import to read its outcome.
void FMMdeWarten::Form_QueryUnload(bool& cancel, platform::UnloadMode mode)
{
    if (mode != platform::UnloadMode::user_close)
        return;
    // Cancelling the unload keeps the window loaded, and ende only hides it, so the caller can
    // still read ergebnis().
    cancel = true;
    ende(MdeWarten::abgebrochen);
}

void FMMdeWarten::ende(MdeWarten ergebnis)
{
    // The timer stops before the outcome is stored, so no later look can overwrite it.
    Timer1->set_enabled(false);
    ergebnis_ = ergebnis;
    hide_window();
}

}  // namespace orbisk::returns::positions
