#pragma once

#include "platform/print/Document.h"
#include "platform/print/Printing.h"

#include <QStringList>

#include <vector>

namespace orbisk::print {

// A list printed as a report: what a list control hands over of its visible columns and rows.
struct Report {
    struct Column {
        QString heading;
        int width_px = 0;  // on the screen
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    QString title;
    QString subtitle;
    double title_size = 14;
    double body_size = 10;
    std::vector<Column> columns;
    std::vector<QStringList> rows;  // cells in the order of `columns`
};

// Title and sub-title open every page, then the rows as a table whose column headings repeat on each
// page. The columns keep the proportions of their screen widths and fill the width of the paper, which
// turns to landscape when the columns are wider than a portrait page.
void lay_out_report(const Report& report, Document& document);

// Lays the report out and prints all of it (see print_pages).
PrintResult print_report(const Report& report);

}  // namespace orbisk::print
