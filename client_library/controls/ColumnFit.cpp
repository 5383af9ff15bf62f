/*
 * Converts column widths kept in a unit of 7-pixel digits into pixels for the view's font, and
 * keeps a header's sections fitted to the viewport. ColumnFit stores units or percent shares per
 * section. refit uses fit_shares once any share has been set and fit_units otherwise, and it runs
 * on viewport resizes, font and style changes, and changes in the section count. A guard flag
 * keeps refit's own resizes from being read as user drags, and user_resized turns a drag made with
 * the mouse back into stored units.
 */
#include "controls/ColumnFit.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace orbisk::controls {

namespace {

// The digit width the windows' widths were laid out for.
constexpr double design_digit = 7.0;

double digit_width(const QFont& font)
{
    // The mean advance of the ten digits, so a proportional font gets an average digit width:
    // digits that total 80 pixels give 8.0.
    return QFontMetricsF(font).horizontalAdvance(QStringLiteral("0123456789")) / 10.0;
}

}  // namespace

int column_pixels(const QFont& font, int units)
{
    // Scales by the font's digit width over 7 and rounds to the nearest pixel: 140 units at
    // 8.0-pixel digits give 140 * 8 / 7 = 160 pixels.
    return int(std::lround(units * digit_width(font) / design_digit));
}

ColumnFit::ColumnFit(QAbstractItemView* view, QHeaderView* header)
    : QObject(view), view_(view), header_(header)
{
    // The last section must not stretch by itself, because the fit methods set every width.
    header_->setStretchLastSection(false);
    // Resize events are used only from the viewport; font and style changes count from any of the
    // three watched objects.
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    header_->installEventFilter(this);
    // Every section resize, including those that refit makes, arrives here, and user_resized sorts
    // out the ones that are not user drags.
    connect(header_, &QHeaderView::sectionResized, this,
            [this](int section, int, int new_size) { user_resized(section, new_size); });
    connect(header_, &QHeaderView::sectionCountChanged, this, [this] { refit(); });
}

ColumnFit::Column& ColumnFit::column(int section)
{
    // Grows on demand, so setting section 5 first also creates sections 0 to 4 with units -1, no
    // share and the text flag.
    if (columns_.size() <= section)
        columns_.resize(section + 1);
    return columns_[section];
}

void ColumnFit::set_width(int section, int units, bool text_column)
{
    if (section < 0)
        return;
    Column& c = column(section);
    c.units = std::max(0, units);
    c.text = text_column;
    refit();
}

int ColumnFit::width(int section) const
{
    // Unknown sections and the -1 "not given" marker both read as 0.
    return section >= 0 && section < columns_.size() ? std::max(0, columns_.at(section).units) : 0;
}

void ColumnFit::set_share(int section, int percent)
{
    if (section < 0)
        return;
    // Nothing sets shares_ back, so the control stays in share mode from the first share on.
    shares_ = true;
    column(section).share = std::max(0, percent);
    refit();
}

int ColumnFit::heading_width(int section) const
{
    // The heading's own width, whether or not the header shows.
    return std::max(0, header_->sectionSizeHint(section));
}

int ColumnFit::base_pixels(int section) const
{
    // value() gives a default Column (units -1) for a section that was never set, so that section
    // takes the header's default size.
    const Column c = columns_.value(section);
    // A width of 0 gives 0 pixels even when the heading is wider.
    if (c.units == 0)
        return 0;
    const int own = c.units > 0 ? column_pixels(view_->font(), c.units) : header_->defaultSectionSize();
    // Never narrower than the heading: 60 pixels of units under a 75-pixel heading give 75.
    return std::max(own, heading_width(section));
}

int ColumnFit::natural_width() const
{
    int total = 0;
    for (int s = 0; s < header_->count(); ++s) {
        if (header_->isSectionHidden(s))
            continue;
        // In share mode only the headings count, since shares have no width of their own.
        total += shares_ ? heading_width(s) : base_pixels(s);
    }
    return total;
}

int ColumnFit::view_width_hint() const
{
    // The scroll bar's extent is added whether or not the bar is showing.
    const int scroll_bar = view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_->verticalScrollBar());
    return natural_width() + 2 * view_->frameWidth() + scroll_bar;
}

void ColumnFit::refit()
{
    // The flag stops recursion, since resizeSection emits sectionResized; with no sections there
    // is nothing to fit.
    if (fitting_ || header_->count() == 0)
        return;
    fitting_ = true;
    const int available = view_->viewport()->width();
    if (shares_)
        fit_shares(available);
    else
        fit_units(available);
    fitting_ = false;
}

void ColumnFit::fit_units(int available)
{
    QList<int> widths(header_->count(), 0);
    int total = 0;
    int stretch = -1;
    for (int s = 0; s < header_->count(); ++s) {
        if (header_->isSectionHidden(s))
            continue;
        widths[s] = base_pixels(s);
        total += widths[s];
        const Column c = columns_.value(s);
        // Picks the text column with the most units, and a tie keeps the earlier section. Columns
        // with -1 or 0 units never stretch.
        if (c.text && c.units > 0 && (stretch < 0 || c.units > columns_.value(stretch).units))
            stretch = s;
    }
    // Only spare width is handed out. Widths of 100 and 200 in 400 pixels, with the 200 column
    // stretching, become 100 and 300. Columns that already exceed the viewport keep their base
    // widths.
    if (stretch >= 0 && total < available)
        widths[stretch] += available - total;
    for (int s = 0; s < header_->count(); ++s) {
        if (!header_->isSectionHidden(s))
            header_->resizeSection(s, widths[s]);
    }
}

void ColumnFit::fit_shares(int available)
{
    // Shares scaled to the width; a column whose share is narrower than its heading gets the
    // heading's width and the others share what is left, in their proportions.
    QList<int> shown;
    for (int s = 0; s < header_->count(); ++s) {
        if (!header_->isSectionHidden(s))
            shown.append(s);
    }
    QList<int> widths(header_->count(), 0);
    QList<int> open = shown;
    int left = available;
    // Each pass fixes at most one column at its heading width and then starts again with the rest.
    // The loop ends when a pass fixes none or no column is left open.
    for (bool fixed_one = true; fixed_one && !open.isEmpty();) {
        fixed_one = false;
        int shares = 0;
        for (int s : open)
            shares += columns_.value(s).share;
        for (int i = 0; i < open.size(); ++i) {
            const int s = open.at(i);
            // When all shares are 0, every part is 0, so each column falls back to its heading
            // width, one column per pass.
            const double part = shares > 0 ? double(left) * columns_.value(s).share / shares : 0;
            // With 300 pixels, shares 50/50 and headings of 200 and 40: the first part is 150 <
            // 200, so that column is fixed at 200 and 100 is left. In the next pass the second
            // column's part is 100 >= 40, and it takes the whole rest of 100.
            if (part < heading_width(s)) {
                widths[s] = heading_width(s);
                left -= widths[s];
                open.removeAt(i);
                fixed_one = true;
                break;
            }
        }
        if (!fixed_one) {
            int given = 0;
            for (int i = 0; i < open.size(); ++i) {
                const int s = open.at(i);
                // The last column takes the rounding rest, so that the columns end at the edge.
                widths[s] = i + 1 == open.size() ? left - given
                                                  : int(double(left) * columns_.value(s).share / shares);
                given += widths[s];
            }
        }
    }
    for (int s : shown)
        header_->resizeSection(s, widths[s]);
}

void ColumnFit::user_resized(int section, int new_size)
{
    // Only a column the user drags keeps its new width, as the stored width of the font shown.
    if (fitting_ || shares_ || QGuiApplication::mouseButtons() == Qt::NoButton || section < 0)
        return;
    const double digit = digit_width(view_->font());
    if (digit > 0)
        column(section).units = std::max(1, int(std::lround(new_size * design_digit / digit)));
}

bool ColumnFit::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((watched == view_->viewport() && type == QEvent::Resize)
        || (type == QEvent::FontChange || type == QEvent::StyleChange))
        refit();
    // The event is passed on and not consumed.
    return QObject::eventFilter(watched, event);
}

}  // namespace orbisk::controls
