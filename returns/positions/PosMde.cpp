#include "PosMde.h"

#include "FMMdeWarten.h"
#include "FMPos.h"

#include "cacheapi.h"
#include "cacheapi_text.h"

#include "platform/MessageBox.h"
#include "platform/MousePointer.h"
#include "platform/ProgramStart.h"
#include "platform/Settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QProcess>

#include <memory>
#include <vector>

namespace orbisk::returns::positions {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

constexpr int mengen_stellen = 3;  // the decimals the quantity field takes
constexpr int bericht_zeilen = 20;  // lines named in the closing message at most

QString titel() { return QString::fromLatin1(mde_titel); }

void meldung(FMPos& w, const QString& text, MsgIcon icon = MsgIcon::error)
{
    platform::msg_box(text, MsgButtons::ok, icon, titel(), &w);
}

// Ends the import: the frame hidden and the list, its goods value and the frame refreshed.
void liste_neu(FMPos& w)
{
    w.Frame1->hide();
    w.Timer1_Timer();
}

// Starts the transfer program and waits for its semaphore. False when there is nothing to read
// (a message said why, unless the user cancelled).
bool uebertragen(FMPos& w, const QString& prog, const QString& semaphor)
{
    // The setting is split into program and arguments as a shell would, but never run by one.
    const QStringList befehl = QProcess::splitCommand(prog);
    std::unique_ptr<platform::StartedProgram> programm;
    if (!befehl.isEmpty())
        programm = platform::start_watched_program(befehl[0], befehl.mid(1));
    if (!programm || programm->state() == platform::StartedProgram::State::failed) {
        meldung(w, QStringLiteral("Das MDE-Programm kann nicht gestartet werden:\n%1%2")
                       .arg(prog, programm ? QStringLiteral("\n") + programm->error_text() : QString()));
        return false;
    }
    qint64 ende_ms = -1;
    MdeWarten e = mde_schauen(semaphor, *programm, 0, qint64(mde_zeitlimit_s) * 1000, ende_ms);
    if (e == MdeWarten::laeuft) {
        auto* warten = new FMMdeWarten(*programm, semaphor, mde_zeitlimit_s);
        warten->load();
        warten->show_modal(&w);
        e = warten->ergebnis() == MdeWarten::laeuft ? MdeWarten::abgebrochen : warten->ergebnis();
        warten->unload();
    }
    const QString nichts = QStringLiteral("Es wurde nichts übernommen.");
    switch (e) {
    case MdeWarten::daten:
        return true;
    case MdeWarten::laeuft:
    case MdeWarten::abgebrochen:
        programm->stop();
        return false;
    case MdeWarten::zeitende:
        programm->stop();
        meldung(w, QStringLiteral("Das MDE-Programm hat nach %1 Sekunden noch keine Daten geliefert und wurde "
                                  "beendet.\n%2")
                       .arg(mde_zeitlimit_s)
                       .arg(nichts));
        return false;
    case MdeWarten::programm_ende:
        if (programm->state() == platform::StartedProgram::State::failed)
            meldung(w, QStringLiteral("Das MDE-Programm ist abgebrochen: %1\n%2").arg(programm->error_text(), nichts));
        else if (programm->exit_code() != 0)
            meldung(w, QStringLiteral("Das MDE-Programm hat mit Fehler %1 geendet.\n%2")
                           .arg(programm->exit_code())
                           .arg(nichts));
        else
            meldung(w, QStringLiteral("Das MDE-Programm hat geendet, ohne die Daten fertigzumelden (%1 fehlt auch "
                                      "%2 Sekunden nach seinem Ende).\n%3")
                           .arg(semaphor, QString::number(mde_nachlauf_s), nichts));
        return false;
    }
    return false;
}

// The largest quantity the field takes: its digits before the point, all nines.
Dezimal groesste_menge(const FMPos& w)
{
    return Dezimal::parse(std::string(std::size_t(w.MEVKE->max_digits()), '9'));
}

// The settings key under "MDEPar" that keeps which data file was taken over last.
const QString uebernommen_key = QStringLiteral("Uebernommen");

// What tells one data file from the next: path, size and time of the last change.
QString datei_kennung(const QFile& datei)
{
    const QFileInfo info(datei);
    return QStringLiteral("%1|%2|%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

struct Bericht {
    int gespeichert = 0;
    int zeilen = 0;                      // lines that were not blank
    std::vector<QString> nicht;          // what was not taken, one text per line
};

// One line: a new position, the lookup, the quantity, the save. False when the save failed;
// the import stops there, since the next line would meet the same failure.
bool zeile_einlesen(FMPos& w, int nr, const QString& zeile, Bericht& b)
{
    PosZustand& z = w.zustand();
    const MdeZeile mz = mde_zeile(zeile);
    w.pos_neu();
    if (mz.artikel.isEmpty()) {
        b.nicht.push_back(QStringLiteral("Zeile %1: keine Artikelnummer").arg(nr));
        return true;
    }
    // A code the field cannot hold is not cut to another article's number.
    if (mz.artikel.size() > w.TXTAnr->maxLength()) {
        b.nicht.push_back(QStringLiteral("Zeile %1: Artikelnummer %2 ist länger als %3 Zeichen")
                              .arg(QString::number(nr), mz.artikel, QString::number(w.TXTAnr->maxLength())));
        return true;
    }
    w.TXTAnr->setText(mz.artikel);
    z.artikel_ok = false;
    z.mde_laeuft = true;
    w.TXTAnr_LostFocus();
    z.mde_laeuft = false;
    if (!z.artikel_ok) {
        b.nicht.push_back(QStringLiteral("Zeile %1: Artikel %2 abgelehnt").arg(nr).arg(mz.artikel));
        return true;
    }
    // A quantity the article or the field cannot hold is not stored changed: the line is named
    // and can be entered by hand. A return takes goods back: only a positive quantity counts.
    if (!mz.menge.is_negative() && !mz.menge.is_zero() && mz.menge.compare(groesste_menge(w)) > 0) {
        b.nicht.push_back(QStringLiteral("Zeile %1: Artikel %2, Menge %3: zu groß für das Mengenfeld")
                              .arg(QString::number(nr), w.TXTAnr->text(), mz.menge_text));
        return true;
    }
    if (mz.menge.is_negative() || mz.menge.is_zero()) {
        b.nicht.push_back(QStringLiteral("Zeile %1: Artikel %2, Menge %3: keine positive Menge")
                              .arg(QString::number(nr), w.TXTAnr->text(), mz.menge_text));
        return true;
    }
    if (!z.nachkomma_erlaubt && !mz.menge.is_integer()) {
        b.nicht.push_back(QStringLiteral("Zeile %1: Artikel %2, Menge %3: der Artikel hat keine Nachkommastellen")
                              .arg(nr)
                              .arg(w.TXTAnr->text(), mz.menge_text));
        return true;
    }
    if (!(runden(mz.menge, mengen_stellen) == mz.menge)) {
        // One arg call: text from the file is never read for further place markers.
        b.nicht.push_back(QStringLiteral("Zeile %1: Artikel %2, Menge %3: höchstens %4 Nachkommastellen")
                              .arg(QString::number(nr), w.TXTAnr->text(), mz.menge_text,
                                   QString::number(mengen_stellen)));
        return true;
    }
    w.MEVKE->setText(zahl_text(mz.menge, mengen_stellen));
    if (!w.pos_speichern(false)) {
        b.nicht.push_back(QStringLiteral("Ab Zeile %1: nicht gespeichert").arg(nr));
        return false;
    }
    ++b.gespeichert;
    return true;
}

void bericht_zeigen(FMPos& w, const QString& data, const Bericht& b)
{
    if (b.zeilen == 0) {
        meldung(w, QStringLiteral("Die MDE-Datei enthält keine Positionen:\n%1").arg(data), MsgIcon::information);
        return;
    }
    if (b.nicht.empty())
        return;
    QString text = QStringLiteral("%1 von %2 Zeilen als Positionen übernommen.\n\nNicht übernommen:\n")
                       .arg(b.gespeichert)
                       .arg(b.zeilen);
    const int n = int(b.nicht.size());
    for (int i = 0; i < std::min(n, bericht_zeilen); ++i)
        text += b.nicht[i] + QLatin1Char('\n');
    if (n > bericht_zeilen)
        text += QStringLiteral("... und %1 weitere\n").arg(n - bericht_zeilen);
    text += QStringLiteral("\nDie MDE-Datei bleibt erhalten:\n%1").arg(data);
    meldung(w, text, MsgIcon::warning);
}

}  // namespace

bool mde_datenpfad_ok(const QString& data) { return data.toLower().indexOf(QLatin1String(".txt")) >= 4; }

QString mde_semaphor(const QString& data)
{
    return data.left(data.toLower().indexOf(QLatin1String(".txt"))) + QStringLiteral(".sw");
}

MdeZeile mde_zeile(const QString& zeile)
{
    MdeZeile z;
    z.artikel = FMPos::blank(cacheapi::str_piece(zeile, QStringLiteral(";"), 4));
    z.menge_text = FMPos::blank(cacheapi::str_piece(zeile, QStringLiteral(";"), 5));
    try {
        z.menge = fuehrende_zahl(z.menge_text);
    } catch (const std::exception&) {
        // More digits than any number holds: beyond every field.
        z.menge = Dezimal::parse(std::string(60, '9'));
    }
    return z;
}

void pos_mde(FMPos& w)
{
    // The question comes before the frame goes, so that "Nein" leaves the edit in sight.
    if (!w.verwerfen_fragen())
        return;
    w.Frame1->hide();
    if (platform::msg_box(QStringLiteral("MDE Import Starten"), MsgButtons::yes_no, MsgIcon::none, titel(), &w) !=
        MsgAnswer::yes) {
        liste_neu(w);
        return;
    }
    // Every imported position would be refused for its missing delivery-note number: say so once,
    // before the device is read.
    if (w.state().beleg.ls_pflicht) {
        meldung(w, QStringLiteral("Der Retourtyp verlangt eine Lieferschein-Nummer je Position: "
                                  "MDE-Import nicht möglich"));
        return;
    }
    const QString app = QStringLiteral("Malvorin"), section = QStringLiteral("MDEPar");
    const QString prog = platform::settings::get(app, section, QStringLiteral("Prog"));
    const QString data = platform::settings::get(app, section, QStringLiteral("Data"));
    if (prog.isEmpty()) {
        meldung(w, QStringLiteral("Kein MDE-Programmfile in Parameter hinterlegt"));
        return;
    }
    if (!mde_datenpfad_ok(data)) {
        meldung(w, QStringLiteral("Kein MDE-Datenfile in Parameter hinterlegt"));
        return;
    }
    const QString semaphor = mde_semaphor(data);
    // A semaphore that stays would let the old data file be taken as new: nothing is started.
    // One that is not there is no error.
    if (QFileInfo(semaphor).exists() || QFileInfo(semaphor).isSymLink()) {
        if (!QFile::remove(semaphor)) {
            meldung(w, QStringLiteral("Die MDE-Signaldatei kann nicht gelöscht werden:\n%1\nEs wurde nichts "
                                      "übernommen.")
                           .arg(semaphor));
            return;
        }
    }
    if (!uebertragen(w, prog, semaphor))
        return;

    QFile datei(data);
    if (!datei.open(QIODevice::ReadOnly)) {
        meldung(w, QStringLiteral("Die MDE-Datei kann nicht gelesen werden:\n%1\n%2").arg(data, datei.errorString()));
        return;
    }
    // A data file taken over already (the same file, unchanged since) is taken again only when
    // the user says so: its positions and bookings would be there twice.
    const QString kennung = datei_kennung(datei);
    if (platform::settings::get(app, section, uebernommen_key) == kennung &&
        platform::msg_box(QStringLiteral("Diese MDE-Datei wurde schon übernommen:\n%1\nNoch einmal übernehmen?")
                              .arg(data),
                          MsgButtons::yes_no, MsgIcon::warning, titel(), &w) != MsgAnswer::yes) {
        datei.close();
        liste_neu(w);
        return;
    }
    // The device writes Latin-1, lines ending in CR LF or LF; blank lines carry nothing.
    std::vector<std::pair<int, QString>> zeilen;
    for (int nr = 1; !datei.atEnd(); ++nr) {
        QString zeile = QString::fromLatin1(datei.readLine());
        while (zeile.endsWith(QLatin1Char('\n')) || zeile.endsWith(QLatin1Char('\r')))
            zeile.chop(1);
        if (!zeile.trimmed().isEmpty())
            zeilen.emplace_back(nr, zeile);
    }
    datei.close();
    platform::settings::save(app, section, uebernommen_key, kennung);

    Bericht b;
    b.zeilen = int(zeilen.size());
    platform::set_screen_pointer(platform::MousePointer::hourglass);
    for (const auto& [nr, zeile] : zeilen)
        if (!zeile_einlesen(w, nr, zeile, b))
            break;
    platform::set_screen_pointer(platform::MousePointer::default_shape);

    cacheapi::server_use(QStringLiteral("FMPos.ctToolBar1_ButtonClick Pos MDE Match"), [&] {
        cacheapi::cache_factory()
            .ClassObject(QStringLiteral("MALVORIN.Kopf"))
            .call(QStringLiteral("Match"), {w.state().beleg.beleg_id});
    });
    liste_neu(w);
    bericht_zeigen(w, data, b);
}

void mde_einrichten() { FMPos::nahtstellen().pos_mde = pos_mde; }

}  // namespace orbisk::returns::positions
