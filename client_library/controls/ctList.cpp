#include "controls/ctList.h"

#include "controls/ColumnFit.h"

#include <QHeaderView>
#include <algorithm>
#include <cstdint>
#include <QLabel>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orbisk::controls {

namespace {

constexpr int key_role = Qt::UserRole;

int button_number(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton: return ctList::RightButton;
    case Qt::MiddleButton: return ctList::MiddleButton;
    default: return ctList::LeftButton;
    }
}

// Rows a little taller than Qt's tightest, like the other lists of the windows.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 4);
    }
};

// Tells the list's view of a change in one cell of a row it shows (none for a row in no view yet).
void cell_changed(QTreeWidgetItem* item, int column, int role);

// A row keeps its cells as one list of texts and takes its alignment from its column, so that
// thousands of rows cost an allocation or two each instead of one per cell and role.
class RowItem : public QTreeWidgetItem {
public:
    RowItem(const ctList& list, QStringList cells, QString key = {})
        : list_(list), cells_(std::move(cells)), key_(std::move(key))
    {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }

    QVariant data(int column, int role) const override
    {
        const bool in_list = column >= 0 && column < list_.column_count();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return in_list ? QVariant(cells_.value(column)) : QVariant();
        case Qt::TextAlignmentRole:
            return in_list ? QVariant(int(list_.column_alignment(column + 1) | Qt::AlignVCenter)) : QVariant();
        case key_role:
            return column == 0 && !key_.isNull() ? QVariant(key_) : QTreeWidgetItem::data(column, role);
        case Qt::CheckStateRole:
            if (column >= 0 && column < check_columns) {
                const auto state = (checks_ >> (2 * column)) & 3;
                return state == 0 ? QVariant() : QVariant(int(state - 1));
            }
            return QTreeWidgetItem::data(column, role);
        default:
            return QTreeWidgetItem::data(column, role);
        }
    }

    void setData(int column, int role, const QVariant& value) override
    {
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && column >= 0) {
            if (cells_.size() <= column)
                cells_.resize(column + 1);
            cells_[column] = value.toString();
            cell_changed(this, column, role);
        } else if (role == key_role && column == 0) {
            key_ = value.toString();
            cell_changed(this, column, role);
        } else if (role == Qt::CheckStateRole && column >= 0 && column < check_columns) {
            const std::uint64_t state = value.isValid() ? std::uint64_t(std::clamp(value.toInt(), 0, 2)) + 1 : 0;
            const std::uint64_t checks = (checks_ & ~(std::uint64_t{3} << (2 * column))) | state << (2 * column);
            plain_ = false;
            if (checks == checks_)
                return;
            checks_ = checks;
            cell_changed(this, column, role);
        } else {
            QTreeWidgetItem::setData(column, role, value);
            plain_ = false;
        }
    }

    const QStringList& cells() const { return cells_; }

    // Another row's cells and key in this item, the item's own left in the row in exchange; the
    // list tells its model once for all rows.
    void swap(ctList::Row& row)
    {
        cells_.swap(row.cells);
        key_.swap(row.key);
    }
    // Nothing but cells and key: a check cell or other data would stay with the next row put here.
    bool plain() const { return plain_; }

private:
    // The check cells of the first columns, two bits each: 0 none, else 1 + the state. A box
    // set through the item's own values costs a list per column and a notice search per cell.
    static constexpr int check_columns = 32;

    const ctList& list_;
    QStringList cells_;
    QString key_;
    std::uint64_t checks_ = 0;
    bool plain_ = true;
};

}  // namespace

// The tree view under the list: turns Qt's mouse handling into the list's events.
// A right click chooses no row by itself; the window decides what it selects.
class ListView : public QTreeWidget {
public:
    explicit ListView(ctList* list) : QTreeWidget(list), list_(list)
    {
        setItemDelegate(new RowDelegate(this));
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setAlternatingRowColors(true);
        setEditTriggers(NoEditTriggers);
        setSelectionBehavior(SelectRows);
        setSelectionMode(SingleSelection);
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
        header()->viewport()->installEventFilter(this);
        fit = new ColumnFit(this, header());
    }

    // Wide enough for the columns' widths, high enough for a dozen rows.
    QSize sizeHint() const override
    {
        const int row = fontMetrics().height() + 6;
        return {fit->view_width_hint(), header()->sizeHint().height() + 12 * row + 2 * frameWidth()};
    }

    ColumnFit* fit;

    // The notice QTreeWidgetItem::setData sends for a value it stores: a row keeps its cells
    // itself, and the item's own notice spans only the columns the item stores, none here.
    void cell_changed(QTreeWidgetItem* item, int column, int role)
    {
        const QModelIndex at = indexFromItem(item, column);
        if (!at.isValid())
            return;
        const QList<int> roles = role == Qt::DisplayRole || role == Qt::EditRole
                                     ? QList<int>{Qt::DisplayRole, Qt::EditRole}
                                     : QList<int>{role};
        emit model()->dataChanged(at, at, roles);
    }

protected:
    // Qt makes the first row current when a list without one gets the focus; this
    // list keeps no current row until the user or code chooses one.
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        emit list_->MouseDown(button_number(event->button()));
        if (event->button() == Qt::RightButton) {
            const QModelIndex at = indexAt(event->position().toPoint());
            if (at.isValid())
                emit list_->RowRightClick(at.row());
            event->accept();
            return;
        }
        QTreeWidget::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QModelIndex at = indexAt(event->position().toPoint());
        const bool on_row = event->button() == Qt::LeftButton && at.isValid();
        QTreeWidget::mouseReleaseEvent(event);
        if (on_row) {
            emit list_->Click();
            emit list_->CellClick(at.row(), at.column() + 1);
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const QModelIndex at = indexAt(event->position().toPoint());
        QTreeWidget::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton && at.isValid())
            emit list_->DblClick();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == header()->viewport() && event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                const int column = header()->logicalIndexAt(mouse->position().toPoint());
                if (column >= 0)
                    emit list_->HeaderRightClick(column + 1);
                return true;
            }
        }
        return QTreeWidget::eventFilter(watched, event);
    }

private:
    ctList* list_;
};

namespace {

void cell_changed(QTreeWidgetItem* item, int column, int role)
{
    if (auto* view = static_cast<ListView*>(item->treeWidget()))
        view->cell_changed(item, column, role);
}

}  // namespace

ctList::ctList(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), view_(new ListView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    title_->setVisible(false);
    title_->setStyleSheet("font-weight: bold; padding: 2px;");
    layout->addWidget(title_);
    layout->addWidget(view_);
    setFocusProxy(view_);
    view_->setColumnCount(0);
    connect(view_, &QTreeWidget::currentItemChanged, this, [this] { emit SelChange(); });
}

QTreeWidget* ctList::view() const { return view_; }

void ctList::add_column(const QString& heading, int width, Qt::Alignment alignment)
{
    const int column = view_->columnCount();
    view_->setColumnCount(column + 1);
    view_->headerItem()->setText(column, heading);
    view_->headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
    alignments_.append(alignment);
    // An untitled column stays out of sight until one of its cells holds something.
    view_->setColumnHidden(column, heading.isEmpty());
    view_->fit->set_width(column, width, !(alignment & Qt::AlignRight));
}

int ctList::column_count() const { return view_->columnCount(); }

int ctList::column_width(int column) const
{
    return column >= 1 && column <= column_count() ? view_->fit->width(column - 1) : 0;
}

void ctList::set_column_width(int column, int width)
{
    if (column >= 1 && column <= column_count())
        view_->fit->set_width(column - 1, width, !(alignments_.value(column - 1) & Qt::AlignRight));
}

void ctList::reveal_column(int c, const QString& text) const
{
    if (!text.isEmpty() && view_->isColumnHidden(c)) {
        view_->setColumnHidden(c, false);
        view_->fit->refit();
    }
}

QTreeWidgetItem* ctList::item(int row) const
{
    return row >= 0 && row < view_->topLevelItemCount() ? view_->topLevelItem(row) : nullptr;
}

bool ctList::valid_cell(int row, int column) const
{
    return item(row) && column >= 1 && column <= column_count();
}

void ctList::reveal_columns(const QList<Row>& rows) const
{
    for (int c = 0; c < column_count(); ++c) {
        if (!view_->isColumnHidden(c))
            continue;
        for (const Row& row : rows) {
            const bool checked = std::any_of(row.checks.begin(), row.checks.end(),
                                             [c](const std::pair<int, int>& k) { return k.first == c + 1; });
            if (!row.cells.value(c).isEmpty() || checked) {
                reveal_column(c, checked ? QStringLiteral("1") : row.cells.at(c));
                break;
            }
        }
    }
}

Qt::Alignment ctList::column_alignment(int column) const
{
    return alignments_.value(column - 1, Qt::AlignLeft);
}

void ctList::add_row(const QString& row_text)
{
    insert_row(row_count(), row_text);
}

void ctList::insert_row(int row, const QString& row_text)
{
    QList<Row> one{{row_text.split(QChar(10)), QString()}};
    reveal_columns(one);
    view_->insertTopLevelItem(std::clamp(row, 0, row_count()), new RowItem(*this, std::move(one[0].cells)));
}

void ctList::add_rows(QList<Row> rows)
{
    reveal_columns(rows);
    append_items(rows, 0);
}

void ctList::append_items(QList<Row>& rows, qsizetype from)
{
    if (from >= rows.size())
        return;
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size() - from);
    for (qsizetype row = from; row < rows.size(); ++row) {
        auto* item = new RowItem(*this, std::move(rows[row].cells), std::move(rows[row].key));
        // Set while the item is in no view: no notice per cell.
        for (const auto& [column, value] : rows[row].checks)
            if (column >= 1 && column <= column_count())
                item->setCheckState(column - 1, value ? Qt::Checked : Qt::Unchecked);
        items.append(item);
    }
    view_->addTopLevelItems(items);
}

void ctList::replace_rows(QList<Row> rows)
{
    const int shown = row_count();
    const int kept = std::min<int>(shown, rows.size());
    // An item takes only cells and key from another row: rows with check cells are made anew.
    bool plain = std::none_of(rows.begin(), rows.end(), [](const Row& r) { return !r.checks.isEmpty(); });
    for (int row = 0; row < kept && plain; ++row)
        plain = static_cast<const RowItem*>(view_->topLevelItem(row))->plain();
    // Items are taken away one by one: when most of them would go, making the list anew is cheaper.
    if (!plain || rows.size() < shown / 2) {
        clear();
        add_rows(std::move(rows));
        return;
    }
    // As after clear(): no current row, nothing selected.
    view_->setCurrentItem(nullptr);
    view_->clearSelection();
    reveal_columns(rows);
    for (int row = shown; row > rows.size(); --row)
        delete view_->topLevelItem(row - 1);
    for (int row = 0; row < kept; ++row)
        static_cast<RowItem*>(view_->topLevelItem(row))->swap(rows[row]);
    // One change for all rows kept: an item's own notice looks the item up among all of them.
    if (kept > 0) {
        QAbstractItemModel* model = view_->model();
        emit model->dataChanged(model->index(0, 0), model->index(kept - 1, model->columnCount() - 1));
    }
    append_items(rows, kept);
    rows.resize(kept);
    spare_rows_ = std::move(rows);
}

void ctList::remove_row(int row)
{
    delete item(row);
}

void ctList::clear()
{
    view_->clear();
    spare_rows_.clear();
}

int ctList::row_count() const { return view_->topLevelItemCount(); }

int ctList::current_row() const
{
    QTreeWidgetItem* current = view_->currentItem();
    return current ? view_->indexOfTopLevelItem(current) : -1;
}

void ctList::set_current_row(int row)
{
    QTreeWidgetItem* target = item(row);
    if (target)
        view_->setCurrentItem(target);
    else
        view_->setCurrentItem(nullptr);
}

QString ctList::row_text(int row) const
{
    QTreeWidgetItem* it = item(row);
    if (!it)
        return {};
    QStringList cells;
    for (int c = 0; c < column_count(); ++c)
        cells.append(it->text(c));
    return cells.join(QChar(10));
}

void ctList::set_row_text(int row, const QString& row_text)
{
    QTreeWidgetItem* it = item(row);
    if (!it)
        return;
    const QList<Row> one{{row_text.split(QChar(10)), QString()}};
    reveal_columns(one);
    for (int c = 0; c < column_count(); ++c)
        it->setText(c, one[0].cells.value(c));
}

QString ctList::row_key(int row) const
{
    QTreeWidgetItem* it = item(row);
    return it ? it->data(0, key_role).toString() : QString();
}

void ctList::set_row_key(int row, const QString& key)
{
    if (QTreeWidgetItem* it = item(row))
        it->setData(0, key_role, key);
}

QString ctList::cell_text(int row, int column) const
{
    return valid_cell(row, column) ? item(row)->text(column - 1) : QString();
}

void ctList::set_cell_text(int row, int column, const QString& text)
{
    if (valid_cell(row, column)) {
        item(row)->setText(column - 1, text);
        reveal_column(column - 1, text);
    }
}

int ctList::check_cell(int row, int column) const
{
    return valid_cell(row, column) && item(row)->checkState(column - 1) == Qt::Checked ? 1 : 0;
}

void ctList::set_check_cell(int row, int column, int value)
{
    // No ItemIsUserCheckable: the box is drawn, but a click leaves it alone.
    if (valid_cell(row, column)) {
        item(row)->setCheckState(column - 1, value ? Qt::Checked : Qt::Unchecked);
        reveal_column(column - 1, QStringLiteral("1"));
    }
}

void ctList::set_multi_select(bool on)
{
    view_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void ctList::select_row(int row, bool selected)
{
    if (QTreeWidgetItem* it = item(row))
        it->setSelected(selected);
}

bool ctList::is_row_selected(int row) const
{
    QTreeWidgetItem* it = item(row);
    return it && it->isSelected();
}

QString ctList::title() const { return title_->text(); }

void ctList::set_title(const QString& title)
{
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
}

ListReport ctList::report() const
{
    ListReport report;
    report.title = report_title;
    report.sub_title = report_sub_title;
    report.title_font_size = report_title_font_size;
    report.body_font_size = report_body_font_size;
    QList<int> shown;
    for (int c = 0; c < column_count(); ++c) {
        const int width = view_->fit->width(c);
        if (view_->isColumnHidden(c) || width == 0)
            continue;
        shown.append(c);
        report.columns.append({view_->headerItem()->text(c), width, alignments_.value(c)});
    }
    for (int r = 0; r < row_count(); ++r) {
        const QTreeWidgetItem* it = view_->topLevelItem(r);
        QStringList cells;
        for (const int c : shown) {
            const QVariant check = it->data(c, Qt::CheckStateRole);
            cells.append(check.isValid() ? QString::number(check.toInt() == Qt::Checked ? 1 : 0) : it->text(c));
        }
        report.rows.append(cells);
    }
    return report;
}

}  // namespace orbisk::controls
