#pragma once
// Column widths that follow the font, shared by the list, the virtual list, the grid and the
// combo's drop-down. The windows give widths in their own unit: pixels at a font whose digits
// are 7 pixels wide (a 9-point font on a 96-dpi screen). The control converts them once, here:
// - each width grows and shrinks with the width of the digits of the view's font;
// - no column is narrower than its heading;
// - the widest text column takes what the view has beyond the widths;
// - a width of 0 keeps the column out of sight.
// Or the columns are shares of the view's width: scaled to fill it, keeping their proportions,
// and again never narrower than their headings.

#include <QList>
#include <QObject>

class QAbstractItemView;
class QFont;
class QHeaderView;

namespace orbisk::controls {

// A width in the windows' unit, in pixels for the font.
int column_pixels(const QFont& font, int units);

class ColumnFit : public QObject {
public:
    ColumnFit(QAbstractItemView* view, QHeaderView* header);

    // Stored width of a column (sections from 0); a text column may take the spare width.
    void set_width(int section, int units, bool text_column = true);
    int width(int section) const;
    // The column's share of the view's width in percent; once one column has a share, all have.
    void set_share(int section, int percent);

    // The columns' widths without the spare width: what the view needs to show them all.
    int natural_width() const;
    // natural_width plus the view's frame and vertical scroll bar.
    int view_width_hint() const;

    void refit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Column {
        int units = -1;  // -1: not given
        int share = 0;
        bool text = true;
    };
    Column& column(int section);
    int heading_width(int section) const;
    int base_pixels(int section) const;
    void fit_units(int available);
    void fit_shares(int available);
    void user_resized(int section, int new_size);

    QAbstractItemView* view_;
    QHeaderView* header_;
    QList<Column> columns_;
    bool shares_ = false;
    bool fitting_ = false;
};

}  // namespace orbisk::controls
