#include "cacheapi.h"

#include "FMPass.h"
#include "FMServer.h"
#include "ProgramVariant.h"
#include "cacheapi_login.h"
#include "cacheapi_trace.h"
#include "db/Connection.h"

#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/MousePointer.h"
#include "platform/Process.h"
#include "platform/Window.h"

#include <QProcessEnvironment>

namespace orbisk::cacheapi {

using client::ProgramVariant;
using client::program_variant;

namespace {

Client* installed = nullptr;

const QString anmeldung_title = QStringLiteral("Anmeldung an Caché");

db::Error not_connected(const QString& why)
{
    return db::Error(wire::error::connection_lost, why.toLatin1().toStdString());
}

}  // namespace

// One series of connection attempts. Every cache_connect that comes while it runs (a window
// event during one of its waits) drives the same series instead of starting its own, so that
// the connection object is never replaced under a running attempt.
struct Client::Series {
    int attempts = 0;        // failed attempts in this half of the series
    bool second = false;     // the attempts after the server dialog
    bool in_step = false;    // an attempt, a message or the server dialog is under way
    bool resolved = false;
    bool connected = false;
    QDateTime next_attempt;  // when the next attempt is due (the clock's time)
};

Client::Client()
    : fm_pass_(std::make_unique<platform::WindowSlot<client::FMPass>>()),
      fm_server_(std::make_unique<platform::WindowSlot<client::FMServer>>()),
      previous_(installed)
{
    verbindung.server_adresse = default_server_address();
    installed = this;
    // A failure that reached the event loop is traced as a handler that ended with an error.
    platform::set_failure_trace([](const QString& where, const QString& what) {
        verlauf_schreib(where, QStringLiteral("Ende mit Fehler"), what, 0);
    });
}

Client::~Client()
{
    // The windows go first: their handlers may still reach the installed client.
    fm_pass_.reset();
    fm_server_.reset();
    installed = previous_;
}

platform::WindowSlot<client::FMPass>& Client::fm_pass() { return *fm_pass_; }
platform::WindowSlot<client::FMServer>& Client::fm_server() { return *fm_server_; }

std::uint64_t Client::round_trips() const
{
    return earlier_round_trips + (factory ? factory->round_trips() : 0);
}

Client& client()
{
    Q_ASSERT_X(installed, "cacheapi::client", "no Client installed");
    return *installed;
}

db::Factory& cache_factory()
{
    Client& c = client();
    if (!c.factory)
        c.factory = std::make_unique<db::Factory>(c.factory_options);
    return *c.factory;
}

QString default_server_address()
{
    QString env = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ORBISK_SERVER"));
    return env.isEmpty() ? QStringLiteral("127.0.0.1") : env;
}

// --- M lines ----------------------------------------------------------------------------------

QString m_string(const QString& text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

bool is_digits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar ch : text)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    return true;
}

QString setup_line(const LoginDaten& login)
{
    // Company and branch go in bare, so they must be numbers and nothing else.
    const QString filiale = login.filiale.isEmpty() ? QStringLiteral("0") : login.filiale;
    if (!is_digits(login.firma) || !is_digits(filiale))
        throw db::Error(wire::error::bad_arguments,
                        QStringLiteral("Firma und Filiale müssen Zahlen sein (Firma \"%1\", Filiale \"%2\")")
                            .arg(login.firma, login.filiale)
                            .toLatin1()
                            .toStdString());
    for (QChar ch : login.personalcode)
        if (ch.unicode() < 32)
            throw db::Error(wire::error::bad_arguments, "Steuerzeichen im Personalcode");
    return QStringLiteral("S FIRMA=%1,FIL=%2,PERSONAL=%3")
        .arg(login.firma, filiale, m_string(login.personalcode));
}

namespace {

QString xtt_line(const QString& token)
{
    return token.isEmpty() ? QStringLiteral("D ^%XTT")
                           : QStringLiteral("D ^%XTT(%1)").arg(m_string(token));
}

QString verbindungs_daten(const Client& c)
{
    return c.verbindung.conn_string + QLatin1Char('\n') + c.login.firma + QLatin1Char('\n') + c.login.filiale;
}

// The server side of a new connection: FIRMA, FIL, PERSONAL, then ^%XTT (with the token once
// logged in, which binds the session to the user again: ^%XTT answers "1" when it did). A token
// that the server refuses (expired, the user gone or inactive) sets bindung_abgelehnt.
void setup_session(Client& c)
{
    const QString line = setup_line(c.login);
    db::ServerObject windows = c.factory->ClassObject(QStringLiteral("QX.Windows"));
    windows.call(QStringLiteral("Xecute"), {db::Value(line)});
    if (c.token.isEmpty()) {
        windows.call(QStringLiteral("Xecute"), {db::Value(xtt_line(c.token))});
    } else {
        QString bound;
        try {
            bound = windows.call(QStringLiteral("Xecute"), {db::Value(xtt_line(c.token))}).to_string();
        } catch (const db::Error& e) {
            if (e.is_connection_lost() || e.is_timeout())
                throw;
        }
        if (bound != QLatin1String("1")) {
            c.bindung_abgelehnt = true;
            verlauf_schreib(QStringLiteral("cacheapi.cache_connect"), QStringLiteral("Anmeldung abgelaufen"),
                            QStringLiteral("Der Server hat die Anmeldung nicht erneuert"), 0);
        }
    }
    obj_close(windows);
}

// One attempt: a new connection object, Connect, IsConnected, and the set-up.
bool attempt(Client& c)
{
    if (c.factory)
        c.earlier_round_trips += c.factory->round_trips();
    // The old object closes its socket, so its server session ends with it.
    c.factory = std::make_unique<db::Factory>(c.factory_options);
    if (!c.factory->Connect(c.verbindung.conn_string) || !c.factory->IsConnected())
        return false;
    try {
        setup_session(c);
        c.verbunden_mit = verbindungs_daten(c);
        return true;
    } catch (const db::Error& e) {
        // A connection whose set-up fails is of no use: it counts as a failed attempt.
        QString description = e.description();
        if (!c.token.isEmpty())
            description.replace(c.token, QStringLiteral("***"));  // the token never reaches the trace
        verlauf_schreib(QStringLiteral("cacheapi.cache_connect"), QStringLiteral("Verbindung einrichten"),
                        QStringLiteral("Fehler #%1 %2").arg(e.number()).arg(description), 0);
        c.factory->Disconnect();
        return false;
    }
}

void give_up(Client& c)
{
    platform::msg_box(QStringLiteral("Der Server ist nicht erreichbar!\n"
                                     "Wahrscheinlich sind keine Lizenzen frei. Die Anwendung wird beendet!\n"
                                     "Bitte Versuchen Sie die Anmeldung zu einem späteren Zeitpunk noch ein mal."),
                      platform::MsgButtons::ok, platform::MsgIcon::error, anmeldung_title);
    if (client::FMServer* server = c.fm_server().if_loaded())
        server->hide_window();
    c.login.user_anzeige.clear();
    if (is_connected())
        c.factory->Disconnect();
    c.fm_pass()->BuAusst_Click();
}

// One step of the series: an attempt and what follows it. Returns when the next attempt is due
// (series.next_attempt) or the series is resolved.
void series_step(Client& c, Client::Series& s)
{
    s.in_step = true;
    if (attempt(c)) {
        s.in_step = false;
        s.resolved = true;
        s.connected = true;
        return;
    }
    if (++s.attempts == 3) {
        if (!s.second) {
            platform::msg_box(QStringLiteral("Server nach 3 Versuchen nicht erreichbar!\n"
                                             "Wahrscheinlich sind keine freien Lizenzen verfügbar!\n"
                                             "Bitte Kontrollieren Sie die Verbindungsdaten"),
                              platform::MsgButtons::ok, platform::MsgIcon::warning, anmeldung_title);
            client::FMServer& server = c.fm_server().get();
            // Shown already (from the login dialog): the user corrects the data there.
            if (!server.isVisible())
                server.show_modal(nullptr);
            s.second = true;
            s.attempts = 0;
            s.next_attempt = platform::now();
        } else {
            give_up(c);
            s.resolved = true;
        }
    } else {
        if (own_consumption())
            platform::do_events();
        s.next_attempt = platform::now().addMSecs(10000);
    }
    s.in_step = false;
}

// Drives the series until it is resolved; whichever caller is innermost makes the attempts.
void drive(Client& c, Client::Series& s)
{
    while (!s.resolved && !c.ending) {
        // A server use from the series' dialog may have connected meanwhile.
        if (is_connected()) {
            s.resolved = s.connected = true;
            break;
        }
        const qint64 due_in = platform::now().msecsTo(s.next_attempt);
        if (due_in > 0) {
            warten(static_cast<int>((due_in + 9) / 10));
            continue;
        }
        series_step(c, s);
    }
}

}  // namespace

// --- Connection and server use ----------------------------------------------------------------

namespace {

// The server refused the login's token after a reconnect: the user logs in again, as at the
// start, until it succeeds or the program ends. The server use that connected goes on bound.
void anmeldung_erneuern(Client& c)
{
    c.bindung_abgelehnt = false;
    c.token.clear();
    // A login under way binds the session itself.
    if (c.anmeldung_laeuft > 0)
        return;
    for (;;) {
        c.login.login_manuell = true;
        if (user_anmeld())
            break;
        if (c.ending)
            throw not_connected(QStringLiteral("Das Programm wird beendet"));
    }
    hauptfenster_titel_setzen();
}

// Connected (the series or a join's own attempt): a refused token asks for a login first.
void verbunden(Client& c)
{
    if (c.bindung_abgelehnt)
        anmeldung_erneuern(c);
}

}  // namespace

void cache_connect()
{
    Client& c = client();
    if (c.ending)
        throw not_connected(QStringLiteral("Das Programm wird beendet"));
    if (is_connected())
        return;
    // Data that cannot make a session are a matter of the settings, not of the server: say so
    // at once instead of trying to reach the server.
    try {
        setup_line(c.login);
    } catch (const db::Error& e) {
        const QString text = QStringLiteral("Die Verbindungsdaten sind ungültig: %1. Bitte im Server-Dialog berichtigen.")
                                 .arg(e.description());
        throw db::Error(e.number(), text.toLatin1().toStdString());
    }
    if (c.series) {
        Client::Series& running = *c.series;
        if (running.in_step) {
            // The series is showing a message or the server dialog: one attempt of our own.
            if (attempt(c)) {
                verbunden(c);
                return;
            }
            throw not_connected(QStringLiteral("Der Server ist nicht erreichbar"));
        }
        drive(c, running);
        if (!running.connected)
            throw not_connected(QStringLiteral("Der Server ist nicht erreichbar"));
        return;
    }

    auto series = std::make_unique<Client::Series>();
    Client::Series& s = *series;
    s.next_attempt = platform::now();
    c.series = std::move(series);
    struct EndSeries {
        Client& c;
        ~EndSeries() { c.series.reset(); }
    } end_series{c};
    drive(c, s);
    if (!s.connected)
        throw not_connected(QStringLiteral("Der Server ist nicht erreichbar"));
    c.series.reset();
    verbunden(c);
}

bool is_connected()
{
    Client& c = client();
    try {
        return c.factory && c.factory->IsConnected();
    } catch (...) {
        return false;
    }
}

bool own_consumption()
{
    return program_variant() == ProgramVariant::OwnConsumption;
}

bool connect_series_running()
{
    return installed && installed->series != nullptr;
}

void cache_disconnect()
{
    Client& c = client();
    if (!own_consumption())
        c.db_anz = 0;
    // Not loaded means not running: no need to load the dialog to stop it.
    if (client::FMServer* server = c.fm_server().if_loaded())
        server->Lock->set_enabled(false);
    try {
        if (is_connected())
            c.factory->Disconnect();
    } catch (...) {
        // a dead connection needs no goodbye
    }
}

void verbindung_pruefen()
{
    Client& c = client();
    if (is_connected() && c.verbunden_mit != verbindungs_daten(c))
        c.factory->Disconnect();
}

void db_open()
{
    Client& c = client();
    cache_connect();
    if (client::FMServer* server = c.fm_server().if_loaded())
        server->Lock->set_enabled(false);
    if (!own_consumption())
        ++c.db_anz;
}

void db_release(bool reset_pointer)
{
    Client& c = client();
    if (reset_pointer)
        platform::set_screen_pointer(own_consumption() ? platform::MousePointer::arrow
                                                       : platform::MousePointer::default_shape);
    if (c.ending)
        return;
    if (own_consumption()) {
        c.fm_server()->Lock->set_enabled(true);
        return;
    }
    if (--c.db_anz <= 0)
        c.fm_server()->Lock->set_enabled(true);
}

void warten(int hundredths)
{
    platform::wait_hundredths(hundredths);
}

void obj_close(db::ServerObject& object)
{
    if (own_consumption())
        platform::do_events();
    ObjectGuard(std::exchange(object, {})).close_quietly();
}

ObjectGuard& ObjectGuard::operator=(ObjectGuard&& other) noexcept
{
    if (this != &other) {
        close_quietly();
        object_ = std::exchange(other.object_, {});
    }
    return *this;
}

void ObjectGuard::close()
{
    db::ServerObject o = std::exchange(object_, {});
    if (o && !o.data()->closed)
        o.sys_close();
}

void ObjectGuard::close_quietly() noexcept
{
    try {
        close();
    } catch (...) {
        // closing is best effort: the server frees the rest with the session
    }
}

db::ServerObject ObjectsGuard::add(db::ServerObject object)
{
    if (object)
        objects_.push_back(object);
    return object;
}

void ObjectsGuard::close()
{
    db::close_together(std::exchange(objects_, {}));
}

void ObjectsGuard::close_quietly() noexcept
{
    try {
        close();
    } catch (...) {
        // closing is best effort: the server frees the rest with the session
    }
}

void obj_close(db::ResultSet& result_set)
{
    if (own_consumption())
        platform::do_events();
    try {
        if (!result_set.is_nothing())
            result_set.Close();
    } catch (...) {
        // as above
    }
    result_set = {};
}

namespace {

void fehlermeldung(std::int32_t number, const QString& description, const QString& context)
{
    Client& c = client();
    if (c.ending)
        return;
    platform::msg_box(QStringLiteral("Vorgang: %1.\n\nFehler: %2\n%3\n\n").arg(context).arg(number).arg(description),
                      platform::MsgButtons::ok, platform::MsgIcon::warning, QStringLiteral("Caché Zugriffsfehler"));
    verlauf_schreib(QStringLiteral("cacheapi.CacheFehlermeldung"), context,
                    QStringLiteral("Fehler #%1 %2").arg(number).arg(description), 0);
    db_release(true);
}

}  // namespace

void CacheFehlermeldung(const db::Error& error, const QString& context)
{
    fehlermeldung(error.number(), error.description(), context);
}

void CacheFehlermeldung(const std::exception& error, const QString& context)
{
    if (const auto* db_error = dynamic_cast<const db::Error*>(&error)) {
        CacheFehlermeldung(*db_error, context);
        return;
    }
    fehlermeldung(0, QString::fromLocal8Bit(error.what()), context);
}

void Ende()
{
    Client& c = client();
    verlauf_schreib(QStringLiteral("cacheapi.Ende"), QStringLiteral("Start ENDE"), {}, 0);
    // Each window's own unload runs (the main window closes the connection there).
    platform::unload_all_windows();
    verlauf_schreib(QStringLiteral("cacheapi.Ende"), QStringLiteral("Ende ENDE"), QStringLiteral("es folgt end"), 0);
    c.ending = true;
    platform::end_process(0);
}

// --- Server commands --------------------------------------------------------------------------

namespace {

// Steps 1 to 3 of dbcall: the answer, or nothing after the error box.
std::optional<QString> xecute(const QString& command, const QString& procedure, const QString& name,
                              bool& fehler)
{
    try {
        db_open();
        db::ServerObject windows = cache_factory().ClassObject(QStringLiteral("QX.Windows"));
        QString answer;
        try {
            answer = windows.call(QStringLiteral("Xecute"), {db::Value(command)}).to_string();
        } catch (...) {
            obj_close(windows);
            throw;
        }
        obj_close(windows);
        db_release(false);
        return answer;
    } catch (const std::exception& e) {
        fehler = true;
        QString context = QStringLiteral("Ungültige Anfrage! Kein Ergebnis gefunden\n\n%1 Aufruf von QX.Windwos Xecute %2")
                              .arg(name, command);
        if (!own_consumption())
            context = procedure + QLatin1Char(' ') + context;
        CacheFehlermeldung(e, context);
        return std::nullopt;
    }
}

}  // namespace

QString dbcall(const QString& command, bool& fehler)
{
    return xecute(command, QStringLiteral("cacheapi.dbcall"), QStringLiteral("DBCall"), fehler).value_or(QString());
}

int dbcalld(const QString& command, QChar delimiter, std::vector<QString>& elements, bool& fehler)
{
    const std::optional<QString> answer =
        xecute(command, QStringLiteral("cacheapi.dbcalld"), QStringLiteral("DBCallD"), fehler);
    return answer ? xecute_liste(*answer, delimiter, elements) : 0;
}

int xecute_liste(const QString& answer, QChar delimiter, std::vector<QString>& elements)
{
    int count = 0;
    auto store = [&](const QString& element) {
        ++count;
        if (static_cast<std::size_t>(count) > elements.size())
            elements.resize(elements.size() + 10);
        elements[static_cast<std::size_t>(count) - 1] = element;
    };
    QString collected;
    for (QChar ch : answer) {
        if (ch == delimiter) {
            store(collected);
            collected.clear();
        } else {
            collected += ch;
        }
    }
    if (!collected.isEmpty())
        store(collected);
    return count;
}

}  // namespace orbisk::cacheapi
