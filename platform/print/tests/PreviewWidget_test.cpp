#include "platform/print/tests/ListDocument.h"
#include "platform/print/PreviewWidget.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace orbisk::print;
using namespace orbisk::print::test;

TEST(PreviewWidget, PageAndZoomStayWithinTheirRanges)
{
    PreviewWidget preview;
    EXPECT_EQ(preview.preview_page(), 0);
    fill_list(preview.document(), 40);

    struct Case {
        int set, page;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{0, 1}, Case{-4, 1}}) {
        preview.set_preview_page(c.set);
        EXPECT_EQ(preview.preview_page(), c.page) << c.set;
    }
    for (const Case& c : {Case{100, 100}, Case{5, PreviewWidget::min_zoom}, Case{1000, PreviewWidget::max_zoom}}) {
        preview.set_zoom(c.set);
        EXPECT_EQ(preview.zoom(), c.page) << c.set;
    }
}

// Darkest pixels in a band: text drawn from the display list is dark at every zoom.
int dark_pixels(const QImage& image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 60)
                ++dark;
    return dark;
}

TEST(PreviewWidget, RendersThePageShownAtTheZoom)
{
    PreviewWidget preview;
    preview.resize(900, 700);
    fill_list(preview.document(), 40);
    preview.set_preview_page(2);

    preview.set_zoom(50);
    const QImage small = preview.grab().toImage();
    preview.set_zoom(100);
    const QImage large = preview.grab().toImage();
    ASSERT_FALSE(small.isNull());
    EXPECT_TRUE(small.save(QDir::temp().filePath(QStringLiteral("preview-page-2.png"))));

    // The page is white paper with dark text on the grey desk, and the text grows with the zoom.
    const QPoint centre(small.width() / 2, small.height() / 2);
    EXPECT_GT(qGray(small.pixel(centre)), 200);
    EXPECT_LT(qGray(small.pixel(2, 2)), 160);
    EXPECT_GT(dark_pixels(small), 200);
    EXPECT_GT(dark_pixels(large), dark_pixels(small));
}
