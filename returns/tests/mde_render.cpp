// Renders the device import into PNG files: the wait for the transfer program over the position
// editor, and the editor after the import, at the default font and at a larger one. Runs the
// stand-in transfer program for real (it takes a second), against the test server's demo data.
// Not a test: for looking at.

#include "ReturnsFixture.h"

#include "positions/FMMdeWarten.h"
#include "positions/FMPos.h"
#include "positions/PosMde.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"
#include "platform/Process.h"
#include "platform/testing/RenderTool.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace orbisk;
using namespace orbisk::returns::positions;

namespace {

// Answers every box Yes (or OK) and prints it; pictures the wait window once, then lets it run.
class Bilder : public platform::QtDialogs {
public:
    explicit Bilder(QString datei) : datei_(std::move(datei)) {}
    platform::MsgAnswer message_box(const platform::MessageBoxRequest& box, QWidget*) override
    {
        std::printf("box: %s\n", box.text.toLocal8Bit().constData());
        return box.buttons == platform::MsgButtons::yes_no ? platform::MsgAnswer::yes : platform::MsgAnswer::ok;
    }
    void run_modal(platform::Window& window) override
    {
        if (dynamic_cast<FMMdeWarten*>(&window)) {
            platform::save_picture(window, datei_);
            std::printf("written: %s\n", datei_.toLocal8Bit().constData());
        }
        platform::QtDialogs::run_modal(window);
    }

private:
    QString datei_;
};

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const platform::testing::RenderTool tool(argc, argv);
    const QString& folder = tool.folder;
    returns::testing::ReturnsHarness h;
    returns::FMStart& w = h.load_started(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));

    const QString data = config.path() + QStringLiteral("/Zaehlung.txt");
    platform::settings::save(QStringLiteral("Malvorin"), QStringLiteral("MDEPar"), QStringLiteral("Data"), data);
    platform::settings::save(QStringLiteral("Malvorin"), QStringLiteral("MDEPar"), QStringLiteral("Prog"),
                             QStringLiteral("\"%1\" --delay 1.5 --article 900001:12 --article 900003:2 "
                                            "--article 900009:1.5 --article 999999:1 --article 900004:2.5 \"%2\"")
                                 .arg(QStringLiteral(MDE_TRANSFER_PATH), data));
    returns::testing::in_two_fonts([&](const QString& name) {
        Bilder bilder(folder + QStringLiteral("/fmmdewarten") + name + QStringLiteral(".png"));
        platform::set_dialogs(&bilder);
        w.Tool1_ButtonClick(returns::FMStart::tool1_neu);
        w.txtLnr->setText(h.m(QStringLiteral("S P0=$O(^B(1,\"L\",\"\"))")));
        w.txtLnr_LostFocus();
        w.LIRetart->set_current_index(1);
        w.LIRetTyp->set_current_index(1);
        w.Tool2->click_button(returns::FMStart::tool2_speichern);
        mde_einrichten();
        auto* e = new FMPos(h.state, w);
        e->load();
        e->show();
        platform::wait_hundredths(2);
        e->ctToolBar1->click_button(FMPos::tb_mde);
        platform::wait_hundredths(2);
        const QString datei = folder + QStringLiteral("/fmpos-mde") + name + QStringLiteral(".png");
        platform::save_picture(*e, datei);
        std::printf("written: %s (%d positions)\n", datei.toLocal8Bit().constData(), e->Lipos->row_count());
        delete e;
        platform::set_dialogs(nullptr);
    });
    return 0;
}
