/*
 * Builds the one layout font and draws a page's display list onto any painter, scaled from twips
 * to device units. render_page paints white paper, then the fills, lines and texts in list order,
 * and the header last, above the body. texts() lists the header first, then the body texts.
 */
#include "platform/print/PageList.h"

#include <QFont>
#include <QPainter>
#include <QPen>

namespace orbisk::print {

QFont layout_font(const FontSpec& spec)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Pixel size in twips: the painter's transform takes it to the device, and unhinted outlines keep
    // the widths measured at layout time on every device.
    font.setPixelSize(qMax(1, qRound(spec.size_pt * twips_per_point)));
    font.setBold(spec.bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

QStringList Page::texts() const
{
    QStringList out;
    if (header)
        out << header->text;
    for (const PageItem& item : items)
        if (const auto* text = std::get_if<TextItem>(&item))
            out << text->text;
    return out;
}

namespace {

void draw_text(QPainter& painter, const TextItem& item)
{
    painter.setFont(layout_font(item.font));
    painter.setPen(Qt::black);
    painter.drawText(item.rect, int(item.alignment | Qt::AlignVCenter | Qt::TextSingleLine), item.text);
}

}  // namespace

void render_page(QPainter& painter, const Page& page, double scale)
{
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The paper is painted white first, because the preview's desk around it is grey.
    painter.fillRect(QRectF(QPointF(0, 0), page.size), Qt::white);
    for (const PageItem& item : page.items) {
        if (const auto* fill = std::get_if<FillItem>(&item)) {
            painter.fillRect(fill->rect, fill->color);
        } else if (const auto* line = std::get_if<LineItem>(&item)) {
            QPen pen(line->color);
            pen.setWidthF(line->width);
            // Flat caps end a line exactly at its end points, so table rules meet without
            // overshoot.
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(line->line);
        } else {
            draw_text(painter, std::get<TextItem>(item));
        }
    }
    // Drawn after the items, so a body fill never covers the header.
    if (page.header)
        draw_text(painter, *page.header);
    // Undoes the scale, so the caller's transform is as it was.
    painter.restore();
}

}  // namespace orbisk::print
