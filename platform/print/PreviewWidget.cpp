/*
 * Shows one page of its document on a grey desk, centred while it fits the view and scrolled
 * otherwise, drawn from the display list at zoom times screen dpi. The document's changed signal,
 * a resize and a zoom change all recompute the scroll ranges from the page's pixel size plus the
 * desk gap. paintEvent then places the page with the scroll values.
 */
#include "platform/print/PreviewWidget.h"

#include <QPainter>
#include <QScrollBar>

namespace orbisk::print {

namespace {

constexpr int gap = 16;  // pixels of desk around the page

}  // namespace

PreviewWidget::PreviewWidget(QWidget* parent) : QAbstractScrollArea(parent)
{
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::StyledPanel);
    connect(&document_, &Document::changed, this, [this] {
        update_scroll_bars();
        viewport()->update();
    });
}

void PreviewWidget::set_preview_page(int number)
{
    page_ = number;
    // A newly chosen page is shown from its top.
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

int PreviewWidget::preview_page() const
{
    const int count = document_.page_count();
    // page_ is kept as set and clamped only when read, so a number set before the pages exist
    // still works; e.g. page_ 5 with 3 pages shows page 3.
    return count == 0 ? 0 : qBound(1, page_, count);
}

void PreviewWidget::set_zoom(int percent)
{
    zoom_ = qBound(min_zoom, percent, max_zoom);
    update_scroll_bars();
    viewport()->update();
}

PrintResult PreviewWidget::print_range(int first, int last)
{
    return print_pages(document_.pages(), first, last, window()->windowTitle());
}

QSize PreviewWidget::sizeHint() const { return {640, 480}; }

// At 100% and 96 dpi: 96 / 1440 = 1/15 pixel per twip, so 1440 twips take 96 pixels.
double PreviewWidget::scale() const { return zoom_ / 100.0 * logicalDpiX() / 1440.0; }

QSize PreviewWidget::page_pixels() const
{
    // Without pages the paper size from the orientation still sizes the scroll bars.
    const QSizeF paper = document_.page_count() > 0 ? document_.page(preview_page()).size : document_.paper_size();
    return (paper * scale()).toSize();
}

void PreviewWidget::update_scroll_bars()
{
    const QSize page = page_pixels() + QSize(2 * gap, 2 * gap);
    const QSize view = viewport()->size();
    // The range is the part of page and desk beyond the view, 0 while they fit.
    horizontalScrollBar()->setRange(0, qMax(0, page.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, qMax(0, page.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

void PreviewWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_bars();
}

void PreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(0x6b, 0x72, 0x7a));
    if (document_.page_count() == 0)
        return;

    const QSize page = page_pixels();
    // Centred while the page is narrower than the view, scrolled otherwise.
    const int x = qMax(gap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    const int y = qMax(gap, (viewport()->height() - page.height()) / 2) - verticalScrollBar()->value();
    // A shadow 4 pixels down and right, drawn before the page covers most of it.
    painter.fillRect(QRect(QPoint(x + 4, y + 4), page), QColor(0, 0, 0, 90));
    painter.translate(x, y);
    // Keeps any item outside the paper off the desk.
    painter.setClipRect(QRect(QPoint(0, 0), page));
    render_page(painter, document_.page(preview_page()), scale());
}

}  // namespace orbisk::print
