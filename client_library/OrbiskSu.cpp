/*
 * Runs the article, supplier and customer searches against the server and keeps their hits in the
 * one SuchDaten that suche() returns. Each qx_ entry function hands suchen a dialog type and the
 * SuchDaten field that receives the choice. getarsu adds one page of article hits per call and
 * resizes the dialog's list. getlnrsu and getknrsu share kkr_suche, which reads a whole partner
 * search in one query.
 */
#include "OrbiskSu.h"

#include "FMArtsu.h"
#include "FMKnrsu.h"
#include "FMLnrsu.h"
#include "SearchDialogParts.h"
#include "cacheapi.h"
#include "cacheapi_text.h"
#include "cacheapi_trace.h"
#include "controls/MaskedFields.h"
#include "controls/ctCombo.h"
#include "controls/ctVList.h"
#include "platform/MousePointer.h"

#include <QComboBox>
#include <QPointer>

#include <stdexcept>

namespace orbisk::OrbiskSu {

namespace {

using cacheapi::verlauf_schreib;
using client::code_of;
using client::orbisk_text;
using client::own_consumption;

// The number of hit lines getarsu takes from one server answer; an answer with fewer lines ends
// the search.
constexpr int seiten_groesse = 4;

const QString& grave()
{
    static const QString g(QChar(96));
    return g;
}

// Shows a freshly made search dialog modally without an owner and answers what it chose into nr;
// the dialog unloads itself when a hit is chosen or the user closes it.
template <class Dialog>
QString suchen(const QString& proc, QString& nr)
{
    verlauf_schreib(proc, QStringLiteral("Start"), QString(), 0);
    // Cleared first so that closing the dialog without a choice answers an empty string.
    nr.clear();
    QPointer<Dialog> dialog = new Dialog();
    dialog->load();
    dialog->show_modal(nullptr);
    // The QPointer is null if the dialog was deleted while shown, so this check never touches a
    // freed dialog. A dialog still loaded after the modal show is unloaded here.
    if (dialog && dialog->is_loaded())
        dialog->unload();
    verlauf_schreib(proc, QStringLiteral("Ende"), QString(), 0);
    return nr;
}

// The collective-account argument of the own-consumption program: the account as a whole number.
QString als_ganzzahl(const QString& text)
{
    bool ok = false;
    // Surrounding blanks are dropped, so " 0042 " gives "42". Text that is not a whole number
    // throws; kkr_suche's handler then reports it and runs no query.
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw std::runtime_error("Typen unverträglich");
    return QString::number(n);
}

void kkr_suche(client::PartnerSearchDialog& dialog)
{
    const bool lieferant = dialog.art() == client::PartnerArt::lieferant;
    const QString proc = lieferant ? QStringLiteral("OrbiskSU.getlnrsu") : QStringLiteral("OrbiskSU.getknrsu");
    QString kontext;
    if (!lieferant)
        kontext = QStringLiteral("OrbiskSu getknrsu Kundennummer Suche");
    else if (own_consumption())
        kontext = QStringLiteral("Suche Lieferantennummer");
    else
        kontext = QStringLiteral("OrbiskSu.getlnrsu Suche Lieferantennummer");
    auto& liste = lieferant ? suche().lnrsu_liste : suche().knrsu_liste;

    verlauf_schreib(proc, QStringLiteral("Start"), QString(), 0);
    db::ResultSet rs;
    try {
        cacheapi::db_open();
        QString gruppe;
        if (!lieferant)
            gruppe = dialog.gruppe().text().left(2);
        else if (own_consumption())
            gruppe = als_ganzzahl(cacheapi::str_piece(dialog.gruppe().text(), QStringLiteral("|"), 1, QStringLiteral("1")));
        else
            gruppe = cacheapi::str_piece(dialog.gruppe().text(), QStringLiteral("|"), 1, QStringLiteral("1"));

        rs = cacheapi::cache_factory().ResultSet(QStringLiteral("QX.Windows"), QStringLiteral("KkrSuche"));
        // Arguments in order: the login's company, L for suppliers or K for customers, the search
        // text and the group filter.
        rs.execute({cacheapi::login().firma, lieferant ? QStringLiteral("L") : QStringLiteral("K"),
                    dialog.SKBEZ->text(), gruppe});
        int anz = 0;
        // At most kkrsu_max hits are read and further result rows stay unread. Counting from 1
        // leaves entry 0 empty.
        while (anz < kkrsu_max && rs.Next()) {
            ++anz;
            liste[std::size_t(anz)] = {rs.GetData(1).to_string(), rs.GetData(2).to_string(),
                                       orbisk_text(rs.GetData(3)), rs.GetData(4).to_string(),
                                       orbisk_text(rs.GetData(5))};
        }
        cacheapi::obj_close(rs);
        cacheapi::db_release(false);
        // The row count limits the list to this search's hits. Table entries beyond it from an
        // earlier, longer search stay unseen.
        dialog.treffer().set_row_count(anz);
        dialog.treffer().refresh();
        verlauf_schreib(proc, QStringLiteral("Ende"), QString(), 0);
    } catch (const std::exception& e) {
        cacheapi::obj_close(rs);
        cacheapi::CacheFehlermeldung(e, kontext);
        verlauf_schreib(proc, QStringLiteral("Ende mit Fehler"), QString(), 0);
    }
}

}  // namespace

SuchDaten& suche()
{
    // Never destroyed: windows may still read it while the program ends.
    static auto* daten = new SuchDaten();
    return *daten;
}

QString suchbegriff(const QString& text)
{
    return cacheapi::zeichen_wandel(text, QStringLiteral("ORBISKSUCHE"), true).left(18);
}

QString getarf_befehl(const QString& kbez, const QString& hgrp, const QString& ugrp, const QString& lnr,
                      const QString& abtnr, const QString& aktiv, const QString& gelistet)
{
    // Each argument goes through m_string and the arguments are joined with commas inside the
    // parentheses, seven values in all.
    QString befehl = QStringLiteral("D GETARF^QXCLSU(");
    const QString* argumente[] = {&kbez, &hgrp, &ugrp, &lnr, &abtnr, &aktiv, &gelistet};
    for (const QString* argument : argumente) {
        // Compares addresses, not texts, so only the first argument lacks a leading comma even
        // when two arguments are equal.
        if (argument != argumente[0])
            befehl += u',';
        befehl += cacheapi::m_string(*argument);
    }
    return befehl + u')';
}

arsu_satz set_arsu_satz(const QString& line)
{
    // Pieces 1 to 3 of the line: "A1`Bolt`3" gives anr A1, bez Bolt, abtnr 3.
    return {cacheapi::str_piece(line, grave(), 1), cacheapi::str_piece(line, grave(), 2),
            cacheapi::str_piece(line, grave(), 3)};
}

kkrsu_satz set_lnrsu_satz(const QString& nr, const QString& kbez, const QString& name, const QString& plz,
                          const QString& strasse)
{
    return {nr, kbez, name, plz, strasse};
}

kkrsu_satz set_knrsu_satz(const QString& nr, const QString& kbez, const QString& name, const QString& plz,
                          const QString& strasse)
{
    return {nr, kbez, name, plz, strasse};
}

QString qx_ar_su()
{
    return suchen<client::FMArtsu>(QStringLiteral("OrbiskSU.qx_ar_su"), suche().arsu_nr);
}

QString qx_lnr_su()
{
    return suchen<client::FMLnrsu>(QStringLiteral("OrbiskSU.qx_lnr_su"), suche().lnrsu_nr);
}

QString qx_knr_su()
{
    return suchen<client::FMKnrsu>(QStringLiteral("OrbiskSU.qx_knr_su"), suche().knrsu_nr);
}

void getarsu(client::FMArtsu& dialog)
{
    verlauf_schreib(QStringLiteral("OrbiskSU.getarsu"), QStringLiteral("Start"), QString(), 0);
    SuchDaten& s = suche();
    // A count of 0 starts a new search, which clears the end flag of the previous one.
    const bool neue_suche = s.arsu_anz == 0;
    if (neue_suche)
        s.arsu_ende = false;

    QString antwort;
    // A full table ends the search: more hits than it holds are not fetched.
    if (s.arsu_anz < arsu_max) {
        platform::set_pointer(dialog, platform::MousePointer::hourglass);
        bool fehler = false;
        // Later pages call GETARN without arguments because the server continues the search GETARF
        // began. The filter boxes are therefore read only for the first page.
        if (!neue_suche)
            antwort = cacheapi::dbcall(QStringLiteral("D GETARN^QXCLSU"), fehler);
        else
            antwort = cacheapi::dbcall(getarf_befehl(dialog.SKBEZ->text(), code_of(dialog.SHGRP->text()),
                                                     code_of(dialog.SUGRP->text()), code_of(dialog.SLNR->text()),
                                                     code_of(dialog.SABTNR->text()), dialog.SAKTIV->currentText(),
                                                     dialog.SGEL->currentText()),
                                       fehler);
        platform::set_pointer(dialog, platform::MousePointer::default_shape);
    }

    const int vorher = s.arsu_anz;
    bool ende = false;
    for (int i = 1; i <= seiten_groesse; ++i) {
        // Pieces are 1-based and split on character 255. With three lines in the answer, pieces 1
        // to 3 are stored and the empty piece 4 ends the search.
        const QString zeile = cacheapi::str_piece(antwort, QString(QChar(255)), i);
        // This also ends the search when the table is full. At 10000 hits no answer was fetched,
        // so piece 1 is already empty.
        if (zeile.isEmpty() || s.arsu_anz >= arsu_max) {
            ende = true;
            break;
        }
        ++s.arsu_anz;
        s.arsu_liste[std::size_t(s.arsu_anz)] = set_arsu_satz(zeile);
    }

    controls::ctVList& liste = *dialog.ARTSULI;
    if (neue_suche)
        liste.refresh();  // rows of an earlier search must be asked for again
    if (ende) {
        s.arsu_ende = true;
        liste.set_row_count(s.arsu_anz);
        liste.refresh();
        liste.set_current_row(s.arsu_anz);
        liste.refresh();
    } else {
        // The list is sized half again beyond the loaded hits; for example, 8 hits give 12 rows.
        // Scrolling can then reach unloaded rows, which asks for the next page. A full page of
        // four never sets the end.
        liste.set_row_count(s.arsu_anz * 3 / 2);
        // A jump down shows rows further on before their page has come; they were shown empty.
        for (int r = vorher + 1; r <= s.arsu_anz; ++r)
            liste.refresh_row(r);
    }
    verlauf_schreib(QStringLiteral("OrbiskSU.getarsu"), QStringLiteral("Ende"), QString(), 0);
}

void getlnrsu(client::FMLnrsu& dialog)
{
    kkr_suche(dialog);
}

void getknrsu(client::FMKnrsu& dialog)
{
    kkr_suche(dialog);
}

}  // namespace orbisk::OrbiskSu
