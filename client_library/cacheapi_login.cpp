/*
 * Logs a user in against the server's personnel records and fills the client's login data from
 * them. user_anmeld clears the display name and token, takes a login profile from the command
 * line, gathers the connection data through verbindung_hol, and asks QX.ParPersEdv's Anmelden for
 * a token. On success it stores the token and reads the person, department and base records
 * through login_daten_lesen. The step text, passed by reference, names the stage reached so that
 * an exception's error box shows where it happened. erneut_anmelden wraps user_anmeld with a copy
 * of login, connection and token that it puts back when the login fails.
 */
#include "cacheapi_login.h"

#include "FMPass.h"
#include "FMServer.h"
#include "ProgramVariant.h"
#include "cacheapi.h"
#include "cacheapi_settings.h"
#include "cacheapi_text.h"

#include "platform/MessageBox.h"

#include <QWidget>

namespace orbisk::cacheapi {

using client::ProgramVariant;
using client::program_variant;

namespace {

// "login=<profile>" chooses the settings section (returns program, not the older build).
void login_profil_nehmen(Verbindung& v)
{
    // Other variants leave cmdline as it is, so that start_felder can later read it as start
    // fields.
    if (program_variant() != ProgramVariant::Returns)
        return;
    const QStringList parts = v.cmdline.split(QLatin1Char('='));
    // "login=Lager" splits into "login" and "Lager": the profile becomes "Lager" and cmdline is
    // cleared so that it is not parsed as start fields. A text without "=" gives a single part and
    // is kept.
    if (parts.size() >= 2 && parts[0] == QLatin1String("login")) {
        v.login_name = parts[1];
        v.cmdline.clear();
    }
}

QString display(db::ServerObject& object, const QString& method, const QString& property)
{
    // The server method receives the raw property value and answers the text to show; this is used
    // for the name, the department text and the e-mail.
    return object.call(method, {object.get(property)}).to_string();
}

// Reads the login data of a bound session. The step names are the error box's contexts.
void login_daten_lesen(db::Factory& f, LoginDaten& l, const QString& id, QString& step)
{
    const bool own = own_consumption();
    ObjectGuard person_offen(f.OpenId(QStringLiteral("QX.ParPersEdv"), id));
    db::ServerObject& person = *person_offen;
    const QString name = display(person, QStringLiteral("PNAMELogicalToODBC"), QStringLiteral("PNAME"));
    // Personal code "123" and name "A" give "123|A".
    l.user_anzeige = l.personalcode + QLatin1Char('|') + name;
    // Slots of user_daten: 0 name, 1 PNR, 2 department text, 3 department number, 4 HAbtNr, 5 DW,
    // 6 fax, 7 e-mail.
    l.user_daten[0] = name;
    l.user_daten[1] = person.get(QStringLiteral("PNR")).to_string();
    l.user_daten[5] = person.get(QStringLiteral("DW")).to_string();
    l.bergrp = person.get(QStringLiteral("BERGRP")).to_string();

    step = QStringLiteral("Abteilungsermittlung");
    // The department key has the same shape as the person id: company, "||", number.
    ObjectGuard abteilung(f.OpenId(QStringLiteral("QX.ParPersAbt"),
                                   l.firma + QStringLiteral("||") + person.get(QStringLiteral("ABTNR")).to_string()));
    l.user_daten[2] = display(*abteilung, QStringLiteral("ABTBEZlogicaltoodbc"), QStringLiteral("abtbez"));
    l.user_daten[3] = abteilung->get(QStringLiteral("ABTNR")).to_string();
    l.user_daten[4] = abteilung->get(QStringLiteral("HAbtNr")).to_string();
    abteilung.close_quietly();

    step = QStringLiteral("PersBasis Nummern");
    ObjectGuard basis(f.OpenId(QStringLiteral("QX.PersBasis"), l.firma + QStringLiteral("||") + l.user_daten[1]));
    l.user_daten[6] = basis->get(QStringLiteral("fax")).to_string();
    l.user_daten[7] = display(*basis, QStringLiteral("EMailLogicalToODBC"),
                              own ? QStringLiteral("EMAIL") : QStringLiteral("email"));
    basis.close_quietly();
    person_offen.close_quietly();

    step = QStringLiteral("Firma Filiale Personal Setzen");
    db::ServerObject windows = f.ClassObject(QStringLiteral("QX.Windows"));
    // Xecute is passed setup_line of the fully filled login data, so this step comes last.
    windows.call(QStringLiteral("Xecute"), {db::Value(setup_line(l))});
    obj_close(windows);
}

}  // namespace

bool user_anmeld()
{
    Client& c = client();
    LoginDaten& l = c.login;
    Verbindung& v = c.verbindung;
    const bool own = own_consumption();

    // Cleared so that a failed login leaves no old user in the caption that
    // hauptfenster_titel_setzen builds.
    l.user_anzeige.clear();
    // A login replaces the binding; until it succeeds the session carries none.
    c.token.clear();
    // The start fields serve the start-up's logins only, which put the command line into
    // cmdline; a login again takes what the dialogs hold.
    login_profil_nehmen(v);

    ++c.anmeldung_laeuft;
    struct Done {
        Client& c;
        ~Done() { --c.anmeldung_laeuft; }
    } done{c};

    // The login dialog may be shown modally in here; if the program ends meanwhile, there is no
    // login.
    verbindung_hol();
    if (c.ending)
        return false;

    // This step applies while the person record is opened, which throws for an unknown code.
    QString step = QStringLiteral("Anmeldung mit nicht existierendem Personalcode");
    bool result = false;
    try {
        db_open();
        db::Factory& f = cache_factory();
        // Outside own consumption the code is upper-cased and converted to server characters. For
        // example, "ä" becomes "Ä" and then "[".
        const QString code = own ? l.personalcode : zeichen_wandel(l.personalcode, QStringLiteral("GUIORBISK"), true);
        const QString id = l.firma + QStringLiteral("||") + code;
        ObjectGuard person(f.OpenId(QStringLiteral("QX.ParPersEdv"), id));
        // The server checks the password and the active flag, and binds the session.
        db::ServerObject persons = f.ClassObject(QStringLiteral("QX.ParPersEdv"));
        const QString token =
            persons.call(QStringLiteral("Anmelden"), {db::Value(id), db::Value(v.login_passwort)}).to_string();
        // Opened before the binding, the record holds no values: read it again.
        person.close_quietly();
        // An empty token means the server rejected the user. No exception is thrown, so
        // login_manuell stays as it was; the password box is selected and keeps its focus.
        if (token.isEmpty()) {
            platform::msg_box(QStringLiteral("Passwort Falsch oder Benutzer nicht Aktiv."), platform::MsgButtons::ok,
                              platform::MsgIcon::information, QStringLiteral("Anmeldung an Caché."));
            l.login_fehler = true;
            if (client::FMPass* pass = c.fm_pass().if_loaded())
                text_markieren(pass->BPASSWORT, true);
        } else {
            // Stored before the records are read again under the bound session.
            c.token = token;
            login_daten_lesen(f, l, id, step);
            l.login_fehler = false;
            result = true;
        }
    } catch (const std::exception& e) {
        // With login_manuell and login_fehler set, the next verbindung_hol shows the login dialog.
        l.login_manuell = true;
        l.login_fehler = true;
        // Own consumption shows the step alone; other variants prefix it with the function name.
        CacheFehlermeldung(e, own ? step : QStringLiteral("cacheapi.user_anmeld ") + step);
        return false;
    }

    // Reached both after success and after a wrong password, so both dialogs are hidden in either
    // case.
    db_release(false);
    if (client::FMPass* pass = c.fm_pass().if_loaded())
        pass->hide_window();
    if (client::FMServer* server = c.fm_server().if_loaded())
        server->hide_window();
    return result;
}

bool erneut_anmelden()
{
    Client& c = client();
    // Copies rather than references, so that the earlier state can be put back after a failure.
    const LoginDaten login_vorher = c.login;
    const Verbindung verbindung_vorher = c.verbindung;
    const QString token_vorher = c.token;
    // Cleared so that the start fields are not read again. Together with anmeldung_aus_dialog,
    // verbindung_hol takes the dialogs outside own consumption.
    c.verbindung.cmdline.clear();
    c.anmeldung_aus_dialog = true;
    const bool ok = user_anmeld();
    c.anmeldung_aus_dialog = false;
    // When the program is ending, nothing is restored.
    if (!ok && !c.ending) {
        c.login = login_vorher;
        c.verbindung = verbindung_vorher;
        c.token = token_vorher;
        // The session of the failed login is not bound: the next use connects and rebinds.
        cache_disconnect();
    }
    // Also runs after a failure, and then shows the restored user.
    hauptfenster_titel_setzen();
    return ok;
}

void hauptfenster_titel_setzen()
{
    Client& c = client();
    // window is a callable that may be empty; an empty one counts as no main window.
    QWidget* main = c.main_window.window ? c.main_window.window() : nullptr;
    if (main && main->isVisible())
        main->setWindowTitle(caption_nach_anmeldung(main->windowTitle(), c.login.user_anzeige));
}

QString user_via_passwort(const QString& passwort)
{
    QString result;
    try {
        // A failed connect gives "" without an error box.
        db_open();
    } catch (const db::Error&) {
        return result;
    }
    db::ResultSet rs;
    try {
        rs = cache_factory().ResultSet(QStringLiteral("QX.ParPersEdv"), QStringLiteral("UserViaPasswort"));
        rs.execute({db::Value(passwort), db::Value(login().firma), db::Value(QString())});
        rs.Next();
        // The stored code is converted back to window text and upper-cased.
        result = zeichen_wandel(rs.GetData(1).to_string(), QStringLiteral("ORBISK"), false);
    } catch (const std::exception&) {
        // no user found: the login then fails on the empty code
        result.clear();
    }
    // Reached both after a found user and after an error, so the result set is closed and the
    // server use released in both cases.
    obj_close(rs);
    db_release(false);
    return result;
}

QString caption_nach_anmeldung(const QString& caption, const QString& user_anzeige)
{
    // "Prog: A [x]" gives "Prog: A " before the "[". Its last ":" is at index 4, so the head is
    // "Prog:" and the result is "Prog: 123|B". A caption without ":" gives " 123|B".
    QString head = caption.section(QLatin1Char('['), 0, 0);
    const int colon = head.lastIndexOf(QLatin1Char(':'));
    head = colon < 0 ? QString() : head.left(colon + 1);
    return head + QLatin1Char(' ') + user_anzeige;
}

}  // namespace orbisk::cacheapi
