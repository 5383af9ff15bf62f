/*
 * Checks how Document lays text and tables out into pages. fill_list builds the two-page list
 * whose heading is written from NewPage, and the tests read back each Page's display items by
 * position and by content. The helpers search a page's items by variant type.
 */
#include "platform/print/Document.h"
#include "platform/print/tests/ListDocument.h"

#include <gtest/gtest.h>

using namespace orbisk::print;
using namespace orbisk::print::test;

namespace {

// Returns only an exact match, so a cell that was wrapped onto several lines is never found whole.
const TextItem* find_text(const Page& page, const QString& text)
{
    for (const PageItem& item : page.items)
        if (const auto* t = std::get_if<TextItem>(&item); t && t->text == text)
            return t;
    return nullptr;
}

// Collects row keys in page order. The match on 'k' is case-sensitive, so the header cell
// "Korr.-Art" is not counted.
std::vector<int> keys_on(const Page& page)
{
    std::vector<int> keys;
    for (const QString& text : page.texts())
        if (text.startsWith(u'k'))
            keys.push_back(text.mid(1).toInt());
    return keys;
}

bool has_fill(const Page& page, const QColor& color)
{
    for (const PageItem& item : page.items)
        if (const auto* fill = std::get_if<FillItem>(&item); fill && fill->color == color)
            return true;
    return false;
}

}  // namespace

TEST(Document, TableRunsOntoASecondPageUnderItsHeadingAndHeaderRow)
{
    Document document;
    // Forty rows fill exactly two pages. seen being {1, 2} shows that page_count already counts
    // the new page when NewPage fires.
    const std::vector<int> seen = fill_list(document, 40);

    ASSERT_EQ(document.page_count(), 2);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));

    std::vector<int> all_keys;
    for (int n = 1; n <= 2; ++n) {
        const Page& page = document.page(n);
        SCOPED_TRACE(n);
        // Landscape, because fill_list sets the orientation before start_doc.
        EXPECT_GT(page.size.width(), page.size.height());
        ASSERT_TRUE(page.header);
        EXPECT_EQ(page.header->text, page_heading(n));
        EXPECT_EQ(page.header->font, (FontSpec{14, true}));

        // Heading lines first, then the table's header row, then its rows.
        const QStringList texts = page.texts();
        ASSERT_GE(texts.size(), 16);
        // texts[0] is the page heading. Indexes 1 to 4 are the two blank lines, the selection line
        // and one more blank; indexes 5 to 14 are the ten header cells.
        EXPECT_EQ(texts.mid(1, 4), (QStringList{{}, {}, selection_line, {}}));
        EXPECT_EQ(texts.mid(5, 10).join(u'|'), list_header);
        EXPECT_TRUE(has_fill(page, QColor(0, 255, 0)));

        const TextItem* selection = find_text(page, selection_line);
        const TextItem* first_row = find_text(page, row_key(keys_on(page).front()));
        ASSERT_TRUE(selection && first_row);
        // Rows start below the heading on page 2 as well, where the table only continues.
        EXPECT_LT(selection->rect.bottom(), first_row->rect.top());
        EXPECT_EQ(first_row->font, (FontSpec{10, false}));
        // A row never crosses the bottom margin, so the page break comes before such a row.
        EXPECT_LE(first_row->rect.bottom(), page.size.height() - Document::margin_bottom);

        const std::vector<int> keys = keys_on(page);
        all_keys.insert(all_keys.end(), keys.begin(), keys.end());
    }
    // The appended rows continue the one table: every row once, in order, none lost at the break.
    std::vector<int> want(40);
    // want is 1 through 40; any row lost or repeated at the break would show up here.
    for (int i = 0; i < 40; ++i)
        want[size_t(i)] = i + 1;
    EXPECT_EQ(all_keys, want);
}

// Even without rows, start_doc and end_doc produce one page, and it carries its heading.
TEST(Document, NoRowsGivesOnePageWithItsHeading)
{
    Document document;
    const std::vector<int> seen = fill_list(document, 0);
    ASSERT_EQ(document.page_count(), 1);
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_EQ(document.page(1).texts(), (QStringList{page_heading(1), {}, {}, selection_line, {}}));
}

// No NewPage handler is connected, so the page holds only the four lines written here.
TEST(Document, AnEmptyLineTakesTheHeightOfALineInTheCurrentFont)
{
    Document document;
    document.start_doc();
    document.set_font_size(12);
    document.write_line({});
    document.write_line(QStringLiteral("after"));
    document.set_font_size(24);
    document.write_line({});
    document.write_line(QStringLiteral("large"));
    document.end_doc();

    const auto& items = document.page(1).items;
    ASSERT_EQ(items.size(), 4u);
    const auto& empty12 = std::get<TextItem>(items[0]);
    const auto& after = std::get<TextItem>(items[1]);
    const auto& empty24 = std::get<TextItem>(items[2]);
    EXPECT_EQ(empty12.text, QString());
    EXPECT_DOUBLE_EQ(after.rect.top(), empty12.rect.bottom());
    // At 24 points the blank line is more than 1.8 times as tall as at 12, so its height follows
    // the current font size.
    EXPECT_GT(empty24.rect.height(), 1.8 * empty12.rect.height());
    EXPECT_DOUBLE_EQ(std::get<TextItem>(items[3]).rect.top(), empty24.rect.bottom());
}

// Both write_line and add_table wrap their text. The repeated sentence, recognised by its 'ü',
// must take more than one line, and every text item must end inside the right margin.
TEST(Document, LongTextsWrapWithinTheirWidth)
{
    Document document;
    document.start_doc();
    const QString words = QStringLiteral("Mindesthaltbarkeitsdatum überschritten und entsorgt ").repeated(12);
    document.write_line(words);
    document.add_table(QStringLiteral("<3cm|>2cm"), {}, QStringLiteral("Ware aus dem Regal genommen|12,00"),
                       QColor(), QColor(), false);
    document.end_doc();

    const Page& page = document.page(1);
    int lines = 0;
    QString joined;
    for (const PageItem& item : page.items)
        if (const auto* text = std::get_if<TextItem>(&item)) {
            ASSERT_LE(text->rect.right(), page.size.width() - Document::margin_right + 0.01)
                << text->text.toStdString();
            if (text->text.contains(u'ü'))
                ++lines;
            joined += text->text + u' ';
        }
    EXPECT_GT(lines, 1);
    EXPECT_TRUE(joined.contains(QStringLiteral("Ware aus dem")));
    // The 3 cm cell is broken into lines, so its whole text never appears as one item.
    EXPECT_FALSE(find_text(page, QStringLiteral("Ware aus dem Regal genommen")));
}

TEST(Document, AHeadingThatOverflowsStaysOnItsPageInsteadOfOpeningPagesWithoutEnd)
{
    Document document;
    int events = 0;
    // The handler writes 200 lines, more than one page holds. The heading must not trigger new
    // pages of its own, one after another.
    QObject::connect(&document, &Document::NewPage, &document, [&] {
        ++events;
        for (int i = 0; i < 200; ++i)
            document.write_line(QStringLiteral("heading"));
    });
    document.start_doc();
    document.write_line(QStringLiteral("body"));
    document.end_doc();
    // One NewPage per page and at most two pages, with the body line landing last on the last
    // page.
    EXPECT_EQ(events, document.page_count());
    EXPECT_LE(document.page_count(), 2);
    EXPECT_EQ(document.pages().back().texts().last(), QStringLiteral("body"));
}

TEST(Document, CellsBeyondTheColumnsStayInTheLastCell)
{
    Document document;
    document.start_doc();
    // The third cell has no column of its own, so it is joined back with '|' into the last cell.
    document.add_table(QStringLiteral("<4cm|<4cm"), {}, QStringLiteral("a|b|c"), QColor(), QColor(), false);
    EXPECT_EQ(document.page(1).texts(), (QStringList{QStringLiteral("a"), QStringLiteral("b|c")}));
}
