/*
 * Builds a multi-column combo box on a QStandardItemModel that is shown through a headerless tree
 * view. Each row holds one cell per data column plus a last summary column that joins the
 * non-empty parts; the closed box shows that column, and the drop-down hides it. ensure_columns
 * grows the model when an item or a heading list has more parts, and the summary column stays
 * last. A text that no item has is kept in free_text_ and shown as the placeholder, with no item
 * current, until an index is chosen again.
 */
#include "controls/ctCombo.h"

#include "controls/ColumnFit.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

namespace orbisk::controls {

namespace {
// Item keys are stored as user data on the first cell of their row.
constexpr int key_role = Qt::UserRole;
}

// The model's last column holds what the closed box shows: the item's columns
// side by side. The drop-down hides it and shows the columns themselves.
ctCombo::ctCombo(QWidget* parent)
    : QComboBox(parent), model_(new QStandardItemModel(0, 2, this)), popup_(new QTreeView(this))
{
    popup_->setRootIsDecorated(false);
    popup_->setUniformRowHeights(true);
    popup_->setAllColumnsShowFocus(true);
    popup_->setHeaderHidden(true);
    popup_->header()->setStretchLastSection(false);
    setModel(model_);
    setView(popup_);
    setModelColumn(1);
    popup_->setColumnHidden(1, true);
    // A valid index clears the free text and the placeholder; SelChange is raised for every index
    // change, including a change to -1.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            free_text_.clear();
            setPlaceholderText(QString());
        }
        emit SelChange();
    });
    // activated fires only when the user chooses an item, not on setCurrentIndex, so Click comes
    // from the user alone.
    connect(this, &QComboBox::activated, this, &ctCombo::Click);
}

int ctCombo::data_columns() const { return model_->columnCount() - 1; }

void ctCombo::set_columns(const QStringList& headings, const QList<int>& widths)
{
    ensure_columns(int(headings.size()));
    for (int c = 0; c < headings.size(); ++c)
        model_->setHorizontalHeaderItem(c, new QStandardItem(headings.at(c)));
    // The header is shown only when at least one heading is non-empty.
    popup_->setHeaderHidden(headings.join(QString()).isEmpty());
    // The ColumnFit is created on the first call and reused after that.
    if (!fit_)
        fit_ = new ColumnFit(popup_, popup_->header());
    for (int c = 0; c < widths.size(); ++c)
        fit_->set_width(c, widths.at(c));
}

void ctCombo::showPopup()
{
    // The drop-down is wide enough for its columns, however narrow the box.
    if (fit_)
        popup_->setMinimumWidth(fit_->view_width_hint());
    QComboBox::showPopup();
}

void ctCombo::ensure_columns(int columns)
{
    const int have = data_columns();
    if (columns <= have)
        return;
    // New columns are inserted before the summary column, which stays last; existing rows get
    // empty cells so that item() finds a cell everywhere.
    model_->insertColumns(have, columns - have);
    for (int r = 0; r < model_->rowCount(); ++r) {
        for (int c = have; c < columns; ++c)
            model_->setItem(r, c, new QStandardItem);
    }
    // The summary column now has index columns, and it is the only column hidden.
    setModelColumn(columns);
    for (int c = 0; c <= columns; ++c)
        popup_->setColumnHidden(c, c == columns);
}

void ctCombo::clear_items()
{
    model_->removeRows(0, model_->rowCount());
}

void ctCombo::add_item(const QString& row_text)
{
    // Parts are split at line feeds; for example "A1\nApples" gives two data columns and the
    // summary "A1  Apples".
    const QStringList parts = row_text.split(QChar(10));
    ensure_columns(int(parts.size()));
    QList<QStandardItem*> row;
    QStringList shown;
    // Each data column gets a cell, empty where the text has fewer parts; empty parts are left out
    // of the summary.
    for (int c = 0; c < data_columns(); ++c) {
        const QString part = parts.value(c);
        row.append(new QStandardItem(part));
        if (!part.isEmpty())
            shown.append(part);
    }
    row.append(new QStandardItem(shown.join(QStringLiteral("  "))));
    if (model_->rowCount() > 0) {
        model_->appendRow(row);
        return;
    }
    // QComboBox makes a first item current on its own; this box leaves that to code.
    const QSignalBlocker quiet(this);
    // With signals blocked, neither the first row's automatic selection nor its reset to -1 raises
    // SelChange.
    model_->appendRow(row);
    setCurrentIndex(-1);
}

QString ctCombo::item_text(int index, int column) const
{
    if (index < 0 || index >= count() || column < 1 || column > data_columns())
        return {};
    // Callers count columns from 1, the model from 0.
    return model_->item(index, column - 1)->text();
}

QString ctCombo::item_key(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return model_->item(index, 0)->data(key_role).toString();
}

void ctCombo::set_item_key(int index, const QString& key)
{
    if (index >= 0 && index < count())
        model_->item(index, 0)->setData(key, key_role);
}

void ctCombo::set_current_index(int index)
{
    // Any out-of-range index, not only -1, chooses no item.
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

QString ctCombo::text() const
{
    // With no item current, text is the free text last given to set_text.
    return currentIndex() >= 0 ? item_text(currentIndex()) : free_text_;
}

void ctCombo::set_text(const QString& text)
{
    for (int i = 0; i < count(); ++i) {
        // The first item whose first column matches is chosen, and the index change also clears
        // the free text.
        if (item_text(i) == text) {
            setCurrentIndex(i);
            return;
        }
    }
    // The free text is stored before the index goes to -1, so the SelChange handler already reads
    // it through text().
    free_text_ = text;
    setPlaceholderText(text);
    setCurrentIndex(-1);
}

}  // namespace orbisk::controls
