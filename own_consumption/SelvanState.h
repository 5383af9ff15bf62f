#pragma once
// The own-consumption program's process-wide state: the correction types, the rows of the record
// list loaded so far, where the entry window opens. main() owns it and hands it to the windows.

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace orbisk::selvan {

// The list and table sizes; rows beyond them are not loaded.
inline constexpr int liste_max = 10000;
inline constexpr int korrart_max = 1000;

struct KorrartEintrag {
    QString code;  // "a/b"
    QString text;
};

// One row of the record list.
struct ListeEintrag {
    QString nr, anr, menge, datum, bez, grund, kart1, kart2, vke, lknr;
};

struct SelvanState {
    std::vector<KorrartEintrag> korrart_liste;  // entries 1 to korrart_anz at index 0 to korrart_anz - 1
    int korrart_anz() const { return static_cast<int>(korrart_liste.size()); }

    std::vector<ListeEintrag> liste_zeilen = std::vector<ListeEintrag>(liste_max + 1);  // rows 1 to liste_max
    int liste_anz = 0;      // rows loaded; 0: the next load fetches the first page

    // Where the entry window opens when a record is opened from the list (pixels); empty at start.
    std::optional<int> daten_links;
    int daten_oben = 0;
    bool anr_fokus = false;  // the entry window puts the focus on its article field when next activated

    QString command_line;   // the start fields
};

// A list line of the server (ten fields at the grave accent) as a row: number, article,
// quantity, date, description, reason, the correction-type parts, sales unit, stock correction.
ListeEintrag liste_zeile(const QString& line);

// Field n (from 1) of a text at the delimiter; empty beyond its end.
QString feld(const QString& text, int n, QChar delimiter = QChar(96));

// The title of the program's own messages.
inline const QString programm_titel = QStringLiteral("Selvan");

// The date of a server date number; a null date for an empty or unreadable one.
QDate datum_aus_zahl(const QString& zahl);

// A record number as it may go bare into a command: digits only, at most 9 of them.
bool ist_satznummer(const QString& text);

}  // namespace orbisk::selvan
