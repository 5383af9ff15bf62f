#pragma once
// List with columns (ctList). Rows are numbered from 0, columns from 1; -1 is no
// row. A row text is the row's columns joined by a line feed.

#include "controls/ListReport.h"

#include <QStringList>
#include <QWidget>

#include <utility>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace orbisk::controls {

class ListView;

class ctList : public QWidget {
    Q_OBJECT
public:
    // Mouse buttons as MouseDown reports them.
    enum Button { LeftButton = 1, RightButton = 2, MiddleButton = 4 };

    explicit ctList(QWidget* parent = nullptr);

    // Columns are set up once, before rows are added. Widths are the windows' unit, which the
    // list turns into pixels for its font (ColumnFit.h); 0 keeps a column out of sight. An
    // untitled column shows only once one of its cells holds something.
    void add_column(const QString& heading, int width, Qt::Alignment alignment = Qt::AlignLeft);
    int column_count() const;
    int column_width(int column) const;
    Qt::Alignment column_alignment(int column) const;  // from 1
    void set_column_width(int column, int width);

    void add_row(const QString& row_text);
    // Many rows at once, in one insertion: each row's cells (from column 1), its key and its
    // check cells (column from 1, value), set before the row is shown.
    struct Row {
        QStringList cells;
        QString key;
        QList<std::pair<int, int>> checks = {};
    };
    void add_rows(QList<Row> rows);
    // The rows in place of all shown, as clear() then add_rows(rows) leave the list (no current
    // row, nothing selected, the scroll position as Qt leaves it); the items already there take
    // the new cells, so a long list filled again frees and makes few items. The cells they held
    // are kept for the next refill (RowsInPlace).
    void replace_rows(QList<Row> rows);
    class RowsInPlace;
    void insert_row(int row, const QString& row_text);  // 0 = top
    void remove_row(int row);                           // a row that does not exist: nothing
    void clear();
    int row_count() const;

    int current_row() const;
    void set_current_row(int row);  // raises SelChange when the row changes; -1 = none

    QString row_text(int row) const;
    void set_row_text(int row, const QString& row_text);
    QString row_key(int row) const;
    void set_row_key(int row, const QString& key);
    QString cell_text(int row, int column) const;
    void set_cell_text(int row, int column, const QString& text);
    // Check cells show a tick box; only code changes them (a click raises CellClick).
    int check_cell(int row, int column) const;
    void set_check_cell(int row, int column, int value);

    // With multiple selection the user picks rows with Ctrl and Shift.
    void set_multi_select(bool on);
    void select_row(int row, bool selected = true);
    bool is_row_selected(int row) const;

    QString title() const;
    void set_title(const QString& title);

    // Report printing reads these and report().
    QString report_title;
    QString report_sub_title;
    int report_title_font_size = 0;
    int report_body_font_size = 0;
    ListReport report() const;

    QTreeWidget* view() const;

signals:
    void Click();
    void DblClick();
    void MouseDown(int button);
    void HeaderRightClick(int column);
    void CellClick(int row, int column);
    void RowRightClick(int row);
    void SelChange();

private:
    friend class ListView;
    QTreeWidgetItem* item(int row) const;
    void reveal_columns(const QList<Row>& rows) const;
    // New items for rows[from..], taking their cells, at the end of the list.
    void append_items(QList<Row>& rows, qsizetype from);
    bool valid_cell(int row, int column) const;
    void reveal_column(int c, const QString& text) const;

    QLabel* title_;
    ListView* view_;
    QList<Qt::Alignment> alignments_;
    QList<Row> spare_rows_;  // the cells the last replace_rows took out
};

// Rows for replace_rows written over the cells the list's last replace_rows took out: a long
// list filled again and again writes its texts where the last ones stood, instead of making a
// string for every cell and freeing the one it replaces. Rows not handed to the list are
// dropped with this, and the list stays as it was.
class ctList::RowsInPlace {
public:
    explicit RowsInPlace(ctList& list) : list_(list), rows_(std::exchange(list.spare_rows_, {})) {}

    // The next row with its cells, holding old texts to be overwritten.
    Row& next(qsizetype cells)
    {
        if (used_ == rows_.size())
            rows_.emplace_back();
        Row& row = rows_[used_++];
        row.cells.resize(cells);
        return row;
    }
    // The rows written, in place of the list's.
    void replace()
    {
        rows_.resize(used_);
        list_.replace_rows(std::exchange(rows_, {}));
        used_ = 0;
    }

private:
    ctList& list_;
    QList<Row> rows_;
    qsizetype used_ = 0;
};

}  // namespace orbisk::controls
