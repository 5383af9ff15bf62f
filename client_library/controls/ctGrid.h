#pragma once
// Editable grid (ctGrid). Rows and columns are numbered from 0; -1 is none.
// The user adds a row with the Down key or Tab on the last row once that row
// holds some text; code adds rows with add_row.

#include <QPointer>
#include <QTableWidget>

namespace orbisk::controls {

class ColumnFit;
class FocusEvents;

class ctGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit ctGrid(QWidget* parent = nullptr);

    // Widths are the windows' unit (ColumnFit.h); the widest column takes the spare width.
    void set_columns(const QStringList& headings, const QList<int>& widths = {});
    QSize sizeHint() const override;

    void add_row(const QString& row_text);
    void remove_row(int row);  // a row that does not exist: nothing
    void clear();
    int row_count() const { return rowCount(); }

    QString cell_text(int row, int column) const;
    void set_cell_text(int row, int column, const QString& text);
    QString row_text(int row) const;

    // The text in the open cell editor; after the edit has ended, the text it left.
    QString edit_text() const;

    int current_row() const;
    void set_current_row(int row);
    void set_current_cell(int row, int column);  // (-1, -1): no cell

    // Commits the cell being edited, as leaving it would.
    void end_editing();

signals:
    void CellEdited(int row, int column);
    void RowRightClick(int row);
    void LostFocus();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool last_row_has_text() const;

    QPointer<QWidget> editor_;
    QPersistentModelIndex editing_;
    QString last_edit_text_;
    FocusEvents* focus_;
    ColumnFit* fit_;
};

}  // namespace orbisk::controls
