/*
 * Sends laid-out pages to a printer or a PDF writer along one path. The range is narrowed, the
 * device takes the first page's layout, a painter begins, each page is drawn with its own layout,
 * and the painter ends. print_pages tries the default printer and otherwise writes a PDF under a
 * free time-stamped name, with the reason put first in the message. The routing is a process-wide
 * static that set_print_routing replaces and every call reads.
 */
#include "platform/print/Printing.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QStandardPaths>

#include <optional>

namespace orbisk::print {

namespace {

PrintRouting& routing()
{
    static PrintRouting instance;
    return instance;
}

QPrinterInfo default_printer()
{
    // An empty function means the system's default.
    return routing().default_printer ? routing().default_printer() : QPrinterInfo::defaultPrinter();
}

QString pdf_folder()
{
    if (routing().pdf_folder)
        return routing().pdf_folder();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The home folder when no documents location is known.
    return folder.isEmpty() ? QDir::homePath() : folder;
}

std::optional<std::pair<int, int>> narrow_range(int first, int last, int count)
{
    // e.g. pages 0 to 9 with 3 pages give 1 to 3; 5 to 9 with 3 pages give none, as does any range
    // with no pages.
    first = qMax(first, 1);
    last = qMin(last, count);
    if (first > last)
        return std::nullopt;
    return std::pair{first, last};
}

PrintResult nothing_to_print(int first, int last, int count)
{
    PrintResult result;
    result.message = QStringLiteral("Von Seite %1 bis Seite %2 ist nichts zu drucken; das Dokument hat %3 Seiten.")
                         .arg(first)
                         .arg(last)
                         .arg(count);
    return result;
}

QPageLayout layout_for(const Page& page)
{
    const QSizeF points = page.size / twips_per_point;
    const bool landscape = points.width() > points.height();
    // Twips / 20 gives points. A wider page is given as its portrait size turned to landscape.
    // Zero margins put the painter's origin at the paper's corner.
    const QPageSize size(landscape ? points.transposed() : points, QPageSize::Point);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

// Draws pages first..last onto a device already begun; the device's page layout follows each page.
void draw_pages(QPainter& painter, QPagedPaintDevice& device, const std::vector<Page>& pages, int first,
                int last)
{
    for (int n = first; n <= last; ++n) {
        const Page& page = pages[size_t(n - 1)];
        // The first page's layout is set before the painter begins; each later one is set before
        // newPage, so that page comes out in its own size.
        if (n > first) {
            device.setPageLayout(layout_for(page));
            device.newPage();
        }
        // Device dots per twip; e.g. 1200 dpi gives 1200 / 1440.
        render_page(painter, page, device.logicalDpiX() / 1440.0);
    }
}

// Draws pages first..last (narrowed to the pages there are) onto a device not yet begun.
PrintResult print_range(const std::vector<Page>& pages, int first, int last, QPagedPaintDevice& device,
                        const QString& failed, const QString& done)
{
    const auto range = narrow_range(first, last, int(pages.size()));
    if (!range)
        return nothing_to_print(first, last, int(pages.size()));
    PrintResult result;
    std::tie(result.first, result.last) = *range;
    device.setPageLayout(layout_for(pages[size_t(result.first - 1)]));
    QPainter painter;
    // When begin fails, ok stays false and the failure message is given.
    if (painter.begin(&device)) {
        draw_pages(painter, device, pages, result.first, result.last);
        result.ok = painter.end();
    }
    result.message = result.ok ? done : failed;
    return result;
}

QString unused_pdf_path(const QString& folder)
{
    const QString stem = QStringLiteral("Ausdruck %1").arg(QDateTime::currentDateTime().toString(
        QStringLiteral("yyyy-MM-dd hh-mm-ss")));
    QString path = QDir(folder).filePath(stem + QStringLiteral(".pdf"));
    // The first free name, counting from (2).
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 (%2).pdf").arg(stem).arg(n));
    return path;
}

}  // namespace

void set_print_routing(PrintRouting r) { routing() = std::move(r); }

PrintResult write_pdf(const std::vector<Page>& pages, int first, int last, const QString& path,
                      const QString& title)
{
    // Checked first, so an empty range creates neither folder nor file.
    if (!narrow_range(first, last, int(pages.size())))
        return nothing_to_print(first, last, int(pages.size()));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("ORBISK"));
    PrintResult result =
        print_range(pages, first, last, writer, QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(path),
                    QStringLiteral("Der Ausdruck wurde als PDF gespeichert: %1").arg(path));
    result.pdf_path = path;
    return result;
}

PrintResult print_on(const std::vector<Page>& pages, int first, int last, QPrinter& printer)
{
    // Full page, so the origin is the paper's corner and not the printable area, matching
    // layout_for's zero margins.
    printer.setFullPage(true);
    PrintResult result = print_range(pages, first, last, printer,
                                     QStringLiteral("Der Drucker %1 kann nicht drucken.").arg(printer.printerName()),
                                     QStringLiteral("Gedruckt auf %1.").arg(printer.printerName()));
    result.printer = printer.printerName();
    return result;
}

PrintResult print_pages(const std::vector<Page>& pages, int first, int last, const QString& title)
{
    // Checked first, so an empty range is reported and not written to a PDF.
    if (!narrow_range(first, last, int(pages.size())))
        return nothing_to_print(first, last, int(pages.size()));

    QString why_pdf = QStringLiteral("Es ist kein Drucker eingerichtet.");
    const QPrinterInfo info = default_printer();
    if (!info.isNull()) {
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(title);
        PrintResult result = print_on(pages, first, last, printer);
        // A printer failure's message becomes the reason that opens the PDF message.
        if (result.ok)
            return result;
        why_pdf = result.message;
    }
    PrintResult result = write_pdf(pages, first, last, unused_pdf_path(pdf_folder()), title);
    result.message = why_pdf + QLatin1Char(' ') + result.message;
    return result;
}

}  // namespace orbisk::print
