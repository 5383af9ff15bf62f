#include "platform/print/ReportPrinter.h"

namespace orbisk::print {

namespace {

constexpr double twips_per_screen_pixel = 15.0;  // 96 dpi, the screens the list widths were made on
const QColor heading_shade(222, 226, 230);

std::vector<TableColumn> paper_columns(const Report& report, double body_width)
{
    double total = 0;
    for (const Report::Column& column : report.columns)
        total += qMax(column.width_px, 1) * twips_per_screen_pixel;
    // The paper's width in the proportions of the screen: printed fonts are larger than the list's.
    const double scale = body_width / total;
    std::vector<TableColumn> columns;
    for (const Report::Column& column : report.columns)
        columns.push_back({qMax(column.width_px, 1) * twips_per_screen_pixel * scale, column.alignment});
    return columns;
}

double body_width(const Document& document)
{
    return document.paper_size().width() - Document::margin_left - Document::margin_right;
}

}  // namespace

void lay_out_report(const Report& report, Document& document)
{
    double natural = 0;
    for (const Report::Column& column : report.columns)
        natural += qMax(column.width_px, 1) * twips_per_screen_pixel;
    document.set_orientation(QPageLayout::Portrait);
    if (natural > body_width(document))
        document.set_orientation(QPageLayout::Landscape);

    const auto heading = QObject::connect(&document, &Document::NewPage, &document, [&] {
        document.set_font_size(report.title_size);
        document.set_bold(true);
        document.write_line(report.title);
        document.set_bold(false);
        document.set_font_size(report.body_size);
        if (!report.subtitle.isEmpty())
            document.write_line(report.subtitle);
        document.write_line(QString());
    });
    document.start_doc();
    document.set_font_size(report.body_size);
    QStringList headings;
    for (const Report::Column& column : report.columns)
        headings << column.heading;
    document.add_table(paper_columns(report, body_width(document)), headings, report.rows, heading_shade,
                       QColor(), false);
    document.end_doc();
    QObject::disconnect(heading);
}

PrintResult print_report(const Report& report)
{
    Document document;
    lay_out_report(report, document);
    return print_pages(document.pages(), 1, document.page_count(), report.title.trimmed());
}

}  // namespace orbisk::print
