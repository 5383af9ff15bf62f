#pragma once
// Virtual list (ctVList): holds no data. For every row it shows it raises
// GetData(row), rows numbered from 1; the handler fills the row with
// set_cell_text, set_cell_back_color and set_cell_alignment. Current row 0 is none.
//
// The GetData handler may set the row count, refresh, refresh a row or set the
// current row (to fetch the next page as the user scrolls): those take effect
// once the list has finished drawing.

#include <QTableView>

#include <functional>
#include <vector>

namespace orbisk::controls {

class ColumnFit;
class VListModel;

class ctVList : public QTableView {
    Q_OBJECT
public:
    explicit ctVList(QWidget* parent = nullptr);

    int column_count() const;
    void set_column_count(int count);
    // Column from 1; the width is the windows' unit, turned into pixels for the list's font
    // (ColumnFit.h); the widest column takes the list's spare width.
    void set_column(int column, const QString& heading, int width);
    // The column's share of the list's width in percent: the shares are scaled to fill the list,
    // keeping their proportions, and no column is narrower than its heading.
    void set_column_share(int column, const QString& heading, int percent);
    QSize sizeHint() const override;
    void doItemsLayout() override;

    int row_count() const;
    void set_row_count(int count);
    void refresh();
    void refresh_row(int row);

    int current_row() const;
    void set_current_row(int row);

    // Only inside GetData, for the row asked for; columns from 1.
    void set_cell_text(int column, const QString& text);
    void set_cell_back_color(int column, const QColor& color);
    void set_cell_alignment(int column, int alignment);  // 0 left, 1 right, 2 centre

signals:
    void GetData(int row);
    void Click();
    void DblClick();
    void KeyPress(int key_ascii);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class VListModel;
    void run_or_defer(std::function<void()> change);
    void run_deferred();

    VListModel* model_;
    ColumnFit* fit_;
    int row_count_ = 0;
    bool in_get_data_ = false;
    bool deferred_scheduled_ = false;
    bool rows_added_below_ = false;  // the next layout only updates the scroll bars
    std::vector<std::function<void()>> deferred_;
};

}  // namespace orbisk::controls
