#pragma once

#include <QString>
#include <Qt>

#include <vector>

namespace orbisk::print {

struct TableColumn {
    double width = 0;  // twips
    Qt::Alignment alignment = Qt::AlignLeft;
};

// A table's column format: one entry per column, separated by "|". An entry is alignment marks
// followed by a width: "<" left, "^" centred, ">" right; "+" is accepted and keeps the cell's text at
// the top of its cell, which every cell does. The width is a number with the unit "cm", "mm", "in" or
// "pt", or a bare number of twips. Example: "<+2.3cm|^+1.5cm|>+2.0cm".
// Throws std::invalid_argument naming the faulty entry.
std::vector<TableColumn> parse_column_format(const QString& format);

}  // namespace orbisk::print
