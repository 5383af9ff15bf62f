#pragma once

#include "platform/print/ColumnFormat.h"
#include "platform/print/PageList.h"

#include <QColor>
#include <QFontMetricsF>
#include <QObject>
#include <QPageLayout>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace orbisk::print {

// The print-preview control's document: text lines and tables laid out once into pages of display
// lists, which the preview widget, a printer and a PDF file all draw the same way.
//
// A document runs from start_doc to end_doc. Each page that begins, the first with start_doc and every
// one that an overflowing line or table row opens, raises NewPage at once, with page_count() already
// counting the new page, so a handler can write the page's heading onto it before the body continues.
class Document : public QObject {
    Q_OBJECT

public:
    explicit Document(QObject* parent = nullptr);

    void set_orientation(QPageLayout::Orientation orientation);  // takes effect at the next page
    QPageLayout::Orientation orientation() const { return orientation_; }

    // Discards any earlier pages and begins page 1.
    void start_doc();
    // Closes the last page; the page count is final.
    void end_doc();
    bool is_open() const { return open_; }

    void set_font_size(double points);
    double font_size() const { return font_.size_pt; }
    void set_bold(bool bold);
    bool bold() const { return font_.bold; }

    // The header of the current page and of the pages that follow, drawn in the top margin in the
    // font current when it is set.
    void set_header(const QString& text);
    QString header() const { return header_text_; }

    // One line of text in the current font, wrapped at the right margin; an empty text is an empty line.
    void write_line(const QString& text);

    // Table rows in `format`'s columns. `rows` holds one row per line, cells separated by "|". Without
    // `append` a new table begins with the header row (unless `header` is empty), shaded with
    // `header_shade`; with `append` the rows continue the table already begun. A table that runs onto a
    // new page repeats its header row below the page's heading. An invalid `body_shade` leaves the body
    // unshaded. Throws std::invalid_argument for a malformed format.
    void add_table(const QString& format, const QString& header, const QString& rows,
                   const QColor& header_shade, const QColor& body_shade, bool append);
    // The same with the columns and cells already apart, for cell texts that may hold "|".
    void add_table(const std::vector<TableColumn>& columns, const QStringList& header,
                   const std::vector<QStringList>& rows, const QColor& header_shade, const QColor& body_shade,
                   bool append);

    // The width of a table column that holds `text` in `font` without breaking a word: its widest
    // word and the cell's padding, in twips.
    double unbroken_width(const QString& text, const FontSpec& font) const;

    int page_count() const { return int(pages_.size()); }
    const std::vector<Page>& pages() const { return pages_; }
    const Page& page(int number) const { return pages_.at(size_t(number - 1)); }  // from 1

    // Page geometry, in twips.
    static constexpr double margin_left = 1.2 * twips_per_cm;
    static constexpr double margin_right = 1.2 * twips_per_cm;
    static constexpr double margin_top = 2.0 * twips_per_cm;
    static constexpr double margin_bottom = 1.5 * twips_per_cm;
    static constexpr double header_top = 0.8 * twips_per_cm;
    QSizeF paper_size() const;

signals:
    void NewPage();
    // The pages changed; a preview redraws.
    void changed();

private:
    struct Table {
        std::vector<TableColumn> columns;
        QStringList header;
        QColor header_shade;
        QColor body_shade;
    };

    // Measuring is the layout's main cost; a document uses a handful of fonts.
    const QFontMetricsF& metrics(const FontSpec& font) const;
    double line_height(const FontSpec& font) const;
    void ensure_open();
    void begin_page();
    bool fits(double height) const;
    // Begins a new page when `height` does not fit below the cursor, unless that cannot help.
    void make_room(double height);
    std::vector<QStringList> wrap_cells(const Table& table, const QStringList& cells, const FontSpec& font) const;
    double row_height(const std::vector<QStringList>& wrapped, const FontSpec& font) const;
    void place_row(const Table& table, const QStringList& cells, const FontSpec& font, const QColor& shade);
    void place_header_row();
    QStringList split_cells(const QString& row, size_t column_count) const;

    mutable std::map<std::pair<double, bool>, QFontMetricsF> metrics_;
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
    FontSpec font_;
    QString header_text_;
    std::optional<TextItem> header_item_;
    std::vector<Page> pages_;
    std::optional<Table> table_;
    double cursor_ = 0;           // top of the next body line, twips from the paper's top
    double heading_end_ = 0;      // the cursor once the current page's NewPage handler returned
    bool in_new_page_ = false;
    bool open_ = false;
};

}  // namespace orbisk::print
