/*
 * Lays out a print document as pages of positioned text, fill and line items in twips. write_line
 * and add_table append at cursor_, and make_room starts a new page through begin_page when the
 * next item will not fit. begin_page emits NewPage so that a handler can write a page heading, and
 * records where that heading ends. While a table is open (table_), each continuation page repeats
 * its header row. Any write first opens the document through ensure_open, which after end_doc
 * starts over with no pages.
 */
#include "platform/print/Document.h"

#include <QFontMetricsF>
#include <QPageSize>

namespace orbisk::print {

namespace {

// Inner cell margin on each side, so text in a cell is its column width minus twice this.
constexpr double cell_padding_x = 40;  // twips
constexpr double cell_padding_y = 30;
constexpr double grid_width = 10;
const QColor grid_color(90, 90, 90);

// Greedy word wrap; blanks inside a line are kept, since texts line up with them.
QStringList wrap_text(const QString& text, const QFontMetricsF& metrics, double width)
{
    QStringList lines;
    QString rest = text;
    // Each pass cuts one line. fit grows to the longest prefix that fits, but is at least one
    // character, so one over-wide character still makes progress. lastIndexOf searches back from
    // index fit, so a blank just past the fitting prefix is used. A blank at index 0 is ignored
    // and the text is cut at fit. Example: if "ab c" fits and "ab cd" does not, fit is 4, the
    // blank is at 2, the line is "ab", and the rest becomes "cd".
    while (metrics.horizontalAdvance(rest) > width && rest.size() > 1) {
        qsizetype fit = 1;
        while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width)
            ++fit;
        const qsizetype blank = rest.lastIndexOf(u' ', fit);
        const qsizetype cut = blank > 0 ? blank : fit;
        lines << rest.left(cut);
        rest = rest.mid(cut);
        if (blank > 0)
            while (rest.startsWith(u' '))
                rest.remove(0, 1);
    }
    // The remainder always becomes the last line, so empty text gives one empty line.
    lines << rest;
    return lines;
}

}  // namespace

Document::Document(QObject* parent) : QObject(parent) {}

const QFontMetricsF& Document::metrics(const FontSpec& font) const
{
    // Metrics are cached by size and weight, because wrapping measures many prefixes.
    const auto key = std::pair{font.size_pt, font.bold};
    auto it = metrics_.find(key);
    if (it == metrics_.end())
        it = metrics_.emplace(key, QFontMetricsF(layout_font(font))).first;
    return it->second;
}

double Document::unbroken_width(const QString& text, const FontSpec& font) const
{
    double widest = 0;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
        widest = qMax(widest, metrics(font).horizontalAdvance(word));
    // A hair more than the wrap's test needs, so that rounding never breaks the word.
    return widest + 2 * cell_padding_x + 1;
}

double Document::line_height(const FontSpec& font) const { return metrics(font).lineSpacing(); }

QSizeF Document::paper_size() const
{
    const QSizeF mm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    // A4 in millimetres, converted to twips (a tenth of twips_per_cm per mm); landscape swaps
    // width and height.
    const QSizeF twips = mm * (twips_per_cm / 10.0);
    return orientation_ == QPageLayout::Landscape ? twips.transposed() : twips;
}

void Document::set_orientation(QPageLayout::Orientation orientation) { orientation_ = orientation; }

void Document::set_font_size(double points)
{
    // A size of zero or below is ignored.
    if (points > 0)
        font_.size_pt = points;
}

void Document::set_bold(bool bold) { font_.bold = bold; }

void Document::start_doc()
{
    // Clears earlier pages and any open table, then opens the first page, which runs NewPage.
    pages_.clear();
    table_.reset();
    open_ = true;
    begin_page();
    emit changed();
}

void Document::end_doc()
{
    open_ = false;
    table_.reset();
    emit changed();
}

void Document::ensure_open()
{
    if (!open_)
        start_doc();
}

void Document::begin_page()
{
    Page page;
    page.size = paper_size();
    if (header_item_) {
        page.header = *header_item_;
        // The header takes this page's usable width, which differs between portrait and landscape.
        page.header->rect.setWidth(page.size.width() - margin_left - margin_right);
    }
    pages_.push_back(std::move(page));
    cursor_ = margin_top;
    // Whatever the handler writes stays on this page, however long: a heading that overflowed into
    // a further page would raise NewPage again without end.
    in_new_page_ = true;
    emit NewPage();
    in_new_page_ = false;
    // make_room will not break a page while the cursor is still at the heading's end. An item
    // taller than a page, placed right after the heading, therefore stays on that page instead of
    // opening new pages without end.
    heading_end_ = cursor_;
}

void Document::set_header(const QString& text)
{
    header_text_ = text;
    const double width = paper_size().width() - margin_left - margin_right;
    // Kept in header_item_ for later pages, and applied to the current page too.
    header_item_ = TextItem{QRectF(margin_left, header_top, width, line_height(font_)), text, font_, Qt::AlignLeft};
    if (!pages_.empty()) {
        pages_.back().header = *header_item_;
        emit changed();
    }
}

bool Document::fits(double height) const
{
    return cursor_ + height <= pages_.back().size.height() - margin_bottom;
}

void Document::make_room(double height)
{
    // No new page when the item fits, while NewPage's handler is writing, or when nothing has been
    // placed below the heading yet.
    if (fits(height) || in_new_page_ || cursor_ <= heading_end_)
        return;
    begin_page();
    // Repeats the open table's header row at the top of the continuation page.
    if (table_)
        place_header_row();
}

void Document::write_line(const QString& text)
{
    ensure_open();
    const double height = line_height(font_);
    const double width = pages_.back().size.width() - margin_left - margin_right;
    // Each wrapped line gets its own room check, so a long paragraph can continue on the next
    // page.
    for (const QString& line : wrap_text(text, metrics(font_), width)) {
        make_room(height);
        pages_.back().items.push_back(
            TextItem{QRectF(margin_left, cursor_, width, height), line, font_, Qt::AlignLeft});
        cursor_ += height;
    }
    emit changed();
}

QStringList Document::split_cells(const QString& row, size_t column_count) const
{
    // Example with 3 columns: "a|b|c|d" gives a, b, "c|d", and "a" gives a plus two empty cells.
    // With 0 columns, cells are neither merged nor padded.
    QStringList cells = row.split(u'|');
    // A cell text that itself holds "|" would spill into further cells; keep it whole in the last one.
    if (column_count > 0 && size_t(cells.size()) > column_count) {
        const QStringList tail = cells.mid(qsizetype(column_count) - 1);
        cells = cells.mid(0, qsizetype(column_count) - 1);
        cells << tail.join(u'|');
    }
    while (size_t(cells.size()) < column_count)
        cells << QString();
    return cells;
}

std::vector<QStringList> Document::wrap_cells(const Table& table, const QStringList& cells, const FontSpec& font) const
{
    std::vector<QStringList> wrapped;
    for (size_t c = 0; c < table.columns.size(); ++c)
        wrapped.push_back(
            wrap_text(cells[qsizetype(c)], metrics(font), table.columns[c].width - 2 * cell_padding_x));
    return wrapped;
}

double Document::row_height(const std::vector<QStringList>& wrapped, const FontSpec& font) const
{
    // At least one line, so an empty row keeps its height. Example: cells of 1, 3 and 2 lines give
    // 3 × line_height + 60 twips.
    qsizetype lines = 1;
    for (const QStringList& cell : wrapped)
        lines = qMax(lines, cell.size());
    return double(lines) * line_height(font) + 2 * cell_padding_y;
}

void Document::place_row(const Table& table, const QStringList& cells, const FontSpec& font, const QColor& shade)
{
    const std::vector<QStringList> wrapped = wrap_cells(table, cells, font);
    const double height = row_height(wrapped, font);
    // Room is made for the whole row, so a row is never split across pages.
    make_room(height);
    Page& page = pages_.back();
    const double top = cursor_;
    double total = 0;
    for (const TableColumn& column : table.columns)
        total += column.width;
    if (shade.isValid())
        page.items.push_back(FillItem{QRectF(margin_left, top, total, height), shade});

    const double line = line_height(font);
    double x = margin_left;
    for (size_t c = 0; c < table.columns.size(); ++c) {
        const TableColumn& column = table.columns[c];
        const double width = column.width - 2 * cell_padding_x;
        double y = top + cell_padding_y;
        for (const QString& text : wrapped[c]) {
            page.items.push_back(TextItem{QRectF(x + cell_padding_x, y, width, line), text, font, column.alignment});
            y += line;
        }
        x += column.width;
    }

    // The grid is a top and a bottom line plus one vertical line per column and one at the left
    // edge.
    page.items.push_back(LineItem{QLineF(margin_left, top, margin_left + total, top), grid_color, grid_width});
    page.items.push_back(
        LineItem{QLineF(margin_left, top + height, margin_left + total, top + height), grid_color, grid_width});
    x = margin_left;
    page.items.push_back(LineItem{QLineF(x, top, x, top + height), grid_color, grid_width});
    for (const TableColumn& column : table.columns) {
        x += column.width;
        page.items.push_back(LineItem{QLineF(x, top, x, top + height), grid_color, grid_width});
    }
    cursor_ = top + height;
}

void Document::place_header_row()
{
    if (!table_ || table_->header.isEmpty())
        return;
    FontSpec font = font_;
    font.bold = true;
    place_row(*table_, table_->header, font, table_->header_shade);
}

void Document::add_table(const QString& format, const QString& header, const QString& rows,
                         const QColor& header_shade, const QColor& body_shade, bool append)
{
    std::vector<TableColumn> columns;
    // When appending to an open table, its columns are kept and format is not parsed at all.
    if (!append || !table_)
        columns = parse_column_format(format);
    const size_t count = table_ && append ? table_->columns.size() : columns.size();
    std::vector<QStringList> cells;
    // Every '\n' ends a row; an empty rows string still gives one row of empty cells.
    for (const QString& row : rows.split(u'\n'))
        cells.push_back(split_cells(row, count));
    // An empty header string means the table has no header row.
    add_table(columns, header.isEmpty() ? QStringList() : split_cells(header, count), cells, header_shade,
              body_shade, append);
}

void Document::add_table(const std::vector<TableColumn>& columns, const QStringList& header,
                         const std::vector<QStringList>& rows, const QColor& header_shade,
                         const QColor& body_shade, bool append)
{
    ensure_open();
    auto padded = [](QStringList cells, size_t count) {
        while (size_t(cells.size()) < count)
            cells << QString();
        return cells;
    };
    // A new table measures its header and its first body row together and makes room for both, so
    // the header never stands alone at the foot of a page.
    if (!append || !table_) {
        Table table;
        table.columns = columns;
        if (!header.isEmpty())
            table.header = padded(header, columns.size());
        table.header_shade = header_shade;
        table.body_shade = body_shade;
        // The header row does not stay behind alone at the foot of a page.
        FontSpec bold = font_;
        bold.bold = true;
        const double header_height =
            table.header.isEmpty() ? 0 : row_height(wrap_cells(table, table.header, bold), bold);
        const QStringList first_row = rows.empty() ? QStringList() : padded(rows.front(), columns.size());
        // The old table is closed first, so that a page started by this make_room does not repeat
        // the old table's header.
        table_.reset();
        make_room(header_height + row_height(wrap_cells(table, padded(first_row, columns.size()), font_), font_));
        table_ = std::move(table);
        place_header_row();
    }
    // When appending, the rows continue under the earlier ones with no new header row.
    for (const QStringList& row : rows)
        place_row(*table_, padded(row, table_->columns.size()), font_, table_->body_shade);
    emit changed();
}

}  // namespace orbisk::print
