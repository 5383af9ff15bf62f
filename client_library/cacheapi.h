#pragma once
// The module cacheapi: the program's one connection to the server and the bracket around every
// piece of server work.
//
//   cacheapi::db_open();                         // connects when needed, stops the idle timer
//   try {
//       db::ServerObject o = cacheapi::cache_factory().OpenId("QX.KassaSW", id);
//       ...
//       cacheapi::obj_close(o);
//       cacheapi::db_release(false);             // starts the idle timer when the last use ends
//   } catch (const db::Error& e) {
//       cacheapi::CacheFehlermeldung(e, "FMServer.ctList_Click Lade Verbindungsdaten");
//   }                                            // the error box ends the server use itself
//
// The connection is opened by a fixed pattern of attempts (three, 10 s apart; then the server
// dialog; three more; then the program ends) and set up after every connect: the session
// variables FIRMA, FIL and PERSONAL, then ^%XTT, with the login's token once logged in. It is
// closed after 60 s without server work and opened again, silently, by the next db_open.
//
// All process-wide state of the client library lives in one Client object that the program
// creates in main() (tests create one per test); the procedures work on the installed one.

#include "db/Factory.h"

#include <QString>

#include <utility>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace orbisk::client {
class FMPass;
class FMServer;
}  // namespace orbisk::client

namespace orbisk::platform {
template <class W>
class WindowSlot;
}

namespace orbisk::cacheapi {

// The login data that every other part of the programs reads.
struct LoginDaten {
    QString firma = QStringLiteral("1");     // company number, digits
    QString filiale = QStringLiteral("0");   // branch number, digits
    QString personalcode;                    // user code, window form
    QString user_anzeige;                    // code "|" name; empty while nobody is logged in
    QString bergrp;                          // permission group, a number as text
    // 0 name, 1 personnel number, 2 department name, 3 department number,
    // 4 head department number, 5 the field "DW", 6 fax, 7 e-mail
    std::array<QString, 8> user_daten;
    bool login_fehler = false;   // the last login failed
    bool login_manuell = false;  // an interactive login is required
};

// The connection fields gathered before a login (command line, settings, the two dialogs).
struct Verbindung {
    QString login_passwort;
    QString server_adresse;  // default: default_server_address()
    QString server_port = QStringLiteral("1973");
    QString server_namespace = QStringLiteral("ORBISK");
    QString wj;              // the year field, shown in the server dialog
    QString conn_string;     // "cn_iptcp:" server "[" port "]:" namespace
    QString login_name = QStringLiteral("Login");  // settings section (the login profile)
    QString cmdline;         // the command line still to be used; empty once used
};

// What the client library needs of the program's main window, which it does not know: whether
// it is shown (a login again while the program runs) and its caption. Registered at start-up.
struct MainWindowLink {
    std::function<QWidget*()> window;  // the main window, or null before it exists
};

// All process-wide state of the client library. Creating one installs it; destroying it
// restores the one installed before (so a test's own Client hides the program's).
class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    LoginDaten login;
    Verbindung verbindung;
    MainWindowLink main_window;

    // Options of every connection object made (time-outs); never an administrator key.
    db::Options factory_options;

    // Nesting count of open server uses (returns program). Not clamped: it may fall below 0.
    std::int32_t db_anz = 0;

    // The login's token, presented by ^%XTT after every connect. Memory only.
    QString token;

    // The connection object; replaced by a new one at every connection attempt.
    std::unique_ptr<db::Factory> factory;
    // Round trips of the connection objects replaced so far.
    std::uint64_t earlier_round_trips = 0;
    // Round trips of every connection object this client made (tests and benchmarks).
    std::uint64_t round_trips() const;

    platform::WindowSlot<client::FMPass>& fm_pass();
    platform::WindowSlot<client::FMServer>& fm_server();

    // Connection series in progress (attempts, waits, the server dialog): see cache_connect.
    struct Series;
    std::unique_ptr<Series> series;

    // Logins under way (user_anmeld); a confirmation of the login dialog during one adds none.
    int anmeldung_laeuft = 0;

    // The login dialog was confirmed for a login again while the program runs: that login takes
    // the data of the two dialogs, not the command line or the settings.
    bool anmeldung_aus_dialog = false;

    // The server refused the login's token at the last connect (it expired, or the user is
    // gone): the session is not bound, and the next server use asks for a login first.
    bool bindung_abgelehnt = false;

    // What the open connection was made with (connect string, company, branch): a login whose
    // data differ must not look the password up or log in over it.
    QString verbunden_mit;

    // Set by Ende: the program is ending; nothing further is shown or sent.
    bool ending = false;

private:
    std::unique_ptr<platform::WindowSlot<client::FMPass>> fm_pass_;
    std::unique_ptr<platform::WindowSlot<client::FMServer>> fm_server_;
    Client* previous_ = nullptr;
};

// The installed Client. There is always one while the program runs.
Client& client();
inline LoginDaten& login() { return client().login; }
inline Verbindung& verbindung() { return client().verbindung; }

// The connection object (cache_factory). Before the first connect it is an unconnected one.
db::Factory& cache_factory();

// The installation's default server address: $ORBISK_SERVER, else 127.0.0.1.
QString default_server_address();

// --- Connection and server use -------------------------------------------------------------

// Makes sure the connection is up: returns when it is, or ends the program. A call made while a
// connection series runs (a window event during one of its waits) joins that series and returns
// with its result; during the series' server dialog it makes one attempt and throws db::Error
// (connection lost) when that fails.
void cache_connect();

// True when the connection object reports a connection; a failing query counts as none.
bool is_connected();

// The own-consumption program (Selvan) is running: its variants of these procedures apply.
bool own_consumption();

// True while a series of connection attempts runs (its waits, its messages, its dialog).
bool connect_series_running();

// Closes the connection if it is open, stops the idle timer, sets db_anz to 0.
void cache_disconnect();

// Closes the connection when it was made with other data than the connection fields now hold
// (another server, port, namespace, company or branch), so that the next server use goes to
// the server and company just chosen. Leaves the nesting count alone.
void verbindung_pruefen();

// Begins one server use: cache_connect, stop the idle timer, db_anz + 1. Throws db::Error
// (connection lost) only when the program is ending or a join during the server dialog fails.
void db_open();

// Ends one server use: resets the mouse pointer when asked, db_anz - 1, and starts the idle
// timer when the count is then 0 or below (own consumption: at every release).
void db_release(bool reset_pointer = false);

// Waits that long (hundredths of a second) while window events run.
void warten(int hundredths);

// Closes the object on the server, ignoring any error, and leaves nothing in the reference.
void obj_close(db::ServerObject& object);
void obj_close(db::ResultSet& result_set);

// Holds an opened server object and closes it when it goes out of scope, on every path, the
// throwing one too. A session answers OpenId with the object it still holds open, refused
// writes and inserted members included, so an object left open by a failed save would make
// every later save of it fail the same way. Every object a window opens is held by one:
//   ObjectGuard kopf(cache_factory().OpenId(kopf_klasse, id));
//   kopf->set(...); kopf->sys_Save(); kopf.close();
class ObjectGuard {
public:
    ObjectGuard() = default;
    ObjectGuard(db::ServerObject object) : object_(std::move(object)) {}
    ObjectGuard(const ObjectGuard&) = delete;
    ObjectGuard& operator=(const ObjectGuard&) = delete;
    ObjectGuard(ObjectGuard&& other) noexcept : object_(std::exchange(other.object_, {})) {}
    ObjectGuard& operator=(ObjectGuard&& other) noexcept;
    ~ObjectGuard() { close_quietly(); }

    db::ServerObject& operator*() { return object_; }
    db::ServerObject* operator->() { return &object_; }
    const db::ServerObject& operator*() const { return object_; }
    const db::ServerObject* operator->() const { return &object_; }
    explicit operator bool() const { return !object_.is_nothing(); }

    // Closes it now; the server's error, if any, is raised.
    void close();
    // Closes it now, ignoring any error (a deleted object is no longer open on the server).
    void close_quietly() noexcept;

private:
    db::ServerObject object_;
};

// Holds the objects of one walk, a parent and the members reached through it, and closes them
// together in one round trip when it goes out of scope, on every path, the throwing one too. A
// member left open would answer a later OpenId or GetAt with the state it has now:
//   ObjectsGuard offen;
//   db::ServerObject kopf = offen.add(cache_factory().OpenId(kopf_klasse, id));
//   ... db::ServerObject p = offen.add(pos.GetAt(key)); ...
//   kopf.sys_Save(); offen.close();
class ObjectsGuard {
public:
    ObjectsGuard() = default;
    ObjectsGuard(const ObjectsGuard&) = delete;
    ObjectsGuard& operator=(const ObjectsGuard&) = delete;
    ~ObjectsGuard() { close_quietly(); }

    // Holds it (nothing is held for "nothing") and gives it back.
    db::ServerObject add(db::ServerObject object);
    // Closes them all now; the server's error, if any, is raised after every one was closed.
    void close();
    // Closes them all now, ignoring any error.
    void close_quietly() noexcept;

private:
    std::vector<db::ServerObject> objects_;
};

// The database error box: title "Caché Zugriffsfehler", the context, the error's number and
// description; a trace entry; then the end of one server use (db_release with true).
void CacheFehlermeldung(const db::Error& error, const QString& context);
// For failures that are not server errors (number 0, the exception's text).
void CacheFehlermeldung(const std::exception& error, const QString& context);

// One server use of a window's handler: db_open, the work, db_release. A failure shows the error
// box with the context (handler and step), which also ends the server use, and answers false;
// the caller then leaves its window as it was.
template <class Work>
bool server_use(const QString& context, Work&& work)
{
    try {
        db_open();
        work();
        db_release(false);
        return true;
    } catch (const std::exception& e) {
        CacheFehlermeldung(e, context);
        return false;
    }
}

// The orderly end: unloads every window, the last loaded first, and ends the process.
void Ende();

// --- Server commands -----------------------------------------------------------------------

// Runs one M line through Xecute of QX.Windows and answers P0. On failure sets fehler, shows
// the error box with the command in its context and answers "". Leaves fehler alone on success.
QString dbcall(const QString& command, bool& fehler);

// dbcall, then the answer split at the delimiter into elements: element n (from 1) goes to
// elements[n - 1]; elements.size() is the capacity, grown 10 at a time; elements beyond the
// count keep what they held. Returns the count (0 on failure or for an empty answer, which
// leaves the elements untouched).
int dbcalld(const QString& command, QChar delimiter, std::vector<QString>& elements, bool& fehler);

// The list answer split at the delimiter into elements, as dbcalld stores it; the count.
int xecute_liste(const QString& answer, QChar delimiter, std::vector<QString>& elements);

// An M string literal: the text between double quotes, each double quote in it doubled.
QString m_string(const QString& text);

// True for a non-empty text of the digits 0-9 only: what goes bare into an M line.
bool is_digits(const QString& text);

// The set-up line of every connect: S FIRMA=<firma>,FIL=<filiale>,PERSONAL="<code>". Company and
// branch must be digits (an empty branch goes as 0); otherwise db::Error is thrown and no line
// is built.
QString setup_line(const LoginDaten& login);

}  // namespace orbisk::cacheapi
