// Renders Selvan's start window and its record entry with the test server's demo data into PNG
// files, at the default font and at a font a quarter larger. Not a test: for looking at.
//
//   selvan_render FOLDER

#include "FMDruck.h"
#include "FMVerbuch.h"
#include "SelvanFixture.h"

#include "platform/Process.h"
#include "platform/testing/RenderTool.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

using namespace orbisk;

namespace {

void render(const QString& folder, const QString& suffix)
{
    selvan::testing::SelvanHarness h;
    selvan::FMStart& w = h.load();
    w.show();
    h.settle();
    w.grab().save(folder + QStringLiteral("/selvan-start") + suffix + QStringLiteral(".png"));

    // The newest record of the list in the entry window.
    selvan::FMDaten& d = w.daten();
    w.LIST->set_current_row(1);
    h.settle();
    const QString nr = w.state().liste_zeilen[1].nr();
    bool fehler = false;
    d.EVNR->setText(nr);
    d.satz_anzeigen(cacheapi::dbcall(QStringLiteral("D GET1^QXUSLVA(") + nr + u')', fehler));
    d.show();
    QApplication::processEvents();
    d.grab().save(folder + QStringLiteral("/selvan-daten") + suffix + QStringLiteral(".png"));
    d.hide();

    // The print selection with a selection, and the preview of the list it prints.
    w.BUDRU_Click();
    selvan::FMDruck& dr = w.druck();
    dr.SDATBIS->set_date_value(QDate::currentDate());
    dr.CHErf->setChecked(true);
    QApplication::processEvents();
    dr.grab().save(folder + QStringLiteral("/selvan-druck") + suffix + QStringLiteral(".png"));
    dr.BUDRU_Click();
    if (selvan::FMVorschau* v = dr.vorschau()) {
        QApplication::processEvents();
        v->grab().save(folder + QStringLiteral("/selvan-vorschau") + suffix + QStringLiteral(".png"));
        v->BUAusst_Click();
    }

    // The booking window with a printer chosen, and as it looks while it waits for the job.
    selvan::FMVerbuch& vb = w.verbuch();
    vb.Drucker->set_current_index(0);
    vb.show();
    QApplication::processEvents();
    vb.grab().save(folder + QStringLiteral("/selvan-verbuch") + suffix + QStringLiteral(".png"));
    vb.BUStart->setEnabled(false);
    vb.BUAusst->setText(QStringLiteral("Abbrechen"));
    vb.Status->setText(QStringLiteral("Verbuche 17 Selvanore"));
    vb.Status->setVisible(true);
    QApplication::processEvents();
    vb.grab().save(folder + QStringLiteral("/selvan-verbuch-wartet") + suffix + QStringLiteral(".png"));
    vb.hide();
}

}  // namespace

int main(int argc, char** argv)
{
    const platform::testing::RenderTool tool(argc, argv);
    const QString& folder = tool.folder;
    render(folder, QString());
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() * 1.25);
    QApplication::setFont(f);
    render(folder, QStringLiteral("-gross"));
    std::printf("written: %s/selvan-start.png, selvan-daten.png, selvan-druck.png, selvan-vorschau.png, selvan-verbuch.png, selvan-verbuch-wartet.png and the -gross ones\n", folder.toLocal8Bit().constData());
    return 0;
}
