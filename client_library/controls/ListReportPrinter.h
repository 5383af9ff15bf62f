#pragma once
// The list's report printing: a list's visible columns and rows, with its report
// title, sub-title and font sizes, printed through the print layer with the
// column headings repeated on every page.

#include "controls/ListReport.h"

#include "platform/print/ReportPrinter.h"

#include <QDateTime>

namespace orbisk::controls {

class ctList;

// The report as the print layer lays it out; a font size of 0 takes 14 points for
// the title and 10 for the body.
print::Report print_report_of(const ListReport& report);

// Prints the list as a report on the default printer, without a dialog (or into a
// PDF file when there is no printer); the result says where it went.
print::PrintResult print_list_report(const ctList& list);

// The date and time a report's title carries: the default locale's short date, two blanks and the
// time to the second ("02.03.26  08:00:00"), without a time zone.
QString report_time_stamp(const QDateTime& when);

}  // namespace orbisk::controls
