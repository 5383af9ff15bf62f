// Renders the three search dialogs, filled from the demo data of the test server, into PNG
// files, so that their layout can be looked at: search_dialogs_render OUTPUT_FOLDER [POINTS]

#include "FMArtsu.h"
#include "FMKnrsu.h"
#include "FMLnrsu.h"
#include "OrbiskSu.h"
#include "cacheapi.h"
#include "controls/MaskedFields.h"
#include "controls/ctCombo.h"
#include "controls/ctVList.h"
#include "platform/Picture.h"
#include "server/testing/TestServer.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPixmap>

#include <cstdio>

using namespace orbisk;

namespace {

bool save(QWidget& w, const QString& file)
{
    const bool ok = platform::save_picture(w, file);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: search_dialogs_render OUTPUT_FOLDER [POINTS]\n");
        return 2;
    }
    if (argc == 3) {
        QFont font = QApplication::font();
        font.setPointSizeF(QString::fromLocal8Bit(argv[2]).toDouble());
        QApplication::setFont(font);
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());

    orbisk::testing::TestServer server;
    cacheapi::Client client;
    client.verbindung.conn_string = QString::fromStdString(server.connect_string());
    client.login.personalcode = QStringLiteral("ADM");
    // A picture needs no login: the tool works in an administrator session of its own server.
    client.factory_options.admin_key = server.admin_key();

    bool ok = true;
    {
        client::FMArtsu w;
        w.load();
        w.show();
        w.BUSuch_Click();
        platform::settle_layout(w);
        w.ARTSULI->scrollToTop();
        // Filled filters, to see how the fields show them.
        w.SHGRP->set_current_index(1);
        w.SHGRP_Click();
        w.SUGRP->set_current_index(1);
        w.SLNR->setText(QStringLiteral("70001"));
        w.SLNR_KeyUp(13);
        ok &= save(w, out.filePath(QStringLiteral("FMArtsu.png")));
    }
    {
        client::FMLnrsu w;
        w.load();
        w.show();
        w.SKBEZ->setText(QStringLiteral("S"));
        w.BUSuch_Click();
        ok &= save(w, out.filePath(QStringLiteral("FMLnrsu.png")));
    }
    {
        client::FMKnrsu w;
        w.load();
        w.show();
        w.SKBEZ->setText(QStringLiteral("K"));
        w.BUSuch_Click();
        ok &= save(w, out.filePath(QStringLiteral("FMKnrsu.png")));
    }
    cacheapi::cache_disconnect();
    return ok ? 0 : 1;
}
