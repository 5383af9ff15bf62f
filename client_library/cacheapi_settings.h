#pragma once
// Connection settings and start fields: where the connection data of a login come from.
//
//   command line   nine blank-separated start fields: company, branch, user code, password,
//                  server, port, namespace, WJ, unused; or "login=<profile>" (returns program)
//   settings       application "Cache Login", section = the login profile ("Login"):
//                  ServerObjekt, Server, Firma, Filiale, Port, Namespace, Name, Passwort
//                  (the password in the platform's protected form only)
//   dialogs        the boxes of the server dialog and the login dialog

#include <QString>
#include <QStringList>

#include <optional>

namespace orbisk::cacheapi {

inline const QString settings_application = QStringLiteral("Cache Login");

// The start fields of a command line, already split at single blanks (a program joins its
// arguments with single blanks first, so that an empty argument is an empty field).
struct StartFields {
    QString firma, filiale, personalcode, passwort, server, port, name_space, wj;
};

// The fields when the command line passes this program's test, else nothing. Empty fields take
// their defaults. Returns program: fields 1 and 2 digits, field 3 not numeric and at most three
// characters. Own consumption: field 1 digits; an empty branch stays empty, an empty port is
// "1972".
std::optional<StartFields> start_felder(const QString& cmdline);

// The command line as one text: the arguments after the program name joined by single blanks.
QString command_line_text(const QStringList& arguments);

// Gathers the connection data for a login and builds conn_string.
void verbindung_hol();
// Reads the settings section into the fields and the dialogs; with server_only, stops after
// the server data (and the year field read from the server).
void verbindung_aus_setting(bool server_only);
// Takes the connection data from the two dialogs and, unless told not to, finds the user code by
// the password (on the server the boxes name: a connection to another one is closed first).
void verbindung_aus_form(bool benutzer_suchen = true);
// conn_string from the three server fields (own consumption: always namespace ORBISK).
void conn_string_bauen();

// The stored form of a password (protected for this user on this machine), and back. A stored
// value that cannot be restored gives nothing; nothing is stored when protection fails.
std::optional<QString> pw_wandel_schuetzen(const QString& passwort);
std::optional<QString> pw_wandel_lesen(const QString& stored);

}  // namespace orbisk::cacheapi
