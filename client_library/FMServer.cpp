/*
 * Shows the server connection data: a list of server entries read from the class QX.KassaSW, boxes
 * with company, branch, address, port and namespace, a toggle button that unlocks and then saves
 * them, a right-click menu that stores the boxes as the default in the settings, and a timer that
 * drops the cache connection. Clicking a list row fills the boxes and CurrentId; saving writes the
 * boxes back to the entry with that id and then reconnects. Under own consumption the list is
 * hidden and never loaded, and saving goes through the login dialog's Sichern instead of the
 * database. Closing only hides the window, so its state survives between uses.
 */
#include "FMServer.h"

#include "FMPass.h"
#include "ProgramVariant.h"
#include "cacheapi.h"
#include "cacheapi_settings.h"
#include "cacheapi_text.h"
#include "cacheapi_trace.h"

#include "platform/MessageBox.h"
#include "platform/Settings.h"

#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orbisk::client {

using cacheapi::own_consumption;
using cacheapi::verlauf_schreib;

namespace {

// Caption of both questions asked by BUEdit_Click.
const QString anmeldung_title = QStringLiteral("Anmeldung an Caché");

}  // namespace

// The menu gets its single action in the initializer list, so mRechts exists when it is connected
// below.
FMServer::FMServer()
    : Window(QStringLiteral("FMServer")),
      ctList(new controls::ctList(this)),
      BFIRMA(new controls::TextBox(this)),
      BFIL(new controls::TextBox(this)),
      BSERVERIP(new controls::TextBox(this)),
      BPORT(new controls::TextBox(this)),
      BNAMESPACE(new controls::TextBox(this)),
      BWJ(new controls::TextBox(this)),
      BUEdit(new controls::ctPush(QStringLiteral("Ändern"), this)),
      BUZurück(new QPushButton(QStringLiteral("Zurück"), this)),
      HRechts(new QMenu(this)),
      mRechts(HRechts->addAction(QStringLiteral("Eintrag als Standard"))),
      Lock(new platform::Timer(this, 60000))
{
    const bool own = own_consumption();
    setWindowTitle(QStringLiteral("ORBISK Server"));
    ctList->setObjectName(QStringLiteral("ctList"));
    ctList->set_title(QStringLiteral("Mögliche Server"));
    ctList->add_column(QStringLiteral("Name"), 220);
    ctList->setMinimumWidth(230);
    BUEdit->setObjectName(QStringLiteral("BUEdit"));
    BUEdit->set_toggle(true);
    BUZurück->setObjectName(QStringLiteral("BUZurück"));

    // One table drives the object name, label and starting text of each box, so a box added to it
    // is labelled and laid out by the loop below.
    struct Box {
        controls::TextBox* box;
        const char* name;
        const char* label;
        QString text;
    };
    // BWJ is shown but never editable; the other boxes start locked and are unlocked through
    // BUEdit_Click.
    const Box boxes[] = {
        {BFIRMA, "BFIRMA", "Firma:", QStringLiteral("1")},
        {BFIL, "BFIL", "Filiale:", QStringLiteral("0")},
        {BSERVERIP, "BSERVERIP", "ServerIP:", cacheapi::default_server_address()},
        {BPORT, "BPORT", "Port:", QStringLiteral("1973")},
        {BNAMESPACE, "BNAMESPACE", "Namespace:", QStringLiteral("ORBISK")},
        {BWJ, "BWJ", "WJ:", QStringLiteral("0")},
    };
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(6);
    int row = 0;
    for (const Box& b : boxes) {
        b.box->setObjectName(QString::fromLatin1(b.name));
        b.box->setText(b.text);
        auto* label = new QLabel(QString::fromUtf8(b.label), this);
        label->setBuddy(b.box);
        fields->addWidget(label, row, 0, Qt::AlignRight);
        fields->addWidget(b.box, row, 1);
        ++row;
    }
    // An empty stretching row after the last box keeps the boxes packed at the top.
    fields->setRowStretch(row, 1);
    // Company and branch go bare into the server's set-up line: digits only.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    // One validator serves all three boxes; [0-9]* also accepts an empty box, so '12' passes and
    // '1a' is refused.
    BFIRMA->setValidator(digits);
    BFIL->setValidator(digits);
    BPORT->setValidator(digits);
    // BWJ stays outside set_boxes_editable, and its palette is copied from BFIRMA after that call,
    // so it gets the same locked look as the other boxes.
    BWJ->setReadOnly(true);
    set_boxes_editable(false);
    BWJ->setEnabled(false);
    BWJ->setPalette(BFIRMA->palette());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BUEdit);
    buttons->addWidget(BUZurück);

    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(14);
    layout->addWidget(ctList, 1);
    layout->addLayout(right);
    // Own consumption hides the list and starts narrower: at least 300 instead of 560 pixels wide,
    // and 270 high in both cases.
    if (own)
        ctList->hide();
    resize(sizeHint().expandedTo(QSize(own ? 300 : 560, 270)));

    connect(ctList, &controls::ctList::Click, this, &FMServer::ctList_Click);
    connect(ctList, &controls::ctList::MouseDown, this, &FMServer::ctList_MouseDown);
    connect(mRechts, &QAction::triggered, this, &FMServer::mRechts_Click);
    connect(BUEdit, &controls::ctPush::Click, this, &FMServer::BUEdit_Click);
    connect(BUZurück, &QPushButton::clicked, this, &FMServer::BUZurück_Click);
    connect(Lock, &platform::Timer::fired, this, &FMServer::Lock_Timer);
}

// Locks or unlocks the five connection boxes; BWJ is left out. Outside own consumption the colours
// change too, while own consumption only toggles enabled.
void FMServer::set_boxes_editable(bool on)
{
    for (controls::TextBox* box : {BPORT, BSERVERIP, BFIRMA, BFIL, BNAMESPACE}) {
        box->setEnabled(on);
        if (!own_consumption()) {
            // Not editable: the button-face colour; editable: the window colour.
            QPalette p = box->palette();
            p.setColor(QPalette::Base, on ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
            // The data stay readable while they cannot be edited.
            p.setColor(QPalette::Disabled, QPalette::Text, palette().color(QPalette::Active, QPalette::WindowText));
            box->setPalette(p);
        }
    }
}

// Each load starts with no chosen entry (CurrentId 255) and an empty list; own consumption skips
// all of this.
void FMServer::Form_Load()
{
    if (own_consumption())
        return;
    verlauf_schreib(QStringLiteral("FMServer.Form_Load"), QStringLiteral("Start"), {}, 0);
    CurrentId = 255;
    ctList->clear();
    // Loaded by the connection itself (its idle timer, a failing connect): the list is read
    // only over a connection that is up, never by starting attempts from here.
    if (cacheapi::is_connected() && !cacheapi::connect_series_running())
        server_liste_laden();
    else
        verlauf_schreib(QStringLiteral("FMServer.Form_Load"), QStringLiteral("Ende"), {}, 0);
}

// Catches up the list load that Form_Load skipped while no connection was up. list_loaded_ makes
// this happen once, whether that load succeeded or failed.
void FMServer::Form_Activate()
{
    // Only over a connection that is up: a series of attempts started from here could end the
    // program while the user is correcting the address.
    if (!own_consumption() && !list_loaded_ && !cacheapi::connect_series_running() && cacheapi::is_connected()) {
        verlauf_schreib(QStringLiteral("FMServer.Form_Load"), QStringLiteral("Start"), {}, 0);
        server_liste_laden();
    }
}

void FMServer::Form_QueryUnload(bool& cancel, platform::UnloadMode mode)
{
    // The window carries the idle timer: its close box only hides it, as "Zurück" does.
    if (mode == platform::UnloadMode::user_close) {
        cancel = true;
        hide_window();
    }
}

// Fills the list from the ConnStrg query of QX.KassaSW, called with 0 and an empty string. Each
// row shows its first two columns joined by ';', e.g. '3' and 'Zentrale' become '3;Zentrale', and
// ctList_Click passes piece 1 of that text to OpenId.
void FMServer::server_liste_laden()
{
    db::ResultSet rs;
    try {
        cacheapi::db_open();
        // Cleared again inside the try, so a reload never appends to older rows.
        ctList->clear();
        rs = cacheapi::cache_factory().ResultSet(QStringLiteral("QX.KassaSW"), QStringLiteral("ConnStrg"));
        rs.execute({db::Value(0), db::Value(QString())});
        while (rs.Next())
            ctList->add_row(rs.GetData(1).to_string() + QLatin1Char(';') + rs.GetData(2).to_string());
        // The result set is closed before the database is released; on error the handler closes it
        // too.
        cacheapi::obj_close(rs);
        cacheapi::db_release(false);
        list_loaded_ = true;
        verlauf_schreib(QStringLiteral("FMServer.Form_Load"), QStringLiteral("Ende"), {}, 0);
    } catch (const std::exception& e) {
        cacheapi::obj_close(rs);
        // Not again on every activation: the user sees the box once per load.
        list_loaded_ = true;
        cacheapi::CacheFehlermeldung(e, QStringLiteral("FMServer.Form_Load"));
        verlauf_schreib(QStringLiteral("FMServer.Form_Load"), QStringLiteral("Ende mit Fehler"), {}, 0);
    }
}

// Loads the first selected row's entry into the boxes. With rows 0 to 3 and row 2 selected,
// selected becomes 2 and the loop stops; with none selected only the traces are written and the
// boxes stay as they are.
void FMServer::ctList_Click()
{
    verlauf_schreib(QStringLiteral("FMServer.ctList_Click"), QStringLiteral("Start"), {}, 0);
    int selected = -1;
    for (int row = 0; row < ctList->row_count() && selected < 0; ++row)
        if (ctList->is_row_selected(row))
            selected = row;
    if (selected >= 0) {
        cacheapi::ObjectGuard offen;
        try {
            cacheapi::db_open();
            const QString id = cacheapi::str_piece(ctList->row_text(selected), QStringLiteral(";"), 1);
            offen = cacheapi::cache_factory().OpenId(QStringLiteral("QX.KassaSW"), id);
            const db::ServerObject& entry = *offen;
            BFIRMA->setText(entry.get(QStringLiteral("Firma")).to_string());
            BFIL->setText(entry.get(QStringLiteral("FIL")).to_string());
            BSERVERIP->setText(entry.get(QStringLiteral("ip")).to_string());
            BPORT->setText(entry.get(QStringLiteral("PORT")).to_string());
            BNAMESPACE->setText(entry.get(QStringLiteral("NAMESPACE")).to_string());
            bool ok = false;
            const int entry_id = entry.sys_ID().toInt(&ok);
            // CurrentId only takes ids from 0 to 254: sys_ID '17' gives 17, while '300' or a
            // non-number gives 255, the value Form_Load starts with.
            CurrentId = ok && entry_id >= 0 && entry_id < 255 ? entry_id : 255;
            offen.close_quietly();
            cacheapi::db_release(false);
        } catch (const std::exception& e) {
            offen.close_quietly();
            cacheapi::CacheFehlermeldung(e, QStringLiteral("FMServer.ctList_Click Lade Verbindungsdaten"));
            verlauf_schreib(QStringLiteral("FMServer.ctList_Click"), QStringLiteral("Ende mit Fehler"), {}, 0);
            return;
        }
    }
    verlauf_schreib(QStringLiteral("FMServer.ctList_Click"), QStringLiteral("Ende"), {}, 0);
}

// Only the right button opens the menu, at the mouse position.
void FMServer::ctList_MouseDown(int button)
{
    verlauf_schreib(QStringLiteral("FMServer.ctList_MouseDown"), QStringLiteral("Start"), {}, 0);
    if (button == controls::ctList::RightButton)
        HRechts->popup(QCursor::pos());
    verlauf_schreib(QStringLiteral("FMServer.ctList_MouseDown"), QStringLiteral("Ende"), {}, 0);
}

void FMServer::mRechts_Click()
{
    verlauf_schreib(QStringLiteral("FMServer.mRechts_Click"), QStringLiteral("Start"), QStringLiteral("0"), 0);
    Sichern();
    verlauf_schreib(QStringLiteral("FMServer.mRechts_Click"), QStringLiteral("Ende"), {}, 0);
}

// Stores the boxes and CurrentId as the default connection, e.g. ServerObjekt '17' after choosing
// that entry, or '255' if none was chosen since the load. The section follows the login dialog's
// rule: a section per login name for Returns, Login otherwise. Clearing KeinDefaultEintrag stops
// the login dialog's prompt.
void FMServer::Sichern()
{
    cacheapi::Client& c = cacheapi::client();
    // Guarantees a non-empty section name for the Returns variant.
    if (c.verbindung.login_name.isEmpty())
        c.verbindung.login_name = QStringLiteral("Login");
    verlauf_schreib(QStringLiteral("FMServer.Sichern"), QStringLiteral("Start"), {}, 0);
    c.fm_pass()->KeinDefaultEintrag = false;
    const QString section =
        program_variant() == ProgramVariant::Returns ? c.verbindung.login_name : QStringLiteral("Login");
    auto save = [&](const QString& key, const QString& value) {
        platform::settings::save(cacheapi::settings_application, section, key, value);
    };
    save(QStringLiteral("ServerObjekt"), QString::number(CurrentId));
    save(QStringLiteral("Firma"), BFIRMA->text());
    save(QStringLiteral("Filiale"), BFIL->text());
    save(QStringLiteral("Server"), BSERVERIP->text());
    save(QStringLiteral("Port"), BPORT->text());
    save(QStringLiteral("Namespace"), BNAMESPACE->text());
    verlauf_schreib(QStringLiteral("FMServer.Sichern"), QStringLiteral("Ende"), {}, 0);
}

// Two-step toggle: pressing asks to unlock the boxes, and refusing undoes the press; releasing
// locks them and asks to save. Saving first drops the database and cache connection. Own
// consumption then stores through the login dialog and rebuilds the connection from the settings;
// otherwise entry CurrentId is written on the stored default server before the boxes become the
// next connection.
void FMServer::BUEdit_Click()
{
    const bool own = own_consumption();
    verlauf_schreib(QStringLiteral("FMServer.BUEdit_Click"), QStringLiteral("Start"), {}, 0);
    if (BUEdit->is_pressed()) {
        if (platform::msg_box(QStringLiteral("Änderungen erlauben?"), platform::MsgButtons::yes_no,
                              platform::MsgIcon::none, anmeldung_title, this)
            == platform::MsgAnswer::yes)
            set_boxes_editable(true);
        else
            BUEdit->set_pressed(false);
        verlauf_schreib(QStringLiteral("FMServer.BUEdit_Click"), QStringLiteral("Ende"), {}, 0);
        return;
    }

    set_boxes_editable(false);
    const QString question = own ? QStringLiteral("Änderungen sichern?")
                                 : QStringLiteral("Änderungen sichern?\nDer Eintrag wird am Standardserver gespeichert");
    // Declining leaves the edited texts in the now locked boxes without writing them anywhere.
    if (platform::msg_box(question, platform::MsgButtons::yes_no, platform::MsgIcon::none, anmeldung_title, this)
        != platform::MsgAnswer::yes) {
        verlauf_schreib(QStringLiteral("FMServer.BUEdit_Click"), QStringLiteral("Ende"), {}, 0);
        return;
    }

    cacheapi::db_release(false);
    cacheapi::cache_disconnect();
    if (own) {
        cacheapi::client().fm_pass()->Sichern();
        cacheapi::verbindung_aus_setting(false);
        return;
    }

    // The entry is stored on the default server (the stored connection), then the next
    // connection takes the boxes.
    cacheapi::verbindung_aus_setting(true);
    cacheapi::ObjectGuard offen;
    try {
        cacheapi::db_open();
        // CurrentId is the entry last loaded by ctList_Click, or 255 if none has been loaded since
        // Form_Load.
        offen = cacheapi::cache_factory().OpenId(QStringLiteral("QX.KassaSW"), QString::number(CurrentId));
        db::ServerObject& entry = *offen;
        entry.set(QStringLiteral("Firma"), BFIRMA->text());
        entry.set(QStringLiteral("FIL"), BFIL->text());
        entry.set(QStringLiteral("ip"), BSERVERIP->text());
        entry.set(QStringLiteral("PORT"), BPORT->text());
        entry.set(QStringLiteral("NAMESPACE"), BNAMESPACE->text());
        // Type is set to 0 on every save.
        entry.set(QStringLiteral("Type"), 0);
        entry.sys_Save();
        offen.close_quietly();
    } catch (const std::exception& e) {
        offen.close_quietly();
        // The error box ends this server use; one release, not two.
        cacheapi::CacheFehlermeldung(e, QStringLiteral("FMServer.BUEdit_Click Sichern Verbindungsdaten"));
        verlauf_schreib(QStringLiteral("FMServer.BUEdit_Click"), QStringLiteral("Ende mit Fehler"), {}, 0);
        return;
    }
    // Released and disconnected again, this time from the default server used for the write.
    cacheapi::db_release(false);
    cacheapi::cache_disconnect();
    // The user stays the one logged in: a password lookup now would already connect to the
    // address just typed, and an unreachable one would end the program.
    cacheapi::verbindung_aus_form(false);
    verlauf_schreib(QStringLiteral("FMServer.BUEdit_Click"), QStringLiteral("Ende"), {}, 0);
}

// Only hides, the same as the close box, so the boxes keep their contents.
void FMServer::BUZurück_Click()
{
    hide_window();
}

// Each firing of Lock drops the cache connection and writes one trace line.
void FMServer::Lock_Timer()
{
    verlauf_schreib(QStringLiteral("FMServer.Lock_Timer"), QStringLiteral("Start/Ende"), {}, 0);
    cacheapi::cache_disconnect();
}

}  // namespace orbisk::client
