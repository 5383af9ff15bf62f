#pragma once

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

class QFont;
class QPainter;

namespace orbisk::print {

// Every length on a page is in twips (1/1440 inch), the unit the windows of this system think in.
constexpr double twips_per_cm = 1440.0 / 2.54;
constexpr double twips_per_point = 20.0;

struct FontSpec {
    double size_pt = 10.0;
    bool bold = false;

    bool operator==(const FontSpec&) const = default;
};

// The one family every page uses, so that a page measures the same on screen, on paper and in a PDF.
QFont layout_font(const FontSpec& spec);

struct TextItem {
    QRectF rect;
    QString text;  // one line; the layout has already wrapped it
    FontSpec font;
    Qt::Alignment alignment = Qt::AlignLeft;
};

struct FillItem {
    QRectF rect;
    QColor color;
};

struct LineItem {
    QLineF line;
    QColor color;
    double width = 10.0;
};

using PageItem = std::variant<TextItem, FillItem, LineItem>;

// One laid-out page: a display list drawn again for every device and zoom, so it is sharp everywhere.
struct Page {
    QSizeF size;  // the paper, in twips
    std::optional<TextItem> header;
    std::vector<PageItem> items;

    // The texts in drawing order, the header first: what a reader of the printed page sees.
    QStringList texts() const;
};

// Draws a page with its top left corner at the painter's origin; `scale` is device units per twip.
void render_page(QPainter& painter, const Page& page, double scale);

}  // namespace orbisk::print
