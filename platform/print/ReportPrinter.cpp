#include "platform/print/ReportPrinter.h"

namespace orbisk::print {

namespace {

constexpr double twips_per_screen_pixel = 15.0;  // 96 dpi, the screens the list widths were made on
const QColor heading_shade(222, 226, 230);

double screen_twips(const Report::Column& column)
{
    return qMax(column.width_px, 1) * twips_per_screen_pixel;
}

// What each column needs so that its heading (bold, in the body size) breaks no word.
std::vector<double> heading_widths(const Report& report, const Document& document)
{
    std::vector<double> widths;
    for (const Report::Column& column : report.columns)
        widths.push_back(document.unbroken_width(column.heading, FontSpec{report.body_size, true}));
    return widths;
}

// The paper's width in the proportions of the screen (printed fonts are larger than the list's);
// a column whose share is narrower than its heading gets the heading's width, and the others share
// what is left in their proportions.
std::vector<TableColumn> paper_columns(const Report& report, const std::vector<double>& least, double body_width)
{
    const size_t n = report.columns.size();
    std::vector<double> widths(n, 0);
    std::vector<bool> fixed(n, false);
    double left = body_width;
    for (bool fixed_one = true; fixed_one;) {
        fixed_one = false;
        double open = 0;
        for (size_t i = 0; i < n; ++i)
            if (!fixed[i])
                open += screen_twips(report.columns[i]);
        for (size_t i = 0; i < n; ++i) {
            if (fixed[i])
                continue;
            widths[i] = open > 0 ? qMax(left, 0.0) * screen_twips(report.columns[i]) / open : 0;
            if (widths[i] < least[i]) {
                widths[i] = least[i];
                fixed[i] = true;
                left -= least[i];
                fixed_one = true;
                break;
            }
        }
    }
    std::vector<TableColumn> columns;
    for (size_t i = 0; i < n; ++i)
        columns.push_back({widths[i], report.columns[i].alignment});
    return columns;
}

double body_width(const Document& document)
{
    return document.paper_size().width() - Document::margin_left - Document::margin_right;
}

}  // namespace

void lay_out_report(const Report& report, Document& document)
{
    const std::vector<double> least = heading_widths(report, document);
    double natural = 0, unbroken = 0;
    for (size_t i = 0; i < report.columns.size(); ++i) {
        natural += screen_twips(report.columns[i]);
        unbroken += least[i];
    }
    document.set_orientation(QPageLayout::Portrait);
    if (qMax(natural, unbroken) > body_width(document))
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
    document.add_table(paper_columns(report, least, body_width(document)), headings, report.rows, heading_shade,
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
