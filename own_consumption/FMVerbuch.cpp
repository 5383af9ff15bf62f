/*
 * Runs one booking at a time and reports its outcome. Form_Load fills the printer box.
 * BUStart_Click clears the server's result node, starts the job and then stays inside
 * auf_ergebnis_warten, which polls that node until an outcome, and passes the outcome to
 * ergebnis_melden. BUAusst_Click and the close box share the flags wartet_ and abbrechen_ with
 * that loop: while wartet_ is set they only raise abbrechen_, which the loop reads around each
 * pause. After the report the controls are restored, the window hides and FMStart reloads its
 * list.
 */
#include "FMVerbuch.h"

#include "FMStart.h"

#include "cacheapi.h"
#include "cacheapi_selvan.h"
#include "controls/PlainControls.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbisk::selvan {

namespace {

const QString titel = QStringLiteral("Verbuchen");
// The $G expression the poll evaluates on the server, so an absent node reads as an empty value
// rather than as a failed read.
const QString ergebnis_knoten = QStringLiteral("$G(^SELV(FIRMA,\"R\"))");
// The pause between two reads of the result node, in hundredths of a second: 50 gives two reads a
// second.
constexpr int poll_hundredths = 50;

// Puts the text between double quotes after quote_doppeln, so a user name or printer id goes into
// the M command as one string literal.
QString literal(const QString& text) { return u'"' + cacheapi::quote_doppeln(text) + u'"'; }

void melden(const QString& text, platform::MsgIcon icon)
{
    platform::msg_box(text, platform::MsgButtons::ok, icon, titel);
}

}  // namespace

FMVerbuch::FMVerbuch(FMStart& start)
    : Window(QStringLiteral("FMVerbuch")),
      Drucker(new controls::ctCombo(this)),
      BUStart(new QPushButton(QStringLiteral("Starten"), this)),
      BUAusst(new QPushButton(QStringLiteral("Ausstieg"), this)),
      Status(new QLineEdit(this)),
      start_(start)
{
    setWindowTitle(QStringLiteral("ORBISK Selvanor Verbuchung"));
    Drucker->set_columns({QStringLiteral("Druckername")}, {200});
    // Wide enough for a long printer name, plus 40 pixels of margin.
    Drucker->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Laser Einkauf Lager 2")) + 40);
    controls::make_display_only(*Status);
    Status->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Verbuchung wird gestartet ... 00000")));
    // The window holds the progress line from the start, so that it does not grow when it shows.
    QSizePolicy platz = Status->sizePolicy();
    platz.setRetainSizeWhenHidden(true);
    Status->setSizePolicy(platz);
    Status->setVisible(false);
    // "Ausstieg" becomes "Abbrechen" while the window waits: it must not change the window's width.
    const int rand = BUAusst->sizeHint().width() - fontMetrics().horizontalAdvance(BUAusst->text());
    BUAusst->setMinimumWidth(std::max(BUAusst->sizeHint().width(),
                                      fontMetrics().horizontalAdvance(QStringLiteral("Abbrechen")) + rand));

    auto* felder = new QGridLayout;
    felder->setHorizontalSpacing(8);
    auto* drucker = new QLabel(QStringLiteral("Drucken auf WWS-Drucker:"), this);
    drucker->setBuddy(Drucker);
    felder->addWidget(drucker, 0, 0);
    felder->addWidget(Drucker, 0, 1);
    felder->addWidget(Status, 1, 0, 1, 2);
    felder->setColumnStretch(1, 1);

    auto* knoepfe = controls::button_row({BUStart}, {BUAusst});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(felder);
    layout->addSpacing(8);
    layout->addLayout(knoepfe);

    connect(BUStart, &QPushButton::clicked, this, &FMVerbuch::BUStart_Click);
    connect(BUAusst, &QPushButton::clicked, this, &FMVerbuch::BUAusst_Click);
}

// The server's printers: the item text the name, the hidden string the id; no empty item and
// nothing chosen. A list that cannot be read leaves the box empty ("Kein Drucker ausgewählt").
void FMVerbuch::Form_Load()
{
    Drucker->clear_items();
    cacheapi::server_use(QStringLiteral("FMVerbuch.Form_Load: Druckerliste lesen"), [&] {
        db::ResultSet rs = cacheapi::cache_factory().ResultSet(QStringLiteral("QX.SYSDru"), QStringLiteral("Liste"));
        try {
            rs.execute();
            while (rs.Next()) {
                Drucker->add_item(rs.GetData(2).to_string());
                // Ties the item just added to its key: the id comes from column 1 and the name
                // from column 2 of the result set.
                Drucker->set_item_key(Drucker->item_count() - 1, rs.GetData(1).to_string());
            }
        } catch (...) {
            // The result set is closed on both paths, and the exception still reaches server_use.
            cacheapi::obj_close(rs);
            throw;
        }
        cacheapi::obj_close(rs);
    });
    // No printer is preselected, so a start without a choice runs into the empty-key check.
    Drucker->set_current_index(-1);
}

void FMVerbuch::BUStart_Click()
{
    const QString id = Drucker->item_key(Drucker->current_index());
    // Nothing has been disabled yet, so returning here leaves the window as it was.
    if (id.isEmpty()) {
        platform::msg_box(QStringLiteral("Kein Drucker ausgewählt"), platform::MsgButtons::ok, platform::MsgIcon::error,
                          QStringLiteral("Fehler"));
        return;
    }
    BUStart->setEnabled(false);
    Drucker->setEnabled(false);
    BUAusst->setText(QStringLiteral("Abbrechen"));
    Status->clear();
    Status->setVisible(true);
    // wartet_ turns the Ausstieg button and the close box into a stop of the wait. abbrechen_ is
    // cleared so that a stop left over from the last run does not end this one at once.
    wartet_ = true;
    abbrechen_ = false;

    bool fehler = false;
    // The kill comes before the job because without it the poll could read the previous run's OK
    // or ERR as this run's outcome.
    cacheapi::dbcall(QStringLiteral("K ^SELV(FIRMA,\"R\") J LK^QXUSLVA(FIRMA,FIL,")
                         + literal(cacheapi::login().user_anzeige) + u',' + literal(id) + u')',
                     fehler);
    // A start that failed has shown the database error box; no job will write the node.
    const VerbuchErgebnis e = fehler ? VerbuchErgebnis{VerbuchErgebnis::Art::start_fehlgeschlagen, {}}
                                     : auf_ergebnis_warten();
    // Cleared before the report: from here on Ausstieg and the close box hide the window again.
    wartet_ = false;
    ergebnis_melden(e);

    Status->setVisible(false);
    BUStart->setEnabled(true);
    Drucker->setEnabled(true);
    BUAusst->setText(QStringLiteral("Ausstieg"));
    hide_window();
    // A count of 0 makes liste_laden start over at the first page, so rows changed by the job can
    // show.
    start_.state().liste_anz = 0;
    start_.liste_laden();
}

VerbuchErgebnis FMVerbuch::auf_ergebnis_warten()
{
    using Art = VerbuchErgebnis::Art;
    // The time limit runs from this moment and restarts only when the shown status changes, not on
    // every successful read.
    QDateTime letzte_aenderung = platform::now();
    std::optional<QString> gezeigt;
    QString lesefehler;
    for (;;) {
        QString fehlertext;
        // The node's value is status`text`hint. For example, "OK`123`" gives ok with text 123 and
        // no hint, and "ERR`Bestand fehlt" gives fehler with the text "Bestand fehlt".
        if (const std::optional<QString> antwort = cacheapi::dbget_quiet(ergebnis_knoten, &fehlertext)) {
            // A good read clears the last read error, so a timeout names an error only if reads
            // were still failing at the end.
            lesefehler.clear();
            const QString status = antwort->section(u'`', 0, 0);
            if (status == QStringLiteral("OK"))
                return {Art::ok, antwort->section(u'`', 1, 1), antwort->section(u'`', 2, 2)};
            if (status == QStringLiteral("ERR"))
                return {Art::fehler, antwort->section(u'`', 1, 1)};
            // Any other status counts as progress. gezeigt starts empty, so even an empty first
            // value counts as one change; after that, an unchanged status lets the clock run, and
            // the same text for 10 minutes gives zeitlimit.
            if (status != gezeigt) {
                Status->setText(status);
                gezeigt = status;
                letzte_aenderung = platform::now();
            }
        } else {
            lesefehler = fehlertext;
        }
        // Checked before the limit and again after the pause, because the pause runs window events
        // in which a click on Abbrechen sets abbrechen_. A stop then ends the loop without another
        // read.
        if (abbrechen_)
            return {Art::abgebrochen, {}};
        if (letzte_aenderung.msecsTo(platform::now()) >= zeitlimit.count())
            return {Art::zeitlimit, lesefehler};
        platform::wait_hundredths(poll_hundredths);
        if (abbrechen_)
            return {Art::abgebrochen, {}};
    }
}

void FMVerbuch::ergebnis_melden(const VerbuchErgebnis& e)
{
    using Art = VerbuchErgebnis::Art;
    using platform::MsgIcon;
    const QString laeuft_weiter =
        QStringLiteral("Die Verbuchung läuft auf dem Server eventuell weiter; bitte die Liste prüfen.");
    switch (e.art) {
    // An empty correction number with no hint means the job found nothing to book.
    case Art::ok:
        // The booking stands even when its list did not reach the printer: said under it.
        if (!e.hinweis.isEmpty())
            melden(QStringLiteral("Verbucht in Lagerkorrektur ") + e.text + u'\n' + e.hinweis, MsgIcon::warning);
        else
            melden(e.text.isEmpty() ? QStringLiteral("Nichts zu verbuchen") : QStringLiteral("Verbucht in Lagerkorrektur ") + e.text,
                   MsgIcon::information);
        break;
    case Art::fehler:
        melden(QStringLiteral("Fehler bei Verbuchen ") + e.text, MsgIcon::error);
        break;
    case Art::abgebrochen:
        melden(QStringLiteral("Das Warten auf die Verbuchung ist abgebrochen.\n"
                              "Die Verbuchung läuft auf dem Server weiter; ihr Ergebnis zeigt die Liste."),
               MsgIcon::information);
        break;
    case Art::zeitlimit: {
        // Whole minutes, truncated: the default of 10 minutes prints 10, and a limit of 90 seconds
        // would print 1.
        const QString minuten = QString::number(std::chrono::duration_cast<std::chrono::minutes>(zeitlimit).count());
        // An empty text means the node stayed readable but unchanged; a non-empty text is the last
        // read error.
        melden(e.text.isEmpty()
                   ? QStringLiteral("Die Verbuchung meldet seit %1 Minuten keinen Fortschritt.\n").arg(minuten) + laeuft_weiter
                   : QStringLiteral("Der Stand der Verbuchung kann seit %1 Minuten nicht gelesen werden:\n%2\n")
                             .arg(minuten, e.text)
                         + laeuft_weiter,
               MsgIcon::warning);
        break;
    }
    case Art::start_fehlgeschlagen:
        // Nothing to show: the failed start has already reported itself.
        break;
    }
}

void FMVerbuch::BUAusst_Click()
{
    // While waiting, only the flag is set; the loop returns, and BUStart_Click restores and hides
    // the window.
    if (wartet_) {
        abbrechen_ = true;
        return;
    }
    hide_window();
}

// The close box only hides the window; while it waits, it stops waiting.
void FMVerbuch::Form_QueryUnload(bool& cancel, platform::UnloadMode mode)
{
    // Closes by the program or the system go ahead. Only the user's close becomes the Ausstieg
    // click, and cancel keeps the window loaded.
    if (mode != platform::UnloadMode::user_close)
        return;
    cancel = true;
    BUAusst_Click();
}

}  // namespace orbisk::selvan
