// The server dialog: the server list, loading an entry, editing and saving it, the default entry.
#include "CacheapiFixture.h"

#include "FMPass.h"
#include "FMServer.h"
#include "platform/Picture.h"
#include "ProgramVariant.h"

#include "platform/Settings.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

using namespace orbisk;
using namespace orbisk::cacheapi;
using namespace orbisk::platform::testing;
using cacheapi::testing::CacheapiTest;

namespace {

// Registers the yes/no box the dialog is expected to raise, under the login title, together with
// the answer the test gives to it.
void expect_question(const QString& text, MsgAnswer answer)
{
    ExpectedBox box;
    box.text = text;
    box.answer = answer;
    box.title = QStringLiteral("Anmeldung an Caché");
    box.buttons = MsgButtons::yes_no;
    expect_box(box);
}

// Asked when editing ends after a change in the list variant; the own-consumption variant asks
// only the first line.
const QString save_question = QStringLiteral("Änderungen sichern?\nDer Eintrag wird am Standardserver gespeichert");

}  // namespace

class FMServerTest : public CacheapiTest {
protected:
    // Each test starts from the fixture's client, pointed at this server, before the stored port
    // is changed.
    void SetUp() override
    {
        CacheapiTest::SetUp();
        // The stored default connection is this test's server.
        platform::settings::save(settings_application, QStringLiteral("Login"), QStringLiteral("Port"),
                                 QString::number(server.port()));
    }

    // Loaded over an open connection, as the idle timer's first reference does.
    client::FMServer& loaded_dialog()
    {
        // After the release the connection stays open until the idle close, so the dialog
        // referenced next finds it and reads its server list at once.
        db_open();
        db_release(false);
        return client->fm_server().get();
    }

    void begin_editing(client::FMServer& w)
    {
        // Clicking the edit button first asks whether changes are allowed; answered yes, the
        // button stays pressed and the fields unlock.
        expect_question(QStringLiteral("Änderungen erlauben?"), MsgAnswer::yes);
        w.BUEdit->click();
        ASSERT_TRUE(w.BUEdit->is_pressed());
        ASSERT_TRUE(w.BSERVERIP->isEnabled());
    }

    // The raw ^KASSA node of the entry as the server holds it, read through the administrator
    // session.
    std::string stored_entry(int id) { return server.xecute("S P0=^KASSA(" + std::to_string(id) + ")"); }
};

TEST_F(FMServerTest, ListAndClickLoadTheEntry)
{
    client::FMServer& w = loaded_dialog();
    ASSERT_EQ(w.ctList->row_count(), 3);
    EXPECT_EQ(w.ctList->row_text(0), QStringLiteral("0;Tavelund Zentrale"));
    // Before any row is clicked CurrentId holds 255, which is also what the default-entry test
    // stores in that state.
    EXPECT_EQ(w.CurrentId, 255);
    // The fields stay disabled until editing is allowed.
    EXPECT_FALSE(w.BFIRMA->isEnabled());

    // The current and the selected row are both set before the click handler loads that entry into
    // the boxes.
    w.ctList->set_current_row(2);
    w.ctList->select_row(2);
    w.ctList_Click();
    EXPECT_EQ(w.BFIRMA->text(), QStringLiteral("1"));
    EXPECT_EQ(w.BFIL->text(), QStringLiteral("1"));
    EXPECT_EQ(w.BPORT->text(), QStringLiteral("1974"));
    EXPECT_EQ(w.BNAMESPACE->text(), QStringLiteral("TEST"));
    EXPECT_EQ(w.CurrentId, 2);
    // Loading an entry leaves the use count at 0 and the idle timer still armed.
    EXPECT_EQ(client->db_anz, 0);
    EXPECT_TRUE(w.Lock->enabled());
}

TEST_F(FMServerTest, EditingAskedAndRefused)
{
    client::FMServer& w = loaded_dialog();
    expect_question(QStringLiteral("Änderungen erlauben?"), MsgAnswer::no);
    w.BUEdit->click();
    // When the question is refused, the button springs back and the fields stay locked.
    EXPECT_FALSE(w.BUEdit->is_pressed());
    EXPECT_FALSE(w.BSERVERIP->isEnabled());

    begin_editing(w);
    w.BSERVERIP->setText(QStringLiteral("10.1.2.3"));
    // Declining the save ends editing without restoring what was typed.
    expect_question(save_question, MsgAnswer::no);
    w.BUEdit->click();
    EXPECT_FALSE(w.BSERVERIP->isEnabled());
    EXPECT_EQ(w.BSERVERIP->text(), QStringLiteral("10.1.2.3")) << "the typed data stay";
}

TEST_F(FMServerTest, SavingBeforeALoginIsRefusedWithOneRelease)
{
    // Before any login the save fails: an error box names the step, the stored entry keeps ORBISK,
    // and the use count is back at 0.
    client::FMServer& w = loaded_dialog();
    w.ctList->select_row(0);
    w.ctList_Click();
    begin_editing(w);
    w.BNAMESPACE->setText(QStringLiteral("NEU"));
    expect_question(save_question, MsgAnswer::yes);
    ExpectedBox box;
    box.text = QStringLiteral("Vorgang: FMServer.BUEdit_Click Sichern Verbindungsdaten.");
    box.text_contains = true;
    // text_contains means the box only has to contain this text.
    expect_box(box);
    w.BUEdit->click();
    // A count of 0 shows the failed save released the one use it opened, no more and no fewer.
    EXPECT_EQ(client->db_anz, 0);
    EXPECT_NE(stored_entry(0).find("ORBISK"), std::string::npos);
}

TEST_F(FMServerTest, ExpertSavesTheEntryOnTheDefaultServer)
{
    // ADM logs in without a dialog, through the start fields.
    client->verbindung.cmdline = start_fields(QStringLiteral("ADM"), QStringLiteral("Tavelund-Adm1"));
    ASSERT_TRUE(user_anmeld());
    // Loaded by the login before it connected, the dialog reads its list when it is shown.
    client::FMServer& w = client->fm_server().get();
    // The dialog was loaded before the connection existed, so its list is still empty here.
    EXPECT_EQ(w.ctList->row_count(), 0);
    // Showing the dialog reads the list, now over the login's connection.
    w.show_modeless(nullptr);
    ASSERT_EQ(w.ctList->row_count(), 3);
    w.ctList->select_row(2);
    w.ctList_Click();
    begin_editing(w);
    w.BSERVERIP->setText(QStringLiteral("10.1.2.3"));
    expect_question(save_question, MsgAnswer::yes);
    w.BUEdit->click();
    // The new address reached the server's ^KASSA(2) node.
    EXPECT_NE(stored_entry(2).find("10.1.2.3"), std::string::npos) << stored_entry(2);
    EXPECT_EQ(client->db_anz, 0);
    // Saving also copies the boxes into the connection data used by the next connect.
    EXPECT_EQ(client->verbindung.server_adresse, QStringLiteral("10.1.2.3")) << "the next connection takes the boxes";
}

TEST_F(FMServerTest, DefaultEntryIsStored)
{
    client::FMServer& w = loaded_dialog();
    // The flag is set beforehand so the test can see the default save clear it.
    client->fm_pass()->KeinDefaultEintrag = true;
    // With no row clicked, the stored default is CurrentId 255.
    w.mRechts_Click();
    EXPECT_EQ(platform::settings::get(settings_application, QStringLiteral("Login"), QStringLiteral("ServerObjekt")),
              QStringLiteral("255"));
    EXPECT_FALSE(client->fm_pass()->KeinDefaultEintrag);

    w.ctList->select_row(1);
    w.ctList_Click();
    w.mRechts_Click();
    EXPECT_EQ(platform::settings::get(settings_application, QStringLiteral("Login"), QStringLiteral("ServerObjekt")),
              QStringLiteral("1"));
    // The entry of row 1 has company 2, which is stored along with its id.
    EXPECT_EQ(platform::settings::get(settings_application, QStringLiteral("Login"), QStringLiteral("Firma")),
              QStringLiteral("2"));
}

// Renders both dialogs into ORBISK_PNG_DIR when it is set (for looking at them).
TEST_F(FMServerTest, RenderDialogs)
{
    // Without the variable the test skips, so normal runs write no files.
    const QString dir = qEnvironmentVariable("ORBISK_PNG_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "ORBISK_PNG_DIR not set";
    client::FMServer& server_dialog = loaded_dialog();
    server_dialog.ctList->select_row(0);
    server_dialog.ctList_Click();
    client::FMPass& pass = client->fm_pass().get();
    pass.BUSER->setText(QStringLiteral("ADM"));
    pass.BPASSWORT->setText(QStringLiteral("geheim"));
    // Each window is shown, sized to its contents, saved under its object name and hidden again.
    for (platform::Window* w : {static_cast<platform::Window*>(&pass), static_cast<platform::Window*>(&server_dialog)}) {
        w->show_modeless(nullptr);
        w->adjustSize();
        const QString file = QDir(dir).filePath(w->objectName() + QStringLiteral(".png"));
        EXPECT_TRUE(platform::save_picture(*w, file)) << file.toStdString();
        w->hide_window();
    }
}

TEST_F(FMServerTest, CloseBoxHidesAndTheIdleTimerKeepsRunning)
{
    client::FMServer& w = loaded_dialog();
    w.show_modeless(nullptr);
    // A user close only hides the dialog; it stays loaded.
    user_close(w);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.is_loaded());
    // Sixty seconds after the release in loaded_dialog the idle close drops the connection, hidden
    // dialog or not.
    advance_ms(60000);
    EXPECT_FALSE(connected()) << "the idle close still comes";
}

TEST_F(FMServerTest, OwnConsumptionStoresTheBoxesInTheSettings)
{
    // The variant holds for this test's scope; in it the dialog has no server list and keeps its
    // boxes in the local settings.
    client::ScopedProgramVariant variant(client::ProgramVariant::OwnConsumption);
    client::FMServer& w = client->fm_server().get();
    // isVisibleTo judges the list relative to the dialog, which is not shown.
    EXPECT_FALSE(w.ctList->isVisibleTo(&w)) << "no server list";
    EXPECT_EQ(client->fm_pass()->cmdServer->objectName(), QStringLiteral("BUServer"));
    EXPECT_EQ(client->fm_pass()->password_label->text(), QStringLiteral("Passwort:"));
    begin_editing(w);
    w.BFIL->setText(QStringLiteral("2"));
    w.BPORT->setText(QString::number(server.port()));
    // In this variant the save question has no line about the default server.
    expect_question(QStringLiteral("Änderungen sichern?"), MsgAnswer::yes);
    w.BUEdit->click();
    EXPECT_EQ(platform::settings::get(settings_application, QStringLiteral("Login"), QStringLiteral("Filiale")),
              QStringLiteral("2"));
    EXPECT_EQ(client->login.filiale, QStringLiteral("2"));
    // Only the two questions were shown, no error box.
    EXPECT_TRUE(boxes().size() == 2u);
}
