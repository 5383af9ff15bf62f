/*
 * Builds the editable grid on QTableWidget. A delegate gives cells Latin-1 line-edit editors and
 * records the open editor in the grid's editor_. edit and closeEditor track which cell is being
 * edited and keep the editor's last text, then raise CellEdited for a committed edit. moveCursor
 * appends an empty row when Down, or Tab on the last column, leaves a last row that holds text,
 * counting text still in its open editor. Column widths go through ColumnFit, which also gives the
 * width the grid asks for.
 */
#include "controls/ctGrid.h"

#include "controls/ColumnFit.h"
#include "controls/FocusEvents.h"
#include "controls/PlainControls.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace orbisk::controls {

namespace {

// Cell editors are line edits that refuse characters outside Latin-1; the grid
// keeps hold of the open one to read and commit it.
class GridDelegate : public QStyledItemDelegate {
public:
    // open_editor refers to a member of the grid, which is the delegate's parent, so the reference
    // outlives the delegate.
    GridDelegate(QObject* parent, QPointer<QWidget>& open_editor)
        : QStyledItemDelegate(parent), open_editor_(open_editor) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only line-edit editors get the validator; other editors are returned unchanged.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setValidator(make_latin1_validator(line));
        // Every new editor is recorded, so editor_ points at the newest one; the QPointer becomes
        // null when that editor is destroyed.
        open_editor_ = editor;
        return editor;
    }

private:
    QPointer<QWidget>& open_editor_;
};

}  // namespace

ctGrid::ctGrid(QWidget* parent)
    : QTableWidget(parent), focus_(new FocusEvents(this))
{
    setItemDelegate(new GridDelegate(this, editor_));
    setSelectionMode(SingleSelection);
    // Any key pressed on a cell starts editing, so typing replaces the cell without a
    // double-click.
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked);
    verticalHeader()->setDefaultSectionSize(verticalHeader()->minimumSectionSize() + 6);
    verticalHeader()->setVisible(false);
    fit_ = new ColumnFit(this, horizontalHeader());
    // Only LostFocus is relayed; the grid does not pass on GotFocus.
    connect(focus_, &FocusEvents::LostFocus, this, &ctGrid::LostFocus);
}

void ctGrid::set_columns(const QStringList& headings, const QList<int>& widths)
{
    setColumnCount(headings.size());
    setHorizontalHeaderLabels(headings);
    // Widths beyond the number of headings are ignored.
    for (int c = 0; c < widths.size() && c < headings.size(); ++c)
        fit_->set_width(c, widths.at(c));
    fit_->refit();
}

QSize ctGrid::sizeHint() const
{
    // The width comes from ColumnFit and the height from the table's own hint.
    return {fit_->view_width_hint(), QTableWidget::sizeHint().height()};
}

void ctGrid::add_row(const QString& row_text)
{
    const int row = rowCount();
    insertRow(row);
    // Cells are split at line feeds; missing cells are empty and extra parts are dropped. With
    // three columns, "a\nb" fills a, b and one empty cell.
    const QStringList cells = row_text.split(QChar(10));
    for (int c = 0; c < columnCount(); ++c)
        setItem(row, c, new QTableWidgetItem(c < cells.size() ? cells.at(c) : QString()));
}

void ctGrid::remove_row(int row)
{
    if (row >= 0 && row < rowCount())
        removeRow(row);
}

void ctGrid::clear()
{
    // Only the rows go, and the columns and headings stay; this also hides QTableWidget::clear,
    // which would clear the header items too.
    setRowCount(0);
}

QString ctGrid::cell_text(int row, int column) const
{
    const QTableWidgetItem* it = item(row, column);
    // A cell without an item reads as empty, and so does a position out of range.
    return it ? it->text() : QString();
}

void ctGrid::set_cell_text(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    if (QTableWidgetItem* it = item(row, column))
        it->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

QString ctGrid::row_text(int row) const
{
    QStringList cells;
    for (int c = 0; c < columnCount(); ++c)
        cells.append(cell_text(row, c));
    // This is the inverse of add_row's split, so a row of empty cells gives only line feeds.
    return cells.join(QChar(10));
}

QString ctGrid::edit_text() const
{
    // While an editor is open, its live text is returned rather than the cell's committed text.
    if (auto* line = qobject_cast<QLineEdit*>(editor_.data()))
        return line->text();
    return last_edit_text_;
}

int ctGrid::current_row() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void ctGrid::set_current_row(int row)
{
    // The current column is kept, or column 0 when there is no current cell and the column is -1.
    set_current_cell(row, std::max(0, currentIndex().column()));
}

void ctGrid::set_current_cell(int row, int column)
{
    // A cell out of range clears the current index instead.
    if (row >= 0 && row < rowCount() && column >= 0 && column < columnCount())
        setCurrentCell(row, column);
    else
        setCurrentIndex(QModelIndex());
}

void ctGrid::end_editing()
{
    if (QWidget* editor = editor_.data()) {
        // commitData writes the editor's text to the cell; closing with NoHint then counts as a
        // commit, so CellEdited is raised.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool ctGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool started = QTableWidget::edit(index, trigger, event);
    // editing_ is set only when the base class started an editor and the delegate recorded it; as
    // a persistent index, it follows its cell if rows move.
    if (started && editor_)
        editing_ = index;
    return started;
}

void ctGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The edited cell is copied before editing_ is reset, because the signal is emitted only after
    // the base class has closed the editor.
    const QPersistentModelIndex edited = editing_;
    // Every hint except RevertModelCache, which Escape gives, counts as committed.
    const bool committed = hint != QAbstractItemDelegate::RevertModelCache;
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        last_edit_text_ = line->text();
    editing_ = QPersistentModelIndex();
    editor_ = nullptr;
    QTableWidget::closeEditor(editor, hint);
    if (committed && edited.isValid())
        emit CellEdited(edited.row(), edited.column());
}

bool ctGrid::last_row_has_text() const
{
    const int last = rowCount() - 1;
    if (last < 0)
        return false;
    // Text still in an open editor on the last row counts before it reaches the cell.
    if (editor_ && editing_.row() == last && !edit_text().trimmed().isEmpty())
        return true;
    // Whitespace-only text does not count, so a row of blanks does not grow the grid.
    return !row_text(last).trimmed().isEmpty();
}

QModelIndex ctGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const bool on_last_row = current.isValid() && current.row() == rowCount() - 1;
    // Down anywhere on the last row, or Tab on its last column, goes past the end.
    const bool past_end = action == MoveDown || (action == MoveNext && current.column() == columnCount() - 1);
    if (on_last_row && past_end && last_row_has_text()) {
        add_row(QString());
        // Down keeps the column, while Tab starts the new row at column 0.
        return model()->index(rowCount() - 1, action == MoveDown ? current.column() : 0);
    }
    return QTableWidget::moveCursor(action, modifiers);
}

void ctGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // A right click below the rows gives -1; the event is consumed, so it neither selects nor
        // moves the current cell.
        const QModelIndex at = indexAt(event->position().toPoint());
        emit RowRightClick(at.isValid() ? at.row() : -1);
        event->accept();
        return;
    }
    QTableWidget::mousePressEvent(event);
}

}  // namespace orbisk::controls
