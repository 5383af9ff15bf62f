/*
 * Reads a document's sub-documents from the server, formats them for the output windows' lists,
 * and installs the three dialog openers in the state's window slots. unterbelege_hol walks the
 * header's beleg relationship key by key, copying each member's fields into an Unterbeleg. The
 * text helpers build the name and the four-column entry that the lists show. modal_fenster builds
 * the opener each slot calls, fetching the main window when it is called.
 */
#include "Unterbelege.h"

#include "FMDruck.h"
#include "FMFinger.h"
#include "FMStart.h"
#include "FMVerbuch.h"
#include "FilterSatz.h"

#include "cacheapi.h"
#include "cacheapi_text.h"
#include "db/Relationship.h"

namespace orbisk::returns {

std::vector<Unterbeleg> unterbelege_hol(const QString& beleg_id)
{
    std::vector<Unterbeleg> out;
    // The header and its sub-documents are closed together, in one round trip, on every path: a
    // member left open in the session would show its old state after the server has printed or
    // booked it.
    cacheapi::ObjectsGuard offen;
    db::ServerObject kopf = offen.add(cacheapi::cache_factory().OpenId(QStringLiteral("MALVORIN.Kopf"), beleg_id));
    db::Relationship beleg = kopf.relationship(QStringLiteral("beleg"));
    QString key;
    // key starts empty, so the first Next yields the first key. An empty key after Next ends the
    // walk, and a header with no members gives an empty vector.
    for (;;) {
        beleg.Next(db::Ref(key));
        if (key.isEmpty())
            break;
        // Each member goes into the guard, so it is closed together with the header.
        const db::ServerObject m = offen.add(beleg.GetAt(db::Value(key)));
        Unterbeleg u;
        u.status = int(m.get(QStringLiteral("STATUS")).to_int());
        u.kkr = m.get(QStringLiteral("kkr")).to_string();
        u.subnr = m.get(QStringLiteral("subnr")).to_string();
        u.retourdatum = m.get(QStringLiteral("retourdatum")).to_date();
        u.wert = m.get(QStringLiteral("Wert")).to_double();
        u.knr = m.get(QStringLiteral("KNR")).to_string();
        u.notnr = m.get(QStringLiteral("notnr")).to_string();
        u.infodruck = m.get(QStringLiteral("infodruck")).to_string();
        u.infoverb = m.get(QStringLiteral("infoverb")).to_string();
        u.lsnr = m.get(QStringLiteral("lsnr")).to_string();
        out.push_back(u);
    }
    offen.close();
    return out;
}

QString unterbeleg_name(const QString& belnr, const Unterbeleg& u)
{
    // Document 4711, kind "L" and sub number "2" give 4711/L2.
    return belnr + QLatin1Char('/') + u.kkr + u.subnr;
}

QString status_name(const Stammdaten& stamm, int status)
{
    // The bounds keep the index inside status_text; -1 or status_anz gives an empty text.
    return status >= 0 && status < status_anz ? stamm.status_text[status] : QString();
}

QString unterbeleg_text(const QString& belnr, const Unterbeleg& u, const Stammdaten& stamm)
{
    const QChar lf(QLatin1Char('\n'));
    // Line feeds separate the four columns; the date is day.month with a four-digit year.
    return unterbeleg_name(belnr, u) + lf + u.retourdatum.toString(QStringLiteral("dd.MM.yyyy")) + lf +
           status_name(stamm, u.status) + lf + wert_text(u.wert);
}

QString user_code()
{
    // Piece 1 of the display text split at "|".
    return cacheapi::str_piece(cacheapi::login().user_anzeige, QStringLiteral("|"), 1);
}

namespace {

template <class Dialog>
std::function<void()> modal_fenster(ReturnsState& state, std::function<FMStart&()> start)
{
    // state is held by reference, so it must outlive the openers. start is called each time, so
    // the main window is looked up when the dialog opens.
    return [&state, start] {
        FMStart& main = start();
        auto* dialog = new Dialog(state, main);
        dialog->show_modal(&main);
        // unload runs only after the modal dialog returns, which happens when the dialog hides
        // itself.
        dialog->unload();
    };
}

}  // namespace

void ausgabe_fenster_einsetzen(ReturnsState& state, std::function<FMStart&()> start)
{
    state.fenster.drucken = modal_fenster<FMDruck>(state, start);
    state.fenster.verbuchen = modal_fenster<FMVerbuch>(state, start);
    state.fenster.info = modal_fenster<FMFinger>(state, start);
}

}  // namespace orbisk::returns
