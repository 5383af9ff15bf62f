/*
 * Decides where a login's connection data come from: command-line start fields, the settings
 * section, or the server and login dialogs. It writes them into the client's login and connection
 * fields. verbindung_hol chooses the source: the dialogs for a dialog login outside own
 * consumption, the start fields when they parse, and otherwise the settings. When data is missing
 * or a login failed, it adds the modal login dialog. Every path ends in conn_string_bauen, so the
 * connection string matches the fields just taken. verbindung_aus_setting already connects,
 * through dbcall, to read the WJ field.
 */
#include "cacheapi_settings.h"

#include "FMPass.h"
#include "FMServer.h"
#include "ProgramVariant.h"
#include "cacheapi.h"
#include "cacheapi_login.h"

#include "platform/Protection.h"
#include "platform/Settings.h"

#include <QRegularExpression>

namespace orbisk::cacheapi {

using client::ProgramVariant;
using client::program_variant;

namespace {

// What counts as numeric for the user-code field: a number with an optional sign
// and decimals. Company and branch must be plain digits, since they go bare into M lines.
bool looks_numeric(const QString& text)
{
    // "12", "-1.5", "3." and ".5" match; "12a" and "1.2.3" do not. The expression is compiled
    // once.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    return number.match(text).hasMatch();
}

QString or_default(const QString& value, const QString& default_value)
{
    return value.isEmpty() ? default_value : value;
}

// The section of the connection data: the login profile in the returns program, else "Login".
QString section()
{
    Verbindung& v = verbindung();
    // login_name is never left empty, even in variants that always use the "Login" section.
    if (v.login_name.isEmpty())
        v.login_name = QStringLiteral("Login");
    return program_variant() == ProgramVariant::Returns ? v.login_name : QStringLiteral("Login");
}

QString setting(const QString& key, const QString& default_value = {})
{
    return platform::settings::get(settings_application, section(), key, default_value);
}

void show_in_dialogs()
{
    const LoginDaten& l = login();
    const Verbindung& v = verbindung();
    client::FMServer& server = client().fm_server().get();
    // Both dialogs show the data taken, whichever source it came from.
    server.BFIRMA->setText(l.firma);
    server.BFIL->setText(l.filiale);
    server.BSERVERIP->setText(v.server_adresse);
    server.BPORT->setText(v.server_port);
    server.BNAMESPACE->setText(v.server_namespace);
    server.BWJ->setText(v.wj);
    client().fm_pass()->BUSER->setText(l.personalcode);
}

}  // namespace

QString command_line_text(const QStringList& arguments)
{
    // "prog", "1", "", "ab" give "1  ab": the empty argument keeps its place between two blanks.
    return arguments.mid(1).join(QLatin1Char(' '));
}

std::optional<StartFields> start_felder(const QString& cmdline)
{
    if (cmdline.isEmpty())
        return std::nullopt;
    QStringList f = cmdline.split(QLatin1Char(' '));
    // Padding to nine fields lets f[7] be read for a short line such as "1 0 ABC".
    while (f.size() < 9)
        f.append(QString());
    const bool own = own_consumption();
    if (own) {
        // The branch goes bare into the set-up line too: empty or digits.
        if (!is_digits(f[0]) || !(f[1].isEmpty() || is_digits(f[1])))
            return std::nullopt;
    } else if (!is_digits(f[0]) || !is_digits(f[1]) || looks_numeric(f[2]) || f[2].size() > 3) {
        return std::nullopt;
    }
    StartFields s;
    s.firma = or_default(f[0], QStringLiteral("1"));
    // Own consumption keeps an empty branch empty; other variants default it to "0".
    s.filiale = own ? f[1] : or_default(f[1], QStringLiteral("0"));
    s.personalcode = f[2];
    s.passwort = f[3];
    s.server = or_default(f[4], default_server_address());
    s.port = or_default(f[5], own ? QStringLiteral("1972") : QStringLiteral("1973"));
    s.name_space = or_default(f[6], QStringLiteral("ORBISK"));
    s.wj = f[7];
    return s;
}

void conn_string_bauen()
{
    Verbindung& v = verbindung();
    const QString name_space = own_consumption() ? QStringLiteral("ORBISK") : v.server_namespace;
    // Server "host", port "1973" and namespace "ORBISK" give "cn_iptcp:host[1973]:ORBISK".
    v.conn_string = QStringLiteral("cn_iptcp:%1[%2]:%3").arg(v.server_adresse, v.server_port, name_space);
}

std::optional<QString> pw_wandel_schuetzen(const QString& passwort)
{
    return platform::protect(passwort);
}

std::optional<QString> pw_wandel_lesen(const QString& stored)
{
    // An empty stored value gives nothing without calling unprotect.
    if (stored.isEmpty())
        return std::nullopt;
    return platform::unprotect(stored);
}

void verbindung_hol()
{
    Client& c = client();
    LoginDaten& l = c.login;
    Verbindung& v = c.verbindung;
    if (c.anmeldung_aus_dialog && !own_consumption()) {
        verbindung_aus_form();
        return;
    }
    if (std::optional<StartFields> s = start_felder(v.cmdline)) {
        l.firma = s->firma;
        l.filiale = s->filiale;
        l.personalcode = s->personalcode;
        v.login_passwort = s->passwort;
        v.server_adresse = s->server;
        v.server_port = s->port;
        v.server_namespace = s->name_space;
        v.wj = s->wj;
        conn_string_bauen();
        // Outside own consumption the line is used once, so later logins fall back to settings or
        // dialogs; own consumption parses it again at each login.
        if (!own_consumption())
            v.cmdline.clear();
        show_in_dialogs();
        return;
    }

    verbindung_aus_setting(false);
    // KeinDefaultEintrag may have just been set by verbindung_aus_setting, so it is read after
    // that call.
    const bool kein_default = !own_consumption() && c.fm_pass()->KeinDefaultEintrag;
    if (v.login_passwort.isEmpty() || l.login_manuell || l.login_fehler || l.personalcode.isEmpty()
        || kein_default) {
        client::FMPass& pass = c.fm_pass().get();
        if (!pass.isVisible())
            pass.show_modal(nullptr);
        // If the program ended while the dialog was open, no connection string is built.
        if (c.ending)
            return;
        if (own_consumption())
            verbindung_aus_setting(false);  // the dialog has stored its boxes there
        else
            verbindung_aus_form();
    }
    conn_string_bauen();
}

void verbindung_aus_setting(bool server_only)
{
    Client& c = client();
    LoginDaten& l = c.login;
    Verbindung& v = c.verbindung;
    const bool own = own_consumption();

    // Only ever set to true here; nothing in this function sets it back.
    if (!own && setting(QStringLiteral("ServerObjekt")).isEmpty())
        c.fm_pass()->KeinDefaultEintrag = true;
    v.server_adresse = setting(QStringLiteral("Server"), default_server_address());
    l.firma = setting(QStringLiteral("Firma"), QStringLiteral("1"));
    l.filiale = setting(QStringLiteral("Filiale"), QStringLiteral("0"));
    v.server_port = setting(QStringLiteral("Port"), QStringLiteral("1973"));
    v.server_namespace = setting(QStringLiteral("Namespace"), QStringLiteral("ORBISK"));
    // Built before dbcall, since that call connects with these fields.
    conn_string_bauen();

    // The first server use of a login: it connects with the data just read.
    bool fehler = false;
    v.wj = dbcall(QStringLiteral("S P0=$P(^FA(0),%1,2) W P0").arg(m_string(QStringLiteral("`"))), fehler);
    if (c.ending || server_only)
        return;

    l.personalcode = setting(QStringLiteral("Name"));
    client::FMPass& pass = c.fm_pass().get();
    if (own)
        v.login_passwort = pass.BPASSWORT->text();
    // After a failed login (the catch in user_anmeld), the stored password is not taken again.
    if (!l.login_manuell) {
        v.login_passwort = pw_wandel_lesen(setting(QStringLiteral("Passwort"))).value_or(QString());
        pass.BPASSWORT->setText(v.login_passwort);
        if (!own)
            l.personalcode = v.login_passwort.isEmpty() ? QString() : user_via_passwort(v.login_passwort);
    }
    show_in_dialogs();
}

void verbindung_aus_form(bool benutzer_suchen)
{
    Client& c = client();
    LoginDaten& l = c.login;
    Verbindung& v = c.verbindung;
    client::FMServer& server = c.fm_server().get();
    l.firma = server.BFIRMA->text();
    l.filiale = server.BFIL->text();
    v.server_adresse = server.BSERVERIP->text();
    v.server_port = server.BPORT->text();
    v.server_namespace = server.BNAMESPACE->text();
    v.wj = server.BWJ->text();
    v.login_passwort = c.fm_pass()->BPASSWORT->text();
    // The lookup and the login go to the server and company just taken, not over a connection
    // still open to the ones before.
    conn_string_bauen();
    // Runs after the connection string is rebuilt, so the check is made against the server just
    // taken.
    verbindung_pruefen();
    // The user is the one whose password was typed; BUSER is not read.
    if (benutzer_suchen)
        l.personalcode = user_via_passwort(v.login_passwort);
}

}  // namespace orbisk::cacheapi
