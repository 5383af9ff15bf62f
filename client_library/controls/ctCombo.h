#pragma once
// Combo box with columns (ctCombo). Items are numbered from 0; -1 is no item.
// An item is added as a row text, as a rule code, line feed, text; the drop-down
// shows its columns, the closed box shows them side by side. Text is the chosen
// item's first column (its code).

#include <QComboBox>

class QStandardItemModel;
class QTreeView;

namespace orbisk::controls {

class ColumnFit;

class ctCombo : public QComboBox {
    Q_OBJECT
public:
    explicit ctCombo(QWidget* parent = nullptr);

    // Headings and widths of the drop-down's columns (widths in the windows' unit,
    // ColumnFit.h); without them it shows as many columns as the items have parts, without
    // headings.
    void set_columns(const QStringList& headings, const QList<int>& widths = {});
    void showPopup() override;

    void clear_items();
    void add_item(const QString& row_text);
    int item_count() const { return count(); }
    QString item_text(int index, int column = 1) const;  // columns from 1
    QString item_key(int index) const;                   // "" for -1
    void set_item_key(int index, const QString& key);

    int current_index() const { return currentIndex(); }
    void set_current_index(int index);  // raises SelChange when the index changes

    // Setting a text that no item has as its code chooses no item and shows the text.
    QString text() const;
    void set_text(const QString& text);

signals:
    void Click();      // the user chose an item
    void SelChange();  // the chosen item changed, by the user or by code

private:
    int data_columns() const;
    void ensure_columns(int columns);

    QStandardItemModel* model_;
    QTreeView* popup_;
    ColumnFit* fit_ = nullptr;
    QString free_text_;
};

}  // namespace orbisk::controls
