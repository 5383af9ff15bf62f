#pragma once

#include "platform/print/Document.h"
#include "platform/print/Printing.h"

#include <QAbstractScrollArea>

namespace orbisk::print {

// The print-preview control a window embeds: it holds a document and shows one of its pages at a zoom,
// drawn from the page's display list at the zoomed size, so it is as sharp as the printout. The window
// brings its own page, zoom and print controls.
class PreviewWidget : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit PreviewWidget(QWidget* parent = nullptr);

    Document& document() { return document_; }
    const Document& document() const { return document_; }

    // The page shown, from 1; 0 while the document has no page.
    void set_preview_page(int number);
    int preview_page() const;

    // Zoom in percent of the paper's real size on the screen; held between min_zoom and max_zoom.
    void set_zoom(int percent);
    int zoom() const { return zoom_; }
    static constexpr int min_zoom = 10;
    static constexpr int max_zoom = 400;

    // Pages first to last on the default printer without a dialog (see print_pages).
    PrintResult print_range(int first, int last);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double scale() const;  // screen pixels per twip
    QSize page_pixels() const;
    void update_scroll_bars();

    Document document_;
    int page_ = 1;
    int zoom_ = 100;
};

}  // namespace orbisk::print
