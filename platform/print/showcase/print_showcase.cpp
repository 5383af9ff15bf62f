// Shows the print preview with a sample list of two pages and more; with a file name it renders the
// preview offscreen to that PNG instead (and, given a second name, the document to that PDF).
// With --report it shows a list printed as a report instead.
//   orbisk-print-showcase [preview.png [document.pdf]] [--page N] [--zoom P] [--report]

#include "platform/print/PreviewWidget.h"
#include "platform/print/ReportPrinter.h"

#include <QApplication>
#include <QDate>

using namespace orbisk::print;

namespace {

// Ten column entries, each an alignment sign and a width. The widths sum to 26.8 cm, as the
// ColumnFormat test checks, and each row and the header split on '|' into the same ten cells.
const QString format = QStringLiteral(
    "<+2.3cm|^+1.5cm|>+2.0cm|^+1.5cm|<+6cm|>+2cm|^+1cm|<+7cm|<+2cm|<+1.5cm");
// Header row with one title per column, in the same order as the cells of each row built in fill.
const QString header = QStringLiteral("Datum|Pcode|Nr.|Art.Nr.|Bezeichnung|Menge|VKE|Grund|Korr.-Art|Lk.-Nr");

// Connects the heading handler before start_doc, so the first page gets its heading the same way
// later pages do. It then adds 45 rows to one table, and the table runs on past the first page.
void fill(Document& document)
{
    // Runs on every NewPage signal. The document is the connection's context object, so the
    // lambda's captured reference is never used after the document is gone.
    QObject::connect(&document, &Document::NewPage, &document, [&document] {
        document.set_font_size(14);
        document.set_bold(true);
        // The page number is read from page_count when the signal fires, so page n shows "Seite:
        // n". The 88 blanks push the date to the right.
        document.set_header(QStringLiteral("ORBISK Selvanorsliste") + QString(88, u' ') +
                            QDate(2026, 12, 17).toString(QStringLiteral("dd.MM.yyyy")) +
                            QStringLiteral("   Seite: ") + QString::number(document.page_count()));
        document.set_bold(false);
        document.set_font_size(12);
        document.write_line({});
        document.write_line({});
        document.write_line(QStringLiteral("   Selektion:  ") +
                            QStringLiteral("  Von Datum 01.12.2026  bis Datum 17.12.2026,   nur Mitarbeiter 17"));
        document.write_line({});
        // Leaves the font at 10 points, so the table rows that follow the heading keep the body
        // size. Font state is shared between the heading and the rows.
        document.set_font_size(10);
    });
    // Set before start_doc, so the first page is already laid out in landscape.
    document.set_orientation(QPageLayout::Landscape);
    document.start_doc();
    document.set_font_size(10);
    // The third reason is long enough to wrap inside its 7 cm column. It is picked whenever i % 3
    // == 2, for example i = 2 or i = 5.
    const QStringList reasons = {QStringLiteral("Bruch"), QStringLiteral("Verkostung im Markt"),
                                 QStringLiteral("Mindesthaltbarkeitsdatum überschritten, Ware aus dem Regal "
                                                "genommen und entsorgt")};
    for (int i = 1; i <= 45; ++i) {
        // Day is 1 + i % 17, padded to two digits: i = 16 gives 17.12.2026 and i = 17 gives
        // 01.12.2026. The article number for i = 1 is 40037, and Menge cycles through 1,00 to
        // 7,00. Korr.-Art is blank when i % 4 == 0, and Lk.-Nr is set only when i % 5 == 0 (i = 5
        // gives 885).
        const QString row = QStringList{QStringLiteral("%1.12.2026").arg(1 + i % 17, 2, 10, QLatin1Char('0')),
                                        QStringLiteral("17"), QString::number(1000 + i),
                                        QString::number(40000 + 37 * i), QStringLiteral("Vollmilch 3,5% 1 l"),
                                        QStringLiteral("%1,00").arg(i % 7 + 1), QStringLiteral("ST"),
                                        reasons[i % 3], i % 4 ? QStringLiteral("3/1") : QString(),
                                        i % 5 ? QString() : QString::number(880 + i)}
                                .join(u'|');
        // Only the first row passes false and begins the table; every later row passes true and
        // appends to it. The green colour shows up as a fill on each page, which the Document test
        // checks for.
        document.add_table(format, header, row, QColor(0, 255, 0), QColor(), i > 1);
    }
    // Closes the last page; the preview and write_pdf read pages only after this.
    document.end_doc();
}

// Builds a five-column report with 120 rows, which lay_out_report spreads over as many pages as it
// needs.
Report sample_report()
{
    Report report;
    report.title = QStringLiteral("Tavelund Einkauf - Information  17.12.2026  10:42");
    report.subtitle = QStringLiteral("Beleg: 4711  vom 01.12.2026        Lieferant: 70012");
    report.title_size = 14;
    report.body_size = 12;
    report.columns = {{QStringLiteral("Beleg"), 70, Qt::AlignLeft},
                      {QStringLiteral("Retour Datum"), 90, Qt::AlignLeft},
                      {QStringLiteral("Status"), 90, Qt::AlignLeft},
                      {QStringLiteral("Wert"), 75, Qt::AlignRight},
                      {QStringLiteral("gedruckt  "), 90, Qt::AlignLeft}};
    // Wert is i * 13 followed by ",50", so row 1 shows 13,50 and row 120 shows 1560,50.
    for (int i = 1; i <= 120; ++i)
        report.rows.push_back({QString::number(4700 + i), QStringLiteral("01.12.2026"), QStringLiteral("gedruckt"),
                               QStringLiteral("%1,50").arg(i * 13), QStringLiteral("02.12.2026")});
    return report;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList files;
    int page = 1;
    int zoom = 100;
    bool report = false;
    // Drops the program name. Options and file names may come in any order.
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        // An option at the very end, with no value after it, falls through to the else branch and
        // is taken as a file name. A value that is not a number gives 0, which set_preview_page
        // and set_zoom clamp into their ranges, as the PreviewWidget test shows.
        if (args[i] == QLatin1String("--page") && i + 1 < args.size())
            page = args[++i].toInt();
        else if (args[i] == QLatin1String("--zoom") && i + 1 < args.size())
            zoom = args[++i].toInt();
        else if (args[i] == QLatin1String("--report"))
            report = true;
        else
            files << args[i];
    }

    // The widget owns the document; both samples are written into it.
    PreviewWidget preview;
    preview.setWindowTitle(QStringLiteral("ORBISK Selvanor Druckvorschau"));
    if (report)
        lay_out_report(sample_report(), preview.document());
    else
        fill(preview.document());
    // Page and zoom are set after the document is filled, because the page is clamped against the
    // page count. Before filling, preview_page is 0.
    preview.set_zoom(zoom);
    preview.set_preview_page(page);
    // This size is also the size of the picture that grab produces.
    preview.resize(1200, 860);
    // With no file name, the window is shown and the event loop runs until it is closed.
    if (files.isEmpty()) {
        preview.show();
        return app.exec();
    }
    // grab renders the widget without showing it, and save picks the image format from the file's
    // suffix. Any failure ends with exit code 1.
    if (!preview.grab().save(files[0]))
        return 1;
    // A second name receives every page, 1 through page_count, as a PDF. Names after the second
    // are ignored.
    if (files.size() > 1) {
        const PrintResult result =
            write_pdf(preview.document().pages(), 1, preview.document().page_count(), files[1]);
        if (!result.ok)
            return 1;
    }
    return 0;
}
