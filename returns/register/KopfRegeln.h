#pragma once
// The header frame's rules that need no window: which controls set_buttons enables, and how
// the package numbers travel as one text.
#include <QString>
#include <QStringList>

namespace orbisk::returns {

// The longest numbers the fields take, as the server keeps them: a supplier number is a whole
// number that the header holds in 32 bits (nine digits); customer and document numbers are
// digits of at most ten.
constexpr int lnr_stellen = 9;
constexpr int knr_stellen = 10;
constexpr int belnr_stellen = 10;

// What set_buttons reads from the frame.
struct KopfLage {
    int status = -1;              // the status box's item index, -1 when none is chosen
    bool experte = false;
    bool kopf_geaendert = false;
    bool lnr_da = false;          // txtLnr is not empty
    bool lnr1_da = false;         // TXTLnr1 is not empty
    bool retart_da = false;       // a return kind other than the empty item 0 is chosen
    bool rettyp_da = false;       // the same for the return type
    int pos_anz = 0;
    bool gespeichert = false;     // the document has a server id (beleg_id not empty)
};

// The enabled flags: the status box, then the header toolbar's seven entries.
struct KopfKnoepfe {
    bool status_box = false;
    bool speichern = false;
    bool verwerfen = true;
    bool positionen = false;
    bool info = false;
    bool drucken = false;
    bool verbuchen = false;
    bool loeschen = false;

    bool operator==(const KopfKnoepfe&) const = default;
};

KopfKnoepfe kopf_knoepfe(const KopfLage& lage);

// The grid's package numbers joined by "|", first row first, no trailing separator.
QString paket_text(const QStringList& zeilen);
// The rows a package text loads: fields 1 to 100, stopping at the first empty field after the
// first; an empty text gives one empty row.
QStringList paket_zeilen(const QString& text);

}  // namespace orbisk::returns
