#pragma once
// Where the server's printouts and faxes go: a PDF per printout in the data folder's spool, one
// folder per printer id (spool/<printer>/), faxes in the outbox (fax/). A printer id that the
// administrator maps to a system print queue is also handed to the queue (SpoolQueue.h).
// docs/printing-server.md describes the folders and the mapping.

#include "number/Number.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::classes::spool {

// How a printout writes a day count ("dd.mm.yyyy"), money ("###,##0.00" with German separators)
// and a number with a given count of decimals ("###,##0.000" for three).
std::string date_text(int day);
std::string money(const mumps::Number& n);
std::string decimal_text(const mumps::Number& n, int decimals);
// A coordinate as a page's content writes it: to hundredths of a point as "%.2f" rounds, without
// trailing zeros ("12.5", "-3", "0.07").
void append_coordinate(std::string& out, float v);

// One printed sub-document. Texts in the window form (Latin-1).
struct Printout {
    std::vector<std::string> company;  // name, street, city
    std::string heading;               // "Lieferantenbeleg 4711/L2"
    std::string head_text;
    std::vector<std::string> details;  // dates, partner, who printed it
    struct Line {
        std::string pos, article, text, quantity;
        mumps::Number value;  // printed as money
    };
    std::vector<Line> lines;
    std::string line_head = "Pos";  // the head of the lines' first column
};

// The total printed under the lines: the sum of the lines' values as printed, each rounded to
// cents, so that the printout adds up (the unrounded sum can differ by cents).
mumps::Number printed_total(const Printout& printout);

// Writes the printout as a PDF, through a temporary file so that a reader never sees half of
// one. Throws std::runtime_error when it cannot.
void write_pdf(const Printout& printout, const std::filesystem::path& file);

// A printer id may name a folder: letters, digits, "_" and "-", at most 32 characters.
bool valid_printer_id(std::string_view id);

// The data folder of a store file ("" when the store has none).
std::filesystem::path data_folder(const std::filesystem::path& store_file);
std::filesystem::path printer_folder(const std::filesystem::path& data_dir, std::string_view printer);
std::filesystem::path fax_folder(const std::filesystem::path& data_dir);

}  // namespace orbisk::classes::spool
