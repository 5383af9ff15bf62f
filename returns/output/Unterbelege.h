#pragma once
// What the output, booking and information windows share: the sub-documents of a document as
// the header's relationship beleg gives them, their shown text, and opening a working dialog
// from the main window.
#include "ReturnsState.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

namespace orbisk::returns {

class FMStart;

struct Unterbeleg {
    int status = 0;
    QString kkr;  // "K" customer, "L" supplier
    QString subnr;
    QDate retourdatum;
    double wert = 0;
    QString knr, notnr, infodruck, infoverb, lsnr;
};

// The sub-documents of the header, in the server's key order. Runs inside a server use.
std::vector<Unterbeleg> unterbelege_hol(const QString& beleg_id);

// Document number "/" kind and sub number: 4711/K1.
QString unterbeleg_name(const QString& belnr, const Unterbeleg& u);
// The four columns of a sub-document entry: name, return date, status name, value.
QString unterbeleg_text(const QString& belnr, const Unterbeleg& u, const Stammdaten& stamm);

// The status name of an index; "" outside 0 to 5.
QString status_name(const Stammdaten& stamm, int status);

// The user code: field 1 of the logged-in user's display.
QString user_code();

// Fills the main window's seams "Drucken", "Verbuchen" and "Info": each shows its dialog modal, owned by
// the main window, and unloads it when it returns.
void ausgabe_fenster_einsetzen(ReturnsState& state, std::function<FMStart&()> start);

}  // namespace orbisk::returns
