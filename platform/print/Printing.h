#pragma once

#include "platform/print/PageList.h"

#include <QPrinterInfo>
#include <QString>

#include <functional>
#include <vector>

class QPrinter;

namespace orbisk::print {

struct PrintResult {
    bool ok = false;
    int first = 0;  // the pages printed, from 1
    int last = 0;
    QString printer;   // the printer the pages went to, empty for a PDF file
    QString pdf_path;  // the PDF file the pages went to
    QString message;   // for the user: where the pages went, or why nothing was printed

    // A file instead of a printer, or nothing printed: the user is told with `message`. A printer
    // needs no word.
    bool to_be_told() const { return !ok || !pdf_path.isEmpty(); }
};

// Pages `first` to `last` (from 1) as a PDF file.
PrintResult write_pdf(const std::vector<Page>& pages, int first, int last, const QString& path,
                      const QString& title = {});

// Pages `first` to `last` on `printer`, without a dialog.
PrintResult print_on(const std::vector<Page>& pages, int first, int last, QPrinter& printer);

// Pages `first` to `last` on the system's default printer, without a dialog. Without a printer, or
// when the printer cannot be opened, the pages go into a PDF file in the user's documents folder and
// the result says where. A range outside the pages is narrowed to them; a range with no page in it
// prints nothing and says so.
PrintResult print_pages(const std::vector<Page>& pages, int first, int last, const QString& title = {});

// Where print_pages finds the default printer and the folder for PDF files; tests replace both so
// that no real printer or home folder is touched. Empty functions restore the system's.
struct PrintRouting {
    std::function<QPrinterInfo()> default_printer;
    std::function<QString()> pdf_folder;
};
void set_print_routing(PrintRouting routing);

}  // namespace orbisk::print
