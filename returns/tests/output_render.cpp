// Renders the output, booking, information and fax dialogs with the test server's demo data into PNG files,
// on a document that has a printed supplier sub-document. Not a test: for looking at.
//   output_render FOLDER [POINTS]

#include "ReturnsFixture.h"

#include "FMDruck.h"
#include "FMFinger.h"
#include "FMQXFax.h"
#include "FMVerbuch.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/print/Printing.h"
#include "platform/Picture.h"
#include "platform/Process.h"
#include "platform/testing/RenderTool.h"

#include <QDir>
#include <QFile>
#include <QPrinterInfo>

#include <cstdio>

using namespace orbisk;
using namespace orbisk::returns;

namespace {

// Prints the boxes instead of waiting for a person.
class Sagen : public platform::QtDialogs {
public:
    platform::MsgAnswer message_box(const platform::MessageBoxRequest& box, QWidget*) override
    {
        std::printf("box: %s\n", box.text.toLocal8Bit().constData());
        return platform::MsgAnswer::ok;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const platform::testing::RenderTool tool(argc, argv);
    const QString& folder = tool.folder;
    returns::testing::ReturnsHarness h;
    FMStart& w = h.load_started(QStringLiteral("EXP"), QStringLiteral("Retouren-Exp1"));
    // A document whose supplier sub-document is printed, not yet booked (status 2).
    QString id;
    for (int row = 0; row < w.LIBeleg->row_count() && id.isEmpty(); ++row) {
        w.beleg_hol(w.LIBeleg->row_key(row));
        if (w.kopf_status() == 2)
            id = w.LIBeleg->row_key(row);
    }

    bool ok = true;
    auto* druck = new FMDruck(h.state, w);
    druck->load();
    druck->show();
    druck->Timer1_Timer();
    druck->lisub->set_current_index(druck->lisub->item_count() - 1);
    ok &= platform::save_picture(*druck, folder + QStringLiteral("/fmdruck.png"));
    // The printout the server writes for it, copied beside the pictures.
    druck->BUDruck_Click(1);
    const QDir spool(QString::fromStdString((h.server.data_dir() / "spool" / "LASER1").string()));
    for (const QString& pdf : spool.entryList({QStringLiteral("*.pdf")}))
        QFile::copy(spool.filePath(pdf), folder + QStringLiteral("/ausdruck.pdf"));

    auto* verbuch = new FMVerbuch(h.state, w);
    verbuch->load();
    verbuch->show();
    verbuch->lisub->set_current_index(0);
    ok &= platform::save_picture(*verbuch, folder + QStringLiteral("/fmverbuch.png"));
    verbuch->hide();

    auto* finger = new FMFinger(h.state, w);
    finger->load();
    finger->show();
    finger->Timer1_Timer();
    ok &= platform::save_picture(*finger, folder + QStringLiteral("/fmfinger.png"));
    // "Info Drucken" without a printer: the list as printed, a PDF beside the pictures.
    Sagen sagen;
    platform::set_dialogs(&sagen);
    print::set_print_routing({[] { return QPrinterInfo(); }, [&folder] { return folder; }});
    finger->BUDruck_Click();
    print::set_print_routing({});
    platform::set_dialogs(nullptr);
    finger->hide();

    AusgabeDaten& d = ausgabe_daten();
    d.fax_nr = QStringLiteral("0251 4711-0");
    d.fax_firmakontakt = QStringLiteral("Müller Holzbau GmbH");
    d.fax_kontakt = QStringLiteral("Frau Weiß");
    d.fax_betreff = QStringLiteral("TL ") + w.TXTBelnr->text();
    auto* fax = new FMQXFax(h.state);
    fax->load();
    fax->show();
    ok &= platform::save_picture(*fax, folder + QStringLiteral("/fmqxfax.png"));
    std::printf("written: %s/fmdruck.png, fmverbuch.png, fmfinger.png, fmqxfax.png (document %s)\n",
                folder.toLocal8Bit().constData(), id.toLocal8Bit().constData());
    return ok ? 0 : 1;
}
