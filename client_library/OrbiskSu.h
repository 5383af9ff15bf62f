#pragma once
// The module OrbiskSu: the article, supplier and customer searches. Each entry function shows
// its dialog modally without an owner and answers the number the user chose, or "" when the
// dialog was closed without a choice.
//
// The article search pages: the server keeps the search and answers four hits per call
// (GETARF^QXCLSU for the first page, GETARN^QXCLSU for the next), and the hit list asks for a
// page only when it shows a row beyond the hits loaded. The partner searches read all hits,
// at most 500, with one query.

#include <QString>

#include <array>

namespace orbisk::client {
class FMArtsu;
class FMKnrsu;
class FMLnrsu;
}  // namespace orbisk::client

namespace orbisk::OrbiskSu {

// One article hit: the fields of a hit line "anr`bezeichnung`abtnr".
struct arsu_satz {
    QString anr;
    QString bez;
    QString abtnr;
};

// One supplier or customer hit.
struct kkrsu_satz {
    QString nr;
    QString kbez;  // short name, the search key
    QString name;
    QString plz;
    QString strasse;
};

constexpr int arsu_max = 10000;
constexpr int kkrsu_max = 500;

// The module's state. Entry 0 of the tables is never filled; entries beyond the count are
// hits of an earlier search.
struct SuchDaten {
    std::array<arsu_satz, arsu_max + 1> arsu_liste{};
    short arsu_anz = 0;        // hits loaded; 0: the next fetch starts a new search
    bool arsu_ende = false;    // the server has answered the end of the search
    QString arsu_nr;

    std::array<kkrsu_satz, kkrsu_max + 1> lnrsu_liste{};
    QString lnrsu_nr;
    std::array<kkrsu_satz, kkrsu_max + 1> knrsu_liste{};
    QString knrsu_nr;
};

// The process's one instance; tests reset it with `suche() = {}`.
SuchDaten& suche();

QString qx_ar_su();
QString qx_lnr_su();
QString qx_knr_su();

// Loads the next page of the dialog's search (the first when arsu_anz is 0) and sizes its list.
void getarsu(client::FMArtsu& dialog);
// Runs the search of the open supplier or customer dialog and fills its list.
void getlnrsu(client::FMLnrsu& dialog);
void getknrsu(client::FMKnrsu& dialog);

arsu_satz set_arsu_satz(const QString& line);
kkrsu_satz set_lnrsu_satz(const QString& nr, const QString& kbez, const QString& name,
                          const QString& plz, const QString& strasse);
kkrsu_satz set_knrsu_satz(const QString& nr, const QString& kbez, const QString& name,
                          const QString& plz, const QString& strasse);

// The search text as a search key: upper case, ß Ä Ö Ü as SS AE OE UE, at most 18 characters.
QString suchbegriff(const QString& text);

// The first-page command of the article search with its seven arguments.
QString getarf_befehl(const QString& kbez, const QString& hgrp, const QString& ugrp,
                      const QString& lnr, const QString& abtnr, const QString& aktiv,
                      const QString& gelistet);

}  // namespace orbisk::OrbiskSu
