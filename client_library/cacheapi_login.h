#pragma once
// Login against the personnel records on the server. The server checks the password
// (QX.ParPersEdv.Anmelden) and binds the session to the user; the client keeps the token it
// answers in memory and presents it after every later connect.

#include <QString>

namespace orbisk::cacheapi {

// Gathers the connection data (the start fields in cmdline, which only the start-up puts there;
// the settings and the login dialog; or, for a login again, the two dialogs), checks the user on
// the server and reads the login data. True when the user is logged in.
bool user_anmeld();

// A login again while the program runs (the login dialog's "Anmelden" over the main window): a
// login with the dialogs' data. When it fails, the login before it stays in force (user,
// permissions, token, connection data); the next server use connects again with it.
bool erneut_anmelden();

// The main window's caption after a login again, when the main window is shown.
void hauptfenster_titel_setzen();

// The user code whose password this is, or "" when none is found (any error counts as none).
QString user_via_passwort(const QString& passwort);

// The main window's caption after a login again: its caption up to the first "[", cut after
// the last ":", then a blank and user_anzeige.
QString caption_nach_anmeldung(const QString& caption, const QString& user_anzeige);

}  // namespace orbisk::cacheapi
