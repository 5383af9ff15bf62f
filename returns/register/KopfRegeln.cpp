/*
 * Derives the header frame's enabled flags from a KopfLage and converts package numbers between
 * grid rows and one "|" text.
 */
#include "KopfRegeln.h"

namespace orbisk::returns {

KopfKnoepfe kopf_knoepfe(const KopfLage& l)
{
    KopfKnoepfe k;
    k.status_box = l.experte;
    // Saving needs an unsaved edit together with both supplier numbers and real choices for kind
    // and type.
    k.speichern = l.kopf_geaendert && l.lnr_da && l.lnr1_da && l.retart_da && l.rettyp_da;
    k.verwerfen = true;
    // Status item 0 and no choice (-1) both keep these off.
    k.positionen = k.info = k.drucken = l.status > 0;
    k.verbuchen = l.status > 0 && l.experte;
    // A document that was never saved has nothing on the server to delete.
    k.loeschen = l.experte && l.pos_anz == 0 && l.gespeichert;
    return k;
}

QString paket_text(const QStringList& zeilen)
{
    return zeilen.join(QLatin1Char('|'));
}

QStringList paket_zeilen(const QString& text)
{
    const QStringList felder = text.split(QLatin1Char('|'));
    QStringList zeilen;
    // For example, "A||B" gives just "A", "|A" gives "" and "A", and "" gives one empty row,
    // because field 0 is never checked for emptiness.
    for (int n = 0; n < 100 && n < felder.size(); ++n) {
        if (n > 0 && felder[n].isEmpty())
            break;
        zeilen.append(felder[n]);
    }
    return zeilen;
}

}  // namespace orbisk::returns
