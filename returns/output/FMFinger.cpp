/*
 * Builds and runs the "Info" window. After the window shows, a timer loads the positions of the
 * whole document and lists its sub-documents; choosing a row in the upper list reloads the
 * positions for that sub-document. Both loads go through positionen_hol, which calls GetInfo on
 * the header class and reads the returned list through the QX.XW Liste result set, turning each
 * record into a row with info_zeile. The document id and number are taken once in Form_Load, and
 * the print titles are built from the main window's fields at the moment of printing.
 */
#include "FMFinger.h"

#include "FMStart.h"
#include "Unterbelege.h"

#include "cacheapi.h"
#include "cacheapi_text.h"
#include "controls/ListReportPrinter.h"
#include "controls/PlainControls.h"
#include "platform/MessageBox.h"
#include "windowpos.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace orbisk::returns {

using cacheapi::str_piece;

// Lays the record's fields out in the column order of lier: 1 and 2 as they are, 3 with 4 appended
// as the quantity, then 10, 5 and 6 for the next three columns, the status name from 7, and
// sub-document names built from 8 and 9.
QString info_zeile(const QString& satz, const QString& belnr, const Stammdaten& stamm)
{
    const QString bar = QStringLiteral("|");
    const QChar lf(QLatin1Char('\n'));
    bool zahl = false;
    // The quantity is shown negated with two decimals in the default locale, so a field of 2.5
    // appears as -2.50 (or -2,50, depending on the locale).
    const double menge = str_piece(satz, bar, 3).toDouble(&zahl);
    bool status_ok = false;
    // A status that is not an integer leaves the column empty. status_name also gives an empty
    // text for an integer outside the status table.
    const int status = str_piece(satz, bar, 7).toInt(&status_ok);
    const QString kund = str_piece(satz, bar, 8), lief = str_piece(satz, bar, 9);
    // A quantity that is not a number is shown as the server sent it.
    const QString menge_text = zahl ? QLocale().toString(-menge, 'f', 2) : str_piece(satz, bar, 3);
    // Fields are joined with line feeds, which separate the list's columns.
    return str_piece(satz, bar, 1) + lf + str_piece(satz, bar, 2) + lf + menge_text + QLatin1Char(' ') +
           str_piece(satz, bar, 4) + lf + str_piece(satz, bar, 10) + lf + str_piece(satz, bar, 5) + lf +
           str_piece(satz, bar, 6) + lf + (status_ok ? status_name(stamm, status) : QString()) + lf +
           (kund.isEmpty() ? QString() : belnr + QStringLiteral("/K") + kund) + lf +
           (lief.isEmpty() ? QString() : belnr + QStringLiteral("/L") + lief);
}

FMFinger::FMFinger(ReturnsState& state, FMStart& start)
    : Window(QStringLiteral("FMFinger")),
      lisub(new controls::ctList(this)),
      lier(new controls::ctList(this)),
      BUDruck(new QPushButton(QStringLiteral("Info Drucken"), this)),
      BUClose(new QPushButton(QStringLiteral("Verwerfen"), this)),
      Timer1(new platform::Timer(this, 10, true)),
      state_(state),
      start_(start)
{
    setWindowTitle(QStringLiteral("ORBISK Tavelund Einkauf - Info"));
    lisub->setObjectName(QStringLiteral("lisub"));
    lisub->set_title(QStringLiteral("Belege"));
    lisub->add_column(QStringLiteral("Beleg"), 100);
    lisub->add_column(QStringLiteral("Retour Datum"), 80);
    lisub->add_column(QStringLiteral("Status"), 70);
    lisub->add_column(QStringLiteral("Wert"), 80, Qt::AlignRight);
    lisub->add_column(QStringLiteral("gedruckt  "), 290);
    lisub->add_column(QStringLiteral("verbucht"), 150);
    lisub->add_column(QStringLiteral("Verb.-Ls-Nr."), 80);
    lier->setObjectName(QStringLiteral("lier"));
    lier->set_title(QStringLiteral("Positionen"));
    lier->add_column(QStringLiteral("Pos"), 35, Qt::AlignRight);
    lier->add_column(QStringLiteral("Bezeichnung"), 200);
    lier->add_column(QStringLiteral("Menge"), 80, Qt::AlignRight);
    lier->add_column(QStringLiteral("Kund.-Nr"), 60);
    lier->add_column(QStringLiteral("LS.-Nr."), 70);
    lier->add_column(QStringLiteral("ER-Nr."), 70);
    lier->add_column(QStringLiteral("Status"), 70);
    lier->add_column(QStringLiteral("Kundbeleg"), 70);
    lier->add_column(QStringLiteral("Liefbeleg"), 70);
    BUDruck->setObjectName(QStringLiteral("BUDruck"));
    BUClose->setObjectName(QStringLiteral("BUClose"));

    // The stretch factors 2 and 3 share extra height between the sub-document list and the
    // positions list in that ratio.
    auto* knoepfe = controls::button_row({}, {BUDruck, BUClose});
    auto* aussen = new QVBoxLayout(this);
    aussen->addWidget(lisub, 2);
    aussen->addWidget(lier, 3);
    aussen->addLayout(knoepfe);

    connect(Timer1, &platform::Timer::fired, this, &FMFinger::Timer1_Timer);
    connect(lisub, &controls::ctList::SelChange, this, &FMFinger::lisub_SelChange);
    connect(BUDruck, &QPushButton::clicked, this, &FMFinger::BUDruck_Click);
    connect(BUClose, &QPushButton::clicked, this, &FMFinger::BUClose_Click);
}

void FMFinger::Form_Load()
{
    // Both are taken once, so later reloads and the print subtitle keep this document even if the
    // main window moves on.
    beleg_id_ = state_.beleg.beleg_id;
    belnr_ = start_.TXTBelnr->text();
    // Wide enough for every column of both lists, unless a saved position says otherwise.
    resize(sizeHint());
    client::windowpos_hol(*this, QStringLiteral("FMFinger"));
    // The server work waits for the timer, so the window is already on screen while it loads.
    Timer1->set_enabled(true);
}

void FMFinger::positionen_hol(std::vector<QString> rest)
{
    QString firma = cacheapi::login().firma, filiale = cacheapi::login().filiale, id = beleg_id_;
    std::vector<db::Arg> args{db::Ref(firma), db::Ref(filiale), db::Ref(id)};
    // rest follows the document id. It is {""} for all positions, or the sub number then the kind
    // for one sub-document, as lisub_SelChange passes them.
    for (QString& r : rest)
        args.push_back(db::Ref(r));
    db::ServerObject kopf = cacheapi::cache_factory().ClassObject(QStringLiteral("MALVORIN.Kopf"));
    // GetInfo's answer is a list in one string; the QX.XW Liste result set splits it into rows,
    // each record in column 1.
    const QString liste = kopf.call(QStringLiteral("GetInfo"), args).to_string();
    cacheapi::obj_close(kopf);
    db::ResultSet rs = cacheapi::cache_factory().ResultSet(QStringLiteral("QX.XW"), QStringLiteral("Liste"));
    rs.execute({db::Value(liste)});
    lier->clear();
    while (rs.Next())
        lier->add_row(info_zeile(rs.GetData(1).to_string(), belnr_, state_.stamm));
    cacheapi::obj_close(rs);
}

void FMFinger::Timer1_Timer()
{
    // Switched off first, so the set-up runs only once.
    Timer1->set_enabled(false);
    cacheapi::server_use(QStringLiteral("FMFinger.Timer1_Timer"), [&] {
        // One empty argument after the id asks for all positions, matching row 0 "Alle
        // Positionen".
        positionen_hol({QString()});
        lisub->clear();
        lisub->add_row(QStringLiteral("Alle Positionen"));
        const QChar lf(QLatin1Char('\n'));
        for (const Unterbeleg& u : unterbelege_hol(beleg_id_)) {
            lisub->add_row(unterbeleg_text(belnr_, u, state_.stamm) + lf + u.infodruck + lf + u.infoverb + lf + u.lsnr);
            // The key is kind|subnr, for example "L|2", set on the row just added (row_count() -
            // 1).
            lisub->set_row_key(lisub->row_count() - 1, u.kkr + QLatin1Char('|') + u.subnr);
        }
    });
}

void FMFinger::lisub_SelChange()
{
    const int row = lisub->current_row();
    // Row 0 and no selection (-1) give an empty key, so both extra GetInfo arguments come from an
    // empty key and the whole document is shown again.
    const QString key = row >= 1 ? lisub->row_key(row) : QString();
    const QString bar = QStringLiteral("|");
    cacheapi::server_use(QStringLiteral("FMFinger.lisub_SelChange GetInfo"), [&] {
        positionen_hol({str_piece(key, bar, 2), str_piece(key, bar, 1)});
    });
}

void FMFinger::BUDruck_Click()
{
    lier->report_title = QStringLiteral("Tavelund Einkauf - Information  ") + controls::report_time_stamp(platform::now());
    lier->report_sub_title = QStringLiteral("Beleg: ") + belnr_ + QStringLiteral("  vom ") + start_.TXTDatum->text() +
                             QStringLiteral("        Lieferant: ") + start_.txtLnr->text() + QStringLiteral("  ") +
                             start_.TXTLName->text();
    lier->report_title_font_size = 14;
    lier->report_body_font_size = 12;
    const print::PrintResult r = controls::print_list_report(*lier);
    // A message appears only when the print result says the user must be told.
    if (r.to_be_told())
        platform::msg_box(r.message, platform::MsgButtons::ok, platform::MsgIcon::information, windowTitle(), this);
}

void FMFinger::BUClose_Click()
{
    // The window is only hidden; the opener in Unterbelege unloads it once show_modal returns.
    hide_window();
}

void FMFinger::Form_Unload(bool& cancel)
{
    (void)cancel;
    // Saved under the same name Form_Load reads it back with.
    client::windowpos_speich(*this, QStringLiteral("FMFinger"));
}

}  // namespace orbisk::returns
