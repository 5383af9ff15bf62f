/*
 * Drives the login dialog: a name box, a password box, a button that opens the server dialog, and
 * buttons that confirm or end the program. Confirming writes the entries to the settings. Under
 * own consumption that goes through Sichern together with the server dialog's boxes; otherwise it
 * stores the name and the protected password in a section chosen by the program variant. If the
 * main window is already showing and no login is under way, confirming then drops the connection
 * and logs in again. The dialog is only hidden afterwards, so its boxes keep their texts for the
 * next confirmation.
 */
#include "FMPass.h"

#include "FMServer.h"
#include "ProgramVariant.h"
#include "cacheapi.h"
#include "cacheapi_login.h"
#include "cacheapi_settings.h"
#include "cacheapi_text.h"
#include "cacheapi_trace.h"
#include "text/WindowText.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/MousePointer.h"
#include "platform/Settings.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orbisk::client {

using cacheapi::own_consumption;
using cacheapi::verlauf_schreib;

// All widgets are created in the initializer list, so the pointers are set before the layout and
// the connections below use them; own consumption only changes the label texts and the server
// button's object name.
FMPass::FMPass()
    : Window(QStringLiteral("FMPass")),
      BUSER(new controls::TextBox(this)),
      BPASSWORT(new controls::TextBox(this)),
      BUSpeich(new QPushButton(QStringLiteral("Anmelden"), this)),
      BUAusst(new QPushButton(QStringLiteral("Abbruch"), this)),
      cmdServer(new QPushButton(QStringLiteral("Server"), this)),
      user_label(new QLabel(this)),
      password_label(new QLabel(this))
{
    const bool own = own_consumption();
    setWindowTitle(QStringLiteral("ORBISK Benutzeranmeldung"));
    BUSER->setObjectName(QStringLiteral("BUSER"));
    BPASSWORT->setObjectName(QStringLiteral("BPASSWORT"));
    BUSpeich->setObjectName(QStringLiteral("BUSpeich"));
    BUAusst->setObjectName(QStringLiteral("BUAusst"));
    cmdServer->setObjectName(own ? QStringLiteral("BUServer") : QStringLiteral("cmdServer"));

    user_label->setText(own ? QStringLiteral("User(WWS Personalcode):") : QStringLiteral("für Kompatibilität mit Altprog!:"));
    password_label->setText(own ? QStringLiteral("Passwort:") : QStringLiteral("Orbisk Passwort:"));
    user_label->setBuddy(BUSER);
    password_label->setBuddy(BPASSWORT);
    BUSER->setMaxLength(20);
    BPASSWORT->setMaxLength(20);
    BPASSWORT->setEchoMode(QLineEdit::Password);
    BPASSWORT->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    BUSER->setMinimumWidth(180);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(8);
    fields->addWidget(user_label, 0, 0, Qt::AlignRight);
    fields->addWidget(BUSER, 0, 1);
    fields->addWidget(password_label, 1, 0, Qt::AlignRight);
    fields->addWidget(BPASSWORT, 1, 1);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdServer);
    buttons->addStretch(1);
    buttons->addWidget(BUSpeich);
    buttons->addWidget(BUAusst);
    controls::make_default_button(*BUSpeich);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(fields);
    layout->addSpacing(6);
    layout->addWidget(rule);
    layout->addLayout(buttons);
    // Fixed size from the layout's preferred size, widened to at least 400 pixels: a hint of 350
    // by 140 becomes 400 by 140, while one of 420 by 140 stays as it is.
    setFixedSize(sizeHint().expandedTo(QSize(400, 0)));

    connect(BUSpeich, &QPushButton::clicked, this, &FMPass::BUSpeich_Click);
    connect(BUAusst, &QPushButton::clicked, this, &FMPass::BuAusst_Click);
    connect(cmdServer, &QPushButton::clicked, this, &FMPass::cmdServer_Click);
    connect(BUSER, &controls::TextBox::GotFocus, this, &FMPass::BUSER_GotFocus);
    connect(BUSER, &controls::TextBox::LostFocus, this, &FMPass::BUSER_LostFocus);
    connect(BPASSWORT, &controls::TextBox::GotFocus, this, &FMPass::BPASSWORT_GotFocus);
}

// Confirms the login. It first guarantees a non-empty login_name, then stores the boxes, and only
// for a login again rebuilds the connection itself; in every case the dialog is hidden and the
// pointer reset at the end.
void FMPass::BUSpeich_Click()
{
    cacheapi::Client& c = cacheapi::client();
    cacheapi::Verbindung& v = c.verbindung;
    if (v.login_name.isEmpty())
        v.login_name = QStringLiteral("Login");
    verlauf_schreib(QStringLiteral("FMPass.BUSpeich_Click"), QStringLiteral("Start"), {}, 40);
    // The hourglass stays up across the connection rebuild below until the end of the method.
    platform::set_screen_pointer(platform::MousePointer::hourglass);

    const bool own = own_consumption();
    // A login again while the program runs. During a login (the start-up's) the confirmation
    // only hands the boxes to that login, so one confirmation is one login and one message.
    QWidget* main = c.main_window.window ? c.main_window.window() : nullptr;
    // If the main window callback is unset, the window is hidden, or anmeldung_laeuft is non-zero,
    // erneut is false and the boxes are left to the login under way.
    const bool erneut = main && main->isVisible() && c.anmeldung_laeuft == 0;
    if (own) {
        // Own consumption writes everything to section Login and does not hand the boxes to the
        // connection here.
        Sichern();
    } else {
        // The login that follows (the one under way, or the login again below) takes the boxes
        // and looks the password up itself: once per confirmation.
        if (!erneut && c.anmeldung_laeuft == 0)
            cacheapi::verbindung_aus_form();
        // Returns keeps a section per login name (at least Login, thanks to the default set
        // above); the other variants write to Login.
        const QString section = program_variant() == ProgramVariant::Returns ? v.login_name : QStringLiteral("Login");
        platform::settings::save(cacheapi::settings_application, section, QStringLiteral("Name"), BUSER->text());
        // Only the protected form is ever stored; without protection nothing is.
        if (std::optional<QString> stored = cacheapi::pw_wandel_schuetzen(BPASSWORT->text()))
            platform::settings::save(cacheapi::settings_application, section, QStringLiteral("Passwort"), *stored);
        else
            platform::settings::remove_key(cacheapi::settings_application, section, QStringLiteral("Passwort"));
    }

    // The database is released (outside own consumption) before the cache connection is dropped,
    // and only then does the new login start; own consumption also lets pending events run after
    // it.
    if (erneut) {
        if (!own)
            cacheapi::db_release(false);
        cacheapi::cache_disconnect();
        cacheapi::erneut_anmelden();
        if (own)
            platform::do_events();
    }

    // Hidden, not unloaded, so the same dialog and its texts serve the next login.
    hide_window();
    platform::set_screen_pointer(platform::MousePointer::default_shape);
    verlauf_schreib(QStringLiteral("FMPAss.BUSpeich_Click"), QStringLiteral("Ende"), QStringLiteral("40"), 0);
}

// Clears the shown user name and ends the program; the last trace line is written before Ende is
// called.
void FMPass::BuAusst_Click()
{
    verlauf_schreib(QStringLiteral("FMPass.BuAusst_Click"), QStringLiteral("Start"), {}, 40);
    cacheapi::login().user_anzeige.clear();
    verlauf_schreib(QStringLiteral("FMPass.BuAusst_Click"), QStringLiteral("Ende End folgt"), {}, 0);
    cacheapi::Ende();
}

// Opens the server dialog modally over this one, so this dialog waits until that one goes away.
void FMPass::cmdServer_Click()
{
    verlauf_schreib(QStringLiteral("FMPAss.cmdServer_Click"), QStringLiteral("Start/Ende"), {}, 40);
    cacheapi::client().fm_server()->show_modal(this);
}

// Focus goes to the password box. Outside own consumption, with no stored default server, the user
// is told to pick one and the server dialog opens at once; FMServer::Sichern clears
// KeinDefaultEintrag, so the prompt stops once a default is stored.
void FMPass::Form_Activate()
{
    verlauf_schreib(QStringLiteral("FMPass.Form_Activate"), QStringLiteral("Start"), {}, 40);
    BPASSWORT->setFocus();
    if (!own_consumption() && KeinDefaultEintrag) {
        platform::msg_box(QStringLiteral("Es ist kein Standardserver festgelegt!"
                                         "Bitte wählen Sie aus der Liste die Firma in der Sie arbeiten (linke Maustaste Click)"
                                         " und bestätigen Sie mit der rechten Maustaste (Eintrag als Standard) speichern."),
                          platform::MsgButtons::ok, platform::MsgIcon::none, QStringLiteral("Standardserver?"), this);
        verlauf_schreib(QStringLiteral("FMPass.Form_Activate"), QStringLiteral("Kein Standardserver festgelegt"), {}, 50);
        cmdServer_Click();
    }
    verlauf_schreib(QStringLiteral("FMPass.Form_Activate"), QStringLiteral("Ende"), {}, 40);
}

void FMPass::Form_GotFocus()
{
    BPASSWORT->setFocus();
}

// Writes the server dialog's company, branch, server, port and namespace plus the user name,
// always to section Login whatever the variant. The password is stored only when the login is not
// manual and protection succeeds; otherwise the existing key is left untouched, unlike the non-own
// path in BUSpeich_Click, which removes it.
void FMPass::Sichern()
{
    cacheapi::Client& c = cacheapi::client();
    const QString section = QStringLiteral("Login");
    auto save = [&](const QString& key, const QString& value) {
        platform::settings::save(cacheapi::settings_application, section, key, value);
    };
    FMServer& server = c.fm_server().get();
    save(QStringLiteral("Firma"), server.BFIRMA->text());
    save(QStringLiteral("Filiale"), server.BFIL->text());
    save(QStringLiteral("Name"), BUSER->text());
    save(QStringLiteral("Server"), server.BSERVERIP->text());
    save(QStringLiteral("Port"), server.BPORT->text());
    save(QStringLiteral("Namespace"), server.BNAMESPACE->text());
    if (!c.login.login_manuell)
        if (std::optional<QString> stored = cacheapi::pw_wandel_schuetzen(BPASSWORT->text()))
            save(QStringLiteral("Passwort"), *stored);
}

// Own consumption lets any close through without a trace. Otherwise a close by the user calls
// Ende, and closes from code only leave a trace.
void FMPass::Form_QueryUnload(bool& cancel, platform::UnloadMode mode)
{
    if (own_consumption())
        return;
    verlauf_schreib(QStringLiteral("FMPASS.Form_QueryUnload"), QStringLiteral("Start"), {}, 40);
    if (mode == platform::UnloadMode::user_close) {
        verlauf_schreib(QStringLiteral("FMPASS.Form_QueryUnload"), QStringLiteral("Programm Abbruch Ende es folgt End"), {}, 0);
        cacheapi::Ende();
        (void)cancel;
        return;
    }
    verlauf_schreib(QStringLiteral("FMPASS.Form_QueryUnload"), QStringLiteral("Ende"), {}, 40);
}

// Selecting the whole text on entry lets typing replace the old name.
void FMPass::BUSER_GotFocus() { cacheapi::text_markieren(BUSER, true); }

// The name is kept upper-cased: typing 'abc' and leaving the box gives 'ABC'.
void FMPass::BUSER_LostFocus() { BUSER->setText(text::to_upper(BUSER->text())); }

void FMPass::BPASSWORT_GotFocus() { cacheapi::text_markieren(BPASSWORT, true); }

}  // namespace orbisk::client
