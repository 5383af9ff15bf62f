/*
 * A table view that holds no row data of its own. VListModel knows only the row count, and asks
 * the owning ctVList for a row's cells the first time the view needs them. It does so by emitting
 * GetData with the row number plus one, while the handler writes cells through set_cell_* into the
 * row being filled. Filled rows stay cached until a refresh, a row refresh, a shrink or the cache
 * limit drops them. Row-count, refresh and current-row changes made while a GetData handler runs
 * are queued through the shared in_get_data_ flag and replayed from a zero-delay timer.
 * rows_added_below_ lets doItemsLayout skip a full layout when the only change is rows appended
 * past the visible area.
 */
#include "controls/ctVList.h"

#include "controls/ColumnFit.h"
#include "controls/KeyCodes.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

namespace orbisk::controls {

namespace {

// One cell as a GetData handler left it: an invalid back colour means the view's own background,
// and alignment holds the 0/1/2 code given to set_cell_alignment.
struct Cell {
    QString text;
    QColor back;
    int alignment = 0;
};

using Row = QList<Cell>;

// Rows already asked for are kept until a refresh; a long scroll drops them all
// at this many so that memory stays bounded.
constexpr int kept_rows = 2000;

// Every code is vertically centred; any value other than 1 or 2, negative ones included, falls
// back to left.
Qt::Alignment qt_alignment(int alignment)
{
    switch (alignment) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

// Reports rows_ as its row count and builds each row only when data() first asks for it.
class VListModel : public QAbstractTableModel {
public:
    // The list is the QObject parent, so the model is deleted with the list.
    explicit VListModel(ctVList* list) : QAbstractTableModel(list), list_(list) {}

    // A flat table: any valid parent has no children, so the view never looks for nested rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : headings_.size(); }

    // Every role for a cell goes through row_data, but only the first request for a row reaches
    // GetData; later roles and columns of that row come from the cache.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const Row& row = row_data(index.row());
        // value() gives a default Cell for a column outside the row instead of indexing past it.
        const Cell cell = row.value(index.column());
        switch (role) {
        case Qt::DisplayRole: return cell.text;
        // An empty variant for an invalid colour leaves the style's own background, selection
        // included, in place.
        case Qt::BackgroundRole: return cell.back.isValid() ? QVariant(cell.back) : QVariant();
        case Qt::TextAlignmentRole: return QVariant::fromValue(qt_alignment(cell.alignment));
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return headings_.value(section);
        return {};
    }

    // A reset, because cached rows were sized for the old column count and must all be fetched
    // again.
    void set_column_count(int count)
    {
        beginResetModel();
        // resize keeps the headings of the first sections; going from 3 to 5 columns keeps three
        // and adds two empty ones.
        headings_.resize(count);
        cache_.clear();
        endResetModel();
    }

    void set_heading(int section, const QString& heading)
    {
        // The caller must pass a section inside headings_; ctVList checks the 1-based column
        // before calling.
        headings_[section] = heading;
        emit headerDataChanged(Qt::Horizontal, section, section);
    }

    // Grows or shrinks with insert and remove signals rather than a reset, so the current row and
    // scroll position survive. Going from 100 to 150 announces rows 100 to 149 as inserted.
    void set_rows(int rows)
    {
        if (rows == rows_)
            return;
        if (rows > rows_) {
            beginInsertRows({}, rows_, rows - 1);
            rows_ = rows;
            endInsertRows();
        } else {
            // Shrinking from 150 to 100 removes rows 100 to 149, and cached rows at or past the
            // new count are dropped, so growing again fetches them afresh.
            beginRemoveRows({}, rows, rows_ - 1);
            rows_ = rows;
            for (auto it = cache_.begin(); it != cache_.end();)
                it = it.key() >= rows ? cache_.erase(it) : std::next(it);
            endRemoveRows();
        }
    }

    // The cache is emptied first, so the view's re-request of visible rows after dataChanged
    // reaches GetData again. With no rows or no columns there is no range to announce.
    void refresh()
    {
        cache_.clear();
        if (rows_ > 0 && !headings_.isEmpty())
            emit dataChanged(index(0, 0), index(rows_ - 1, headings_.size() - 1));
    }

    // row is 0-based; removing an uncached row does nothing, and no signal goes out for a row past
    // the count.
    void refresh_row(int row)
    {
        cache_.remove(row);
        if (row < rows_ && !headings_.isEmpty())
            emit dataChanged(index(row, 0), index(row, headings_.size() - 1));
    }

    // The row being filled by the GetData handler.
    mutable Row* filling = nullptr;

private:
    // The returned reference points into cache_ and stays usable only until the cache is next
    // changed.
    const Row& row_data(int row) const
    {
        auto found = cache_.constFind(row);
        if (found != cache_.constEnd())
            return *found;
        // A full cache is emptied at once rather than evicting single rows; the row fetched now is
        // then its first entry again.
        if (cache_.size() >= kept_rows)
            cache_.clear();
        // Sized to the column count so set_cell_* can index any column; columns the handler leaves
        // alone stay empty, left-aligned and uncoloured.
        Row filled(headings_.size());
        // The outer filling row and flag are saved and restored, so a handler that causes another
        // row to be fetched gets its own row, and the outer fill resumes afterwards.
        Row* const outer_filling = filling;
        const bool outer_in_get_data = list_->in_get_data_;
        filling = &filled;
        list_->in_get_data_ = true;
        // A directly connected handler runs inside this emit, and writes into filled before it is
        // cached; model row 0 is reported as 1.
        emit list_->GetData(row + 1);
        filling = outer_filling;
        list_->in_get_data_ = outer_in_get_data;
        // insert returns an iterator to the stored copy, so the reference points into the cache,
        // not to the local row.
        return *cache_.insert(row, filled);
    }

    ctVList* list_;
    QStringList headings_;
    int rows_ = 0;
    // mutable because data() is const but fills the cache lazily.
    mutable QHash<int, Row> cache_;
};

ctVList::ctVList(QWidget* parent)
    : QTableView(parent), model_(new VListModel(this))
{
    setModel(model_);
    fit_ = new ColumnFit(this, horizontalHeader());
    // Whole rows, one at a time and never edited: picking the current row is the only selection.
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    // The vertical header is hidden, with a fixed height from the font plus 4 pixels, so rows are
    // never measured by their contents.
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // Interactive lets the user drag widths that ColumnFit has set.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
}

int ctVList::column_count() const { return model_->columnCount(); }

void ctVList::set_column_count(int count)
{
    // The model reset that follows needs a full layout, not the scroll-bar-only one.
    rows_added_below_ = false;
    model_->set_column_count(std::max(0, count));
}

// Columns from 1; a column outside 1 to column_count is ignored without notice.
void ctVList::set_column(int column, const QString& heading, int width)
{
    if (column < 1 || column > column_count())
        return;
    model_->set_heading(column - 1, heading);
    fit_->set_width(column - 1, width);
}

void ctVList::set_column_share(int column, const QString& heading, int percent)
{
    if (column < 1 || column > column_count())
        return;
    model_->set_heading(column - 1, heading);
    fit_->set_share(column - 1, percent);
}

QSize ctVList::sizeHint() const
{
    // The width is ColumnFit's hint for the columns; the height is QTableView's own.
    return {fit_->view_width_hint(), QTableView::sizeHint().height()};
}

int ctVList::row_count() const { return row_count_; }

// row_count_ changes at once even when the model change is deferred. set_row_count(200) inside
// GetData makes row_count() return 200 immediately, while the view keeps the old rows until the
// timer runs.
void ctVList::set_row_count(int count)
{
    row_count_ = std::max(0, count);
    const int rows = row_count_;
    run_or_defer([this, rows] {
        const int before = model_->rowCount();
        // Rows added below the last shown one change the scroll bar only: the list is not drawn
        // again for them (a page that grows the list ahead of the user costs no drawing).
        const bool below = rows > before && before > 0 && isVisible()
                           && rowViewportPosition(before - 1) + rowHeight(before - 1) >= viewport()->height();
        model_->set_rows(rows);
        // The flag is set after set_rows and read by the next doItemsLayout.
        rows_added_below_ = below;
    });
}

void ctVList::doItemsLayout()
{
    // Without the flag, a normal full layout; with it, only geometry (scroll bars and headers) is
    // updated, once, and the flag is cleared so the following layout is full again.
    if (!rows_added_below_) {
        QTableView::doItemsLayout();
        return;
    }
    rows_added_below_ = false;
    updateGeometries();
    if (!verticalHeader()->updatesEnabled())
        verticalHeader()->setUpdatesEnabled(true);
}

void ctVList::refresh()
{
    // Deferred inside GetData. Clearing the cache makes every shown row go through GetData again
    // when the viewport repaints.
    run_or_defer([this] {
        rows_added_below_ = false;
        model_->refresh();
        viewport()->update();
    });
}

void ctVList::refresh_row(int row)
{
    run_or_defer([this, row] {
        // Row from 1; 0 or less is ignored.
        if (row >= 1)
            model_->refresh_row(row - 1);
    });
}

int ctVList::current_row() const
{
    // No current index reads as row 0.
    return currentIndex().isValid() ? currentIndex().row() + 1 : 0;
}

void ctVList::set_current_row(int row)
{
    run_or_defer([this, row] {
        // The range is checked against the model when the change runs. Because queued changes keep
        // their order, a row count set earlier in the same handler is already applied.
        if (row >= 1 && row <= model_->rowCount()) {
            const QModelIndex target = model_->index(row - 1, 0);
            // A list still at its top stays there: a paged list whose data ends while it fills
            // the first screen makes its last row current, and the user wants to see the first.
            const bool scroll = verticalScrollBar()->value() > 0;
            // setCurrentIndex scrolls to the new row only while autoScroll is on; switching it off
            // for a list at its top keeps the first row in view. The old setting is restored
            // afterwards.
            const bool auto_scroll = hasAutoScroll();
            setAutoScroll(scroll && auto_scroll);
            setCurrentIndex(target);
            setAutoScroll(auto_scroll);
            if (scroll)
                scrollTo(target);
        } else {
            // Row 0 or a row past the count leaves no current row.
            setCurrentIndex(QModelIndex());
        }
    });
}

void ctVList::set_cell_text(int column, const QString& text)
{
    // Only while a GetData handler is filling a row; outside it, or for a column outside the row,
    // the call does nothing.
    if (model_->filling && column >= 1 && column <= model_->filling->size())
        (*model_->filling)[column - 1].text = text;
}

void ctVList::set_cell_back_color(int column, const QColor& color)
{
    if (model_->filling && column >= 1 && column <= model_->filling->size())
        (*model_->filling)[column - 1].back = color;
}

void ctVList::set_cell_alignment(int column, int alignment)
{
    if (model_->filling && column >= 1 && column <= model_->filling->size())
        (*model_->filling)[column - 1].alignment = alignment;
}

void ctVList::run_or_defer(std::function<void()> change)
{
    // Outside GetData a change runs at once.
    if (!in_get_data_) {
        change();
        return;
    }
    // The view is drawing: changing the model now would pull rows from under it.
    deferred_.push_back(std::move(change));
    // One timer serves a whole batch, and the changes run in the order they came.
    if (!deferred_scheduled_) {
        deferred_scheduled_ = true;
        // A zero-delay single shot runs once control is back in the event loop, after the drawing
        // that raised GetData; tying it to this means it never fires after the list is gone.
        QTimer::singleShot(0, this, &ctVList::run_deferred);
    }
}

void ctVList::run_deferred()
{
    // The flag is cleared and the queue moved out before running, so a change that queues more
    // work starts a fresh queue and timer instead of growing the vector being walked.
    deferred_scheduled_ = false;
    auto changes = std::move(deferred_);
    deferred_.clear();
    for (auto& change : changes)
        change();
}

void ctVList::focusInEvent(QFocusEvent* event)
{
    // Not QTableView's: that makes the first row current, and 0 (none) must stay.
    QAbstractScrollArea::focusInEvent(event);
    // Repaints so that drawing which depends on focus, such as the selection colour, catches up.
    viewport()->update();
}

void ctVList::mouseReleaseEvent(QMouseEvent* event)
{
    // Decided before the base handler runs: Click is emitted only for a left-button release over a
    // row, never over empty space.
    const bool on_row = event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
    QTableView::mouseReleaseEvent(event);
    if (on_row)
        emit Click();
}

void ctVList::mouseDoubleClickEvent(QMouseEvent* event)
{
    const bool on_row = event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
    QTableView::mouseDoubleClickEvent(event);
    if (on_row)
        emit DblClick();
}

void ctVList::keyPressEvent(QKeyEvent* event)
{
    // Keys with an ASCII code (via KeyCodes.h) are reported before the base handler moves the
    // current row. The base always runs afterwards, so a handler cannot swallow the key.
    if (const int ascii = key_ascii(*event))
        emit KeyPress(ascii);
    QTableView::keyPressEvent(event);
}

}  // namespace orbisk::controls
