#pragma once
// The own-consumption program's process-wide state: the correction types, the rows of the record
// list loaded so far, where the entry window opens. main() owns it and hands it to the windows.

#include <QDate>
#include <QString>

#include <array>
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

// One row of the record list: its line as the server sent it and where each of its ten fields
// lies in it. The line is not copied: the row shares the text of the page it came in.
class ListeEintrag {
public:
    QString nr() const { return feld(1).toString(); }
    QString datum() const { return feld(2).toString(); }
    QString anr() const { return feld(3).toString(); }
    QString bez() const { return feld(4).toString(); }
    QString menge() const { return feld(5).toString(); }
    QString vke() const { return feld(6).toString(); }
    QString grund() const { return feld(7).toString(); }
    QString kart1() const { return feld(8).toString(); }
    QString kart2() const { return feld(9).toString(); }
    QString lknr() const { return feld(10).toString(); }

    // Field n (1 to 10) of the line; empty beyond its end.
    QStringView feld(int n) const
    {
        return n >= 1 && n <= anzahl_ ? QStringView(text_).mid(grenzen_[n - 1], grenzen_[n] - grenzen_[n - 1] - 1)
                                     : QStringView();
    }

private:
    static constexpr int felder = 10;
    friend ListeEintrag liste_zeile(const QString& text, qsizetype from, qsizetype to);
    QString text_;
    // Field n runs from grenzen_[n - 1] to before grenzen_[n] - 1, its delimiter or the line's end.
    std::array<qsizetype, felder + 1> grenzen_{};
    int anzahl_ = 0;  // the fields the line holds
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

// A list line of the server (ten fields at the grave accent: number, date, article, description,
// quantity, sales unit, reason, the correction-type parts, stock correction) as a row.
ListeEintrag liste_zeile(const QString& line);
// The same for the line that runs from `from` to before `to` in a text (a page of lines).
ListeEintrag liste_zeile(const QString& text, qsizetype from, qsizetype to);

// Field n (from 1) of a text at the delimiter; empty beyond its end.
QString feld(const QString& text, int n, QChar delimiter = QChar(96));

// The title of the program's own messages.
inline const QString programm_titel = QStringLiteral("Selvan");

// The date of a server date number; a null date for an empty or unreadable one.
QDate datum_aus_zahl(const QString& zahl);

// A record number as it may go bare into a command: digits only, at most 9 of them.
bool ist_satznummer(const QString& text);

}  // namespace orbisk::selvan
