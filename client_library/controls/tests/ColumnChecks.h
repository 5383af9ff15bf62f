#pragma once
// Checks on what a list shows: which cells fit their columns without being cut short, and
// whether every heading fits its column.

#include "controls/ctList.h"

#include <QHeaderView>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>

#include <utility>

namespace orbisk::controls::testing {

// Shown cells (row, column from 1) whose text fits its column as the item delegate draws it.
inline QSet<std::pair<int, int>> fitting_cells(const ctList& list)
{
    const QTreeWidget* view = list.view();
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    QSet<std::pair<int, int>> fits;
    for (int c = 1; c <= list.column_count(); ++c) {
        if (view->isColumnHidden(c - 1))
            continue;
        for (int r = 0; r < list.row_count(); ++r) {
            if (view->fontMetrics().horizontalAdvance(list.cell_text(r, c)) + margin <= view->columnWidth(c - 1))
                fits.insert({r, c});
        }
    }
    return fits;
}

// Headings narrower than their shown columns need.
inline QStringList cut_headings(const QHeaderView& header)
{
    QStringList cut;
    for (int s = 0; s < header.count(); ++s) {
        if (!header.isSectionHidden(s) && header.sectionSizeHint(s) > header.sectionSize(s))
            cut.append(header.model()->headerData(s, Qt::Horizontal).toString());
    }
    return cut;
}

}  // namespace orbisk::controls::testing
