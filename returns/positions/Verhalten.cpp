/*
 * Implements the flag-column menu and "Alle markieren" on the position list, the customer number
 * check, and the writing of each row's flag cells back to the server. Every flag change ends in
 * verh_akt: it opens the header, reaches each position through the header's "pos" relationship by
 * the row key, sets a six-character flag string from columns 4 to 9, saves the header once, and
 * then has the window rerun Lipos_SelChange. These functions reach FMPos only through the seams
 * that verhalten_einrichten fills.
 */
#include "Verhalten.h"

#include "FMPos.h"

#include "cacheapi.h"
#include "cacheapi.h"

#include "platform/MessageBox.h"
#include "platform/MousePointer.h"

#include <stdexcept>

namespace orbisk::returns::positions {

namespace {

// Columns 4 to 9 inclusive give six flags per row.
constexpr int erste_flagspalte = 4;
constexpr int letzte_flagspalte = 9;

// Builds the string in column order: "1" where the cell reads 1, "0" for any other value. For
// example, checks only in columns 4 and 6 give "101000".
QString flags_der_zeile(const controls::ctList& liste, int row)
{
    QString flags;
    for (int c = erste_flagspalte; c <= letzte_flagspalte; ++c)
        flags += liste.check_cell(row, c) == 1 ? QLatin1Char('1') : QLatin1Char('0');
    return flags;
}

}  // namespace

void verh_akt(FMPos& w)
{
    const controls::ctList& liste = *w.Lipos;
    cacheapi::server_use(QStringLiteral("FMPos.verh_akt"), [&] {
        // The header and its positions are closed together, in one round trip, on every path.
        cacheapi::ObjectsGuard offen;
        db::ServerObject kopf = offen.add(
            cacheapi::cache_factory().OpenId(QStringLiteral("MALVORIN.Kopf"), w.state().beleg.beleg_id));
        db::Relationship pos = kopf.relationship(QStringLiteral("pos"));
        for (int row = 0; row < liste.row_count(); ++row) {
            // The row key is passed as a number to look up the position. A missing position throws
            // before sys_Save, so no row's flags are saved.
            db::ServerObject p = offen.add(pos.GetAt(db::Value::number(liste.row_key(row).toStdString())));
            if (p.is_nothing())
                throw std::runtime_error("Position " + liste.row_key(row).toStdString() +
                                         " ist nicht mehr gespeichert");
            p.set(QStringLiteral("verhalten"), flags_der_zeile(liste, row));
        }
        // The header's save stores the changed positions with it: all or none.
        kopf.sys_Save();
        offen.close();
    });
    // Runs whether or not the server call succeeded, because server_use's result is not checked
    // here.
    w.Lipos_SelChange();
}

void flag_spalte(FMPos& w, int column, int item)
{
    // Clicks on other columns do nothing, and menu items other than 1 to 3 fall to the default
    // case and do nothing.
    if (column < erste_flagspalte || column > letzte_flagspalte)
        return;
    controls::ctList& liste = *w.Lipos;
    // Applies neu to each row's cell in the clicked column. neu maps "cell currently reads 1" to
    // the new cell value.
    auto alle = [&](auto neu) {
        for (int row = 0; row < liste.row_count(); ++row)
            liste.set_check_cell(row, column, neu(liste.check_cell(row, column) == 1));
    };
    switch (item) {
    case 1:
        alle([](bool) { return 1; });
        verh_akt(w);
        break;
    case 2: {
        platform::Hourglass sanduhr(*w.Lipos);
        alle([](bool) { return 0; });
        verh_akt(w);
        break;
    }
    case 3: {
        platform::Hourglass sanduhr(*w.Lipos);
        // Inverts the column: a cell reading 1 becomes 0, and any other value becomes 1.
        alle([](bool gesetzt) { return gesetzt ? 0 : 1; });
        verh_akt(w);
        break;
    }
    default:
        break;
    }
}

void alle_markieren(FMPos& w)
{
    platform::Hourglass sanduhr(*w.Lipos);
    for (int row = 0; row < w.Lipos->row_count(); ++row)
        w.Lipos->select_row(row);
    // Marked positions the delete may not take stay: the delete itself skips and names them.
    w.ctToolBar1->set_button_enabled(FMPos::tb_loeschen, true);
    verh_akt(w);
}

void kunde_pruefen(FMPos& w)
{
    const QString knr = w.TXTKnr->text();
    // An empty field causes no server call and no message.
    if (knr.isEmpty())
        return;
    QString name;
    // If the server call fails, the check stops here: no message, and the focus is left where it
    // is.
    if (!cacheapi::server_use(QStringLiteral("FMPos.TXTKnr_LostFocus kname"), [&] {
            QString firma = cacheapi::login().firma;
            name = cacheapi::cache_factory()
                       .ClassObject(QStringLiteral("MALVORIN.Kopf"))
                       .call(QStringLiteral("kname"), {db::Ref(firma), db::Value(knr)})
                       .to_string();
        }))
        return;
    // An empty name from "kname" means the server has no such customer.
    if (name.isEmpty()) {
        platform::msg_box(QStringLiteral("Kunde nicht gespeichert"), platform::MsgButtons::ok,
                          platform::MsgIcon::information, w.start().windowTitle(), &w);
        w.TXTKnr->setFocus();
        return;
    }
    // A known customer calls aenderung only while the document's ereignis_sperre is unset.
    if (!w.state().beleg.ereignis_sperre)
        w.aenderung();
}

void verhalten_einrichten()
{
    // Assigns into the one seams table that FMPos::nahtstellen returns.
    FMPos::Nahtstellen& n = FMPos::nahtstellen();
    n.flag_spalte = flag_spalte;
    n.alle_markieren = alle_markieren;
    n.kunde_pruefen = kunde_pruefen;
}

}  // namespace orbisk::returns::positions
