#pragma once
// Login against the personnel records on the server. The server checks the password
// (QX.ParPersEdv.Anmelden) and binds the session to the user; the client keeps the token it
// answers in memory and presents it after every later connect.

#include <QString>

namespace orbisk::cacheapi {

// Gathers the connection data (start fields, settings, the login dialog), checks the user on
// the server and reads the login data. True when the user is logged in.
bool user_anmeld();

// The user code whose password this is, or "" when none is found (any error counts as none).
QString user_via_passwort(const QString& passwort);

// The main window's caption after a login again: its caption up to the first "[", cut after
// the last ":", then a blank and user_anzeige.
QString caption_nach_anmeldung(const QString& caption, const QString& user_anzeige);

}  // namespace orbisk::cacheapi
