/*
 * Turns a list's ListReport into the print layer's Report with default font sizes filled in,
 * prints it, and formats the time stamp for report titles.
 */
#include "controls/ListReportPrinter.h"

#include "controls/MaskedFields.h"
#include "controls/ctList.h"

namespace orbisk::controls {

print::Report print_report_of(const ListReport& report)
{
    print::Report out;
    out.title = report.title;
    out.subtitle = report.sub_title;
    out.title_size = report.title_font_size > 0 ? report.title_font_size : 14;
    out.body_size = report.body_font_size > 0 ? report.body_font_size : 10;
    for (const ListReport::Column& column : report.columns)
        out.columns.push_back({column.heading, column.width, column.alignment});
    // Rows are copied as they are, one string list per row.
    out.rows.assign(report.rows.begin(), report.rows.end());
    return out;
}

print::PrintResult print_list_report(const ctList& list)
{
    return print::print_report(print_report_of(list.report()));
}

QString report_time_stamp(const QDateTime& when)
{
    // Two blanks separate the date from the time, and the time carries no zone.
    return format_short_date(when.date()) + QStringLiteral("  ") + when.time().toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace orbisk::controls
