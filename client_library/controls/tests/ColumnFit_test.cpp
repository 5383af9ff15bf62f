// Column widths that follow the font: the windows' widths converted in the control, the spare
// width to the widest text column, untitled empty columns out of sight, shares that fill the list.

#include "controls/ColumnFit.h"
#include "controls/ctGrid.h"
#include "controls/ctList.h"
#include "controls/ctVList.h"
#include "controls/tests/ColumnChecks.h"
#include "platform/Picture.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace orbisk;
using namespace orbisk::controls;
using namespace orbisk::controls::testing;

namespace {

QFont font_of(double points)
{
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    return f;
}

int shown_width(const QHeaderView& header)
{
    int total = 0;
    for (int s = 0; s < header.count(); ++s)
        total += header.isSectionHidden(s) ? 0 : header.sectionSize(s);
    return total;
}

// The document list's shape and kind of contents.
struct DocumentColumns : ::testing::Test {
    ctList list;

    void SetUp() override
    {
        list.setFont(font_of(9));
        list.add_column("Beleg      ", 70);
        list.add_column("Datum", 75);
        list.add_column("Erfasser", 70);
        list.add_column("Lieferant", 70);
        list.add_column("Name", 400);
        list.add_column("Wert", 75, Qt::AlignRight);
        list.add_column("", 75);
        const QStringList rows[] = {
            {"260017", "14.11.26", "EXP", "70001", "Nordhafen Lebensmittel GmbH & Co. KG", "-6.323,45"},
            {"260018", "28.02.26", "ADM", "70014", "Brauerei Weißenbach", "-12.345,90"},
            {"9", "01.01.26", "SAB", "7", "Ö", "0,00"},
        };
        for (const QStringList& r : rows)
            list.add_row(r.join(QChar(10)));
        list.resize(1000, 300);
        list.show();
        platform::settle_layout(list);
    }

    QHeaderView& header() { return *list.view()->header(); }
};

TEST_F(DocumentColumns, WhatFitsAtTheDefaultFontFitsAtALargerOne)
{
    const auto fits = fitting_cells(list);
    // The widths are laid out for contents like these.
    EXPECT_EQ(fits.size(), 3 * 6);
    EXPECT_TRUE(cut_headings(header()).isEmpty());

    for (const double points : {11.25, 14.0}) {
        list.setFont(font_of(points));
        platform::settle_layout(list);
        const auto larger = fitting_cells(list);
        for (const auto& cell : fits)
            EXPECT_TRUE(larger.contains(cell)) << points << " pt: row " << cell.first << " column " << cell.second
                                               << " \"" << list.cell_text(cell.first, cell.second).toStdString()
                                               << "\" is cut";
        EXPECT_TRUE(cut_headings(header()).isEmpty()) << points << " pt";
    }
    // The stored widths stay what the window gave.
    EXPECT_EQ(list.column_width(5), 400);
    EXPECT_EQ(list.column_width(6), 75);
}

TEST_F(DocumentColumns, TheNameColumnTakesTheSpareWidthAndTheEmptyColumnStaysOutOfSight)
{
    const QTreeWidget& view = *list.view();
    EXPECT_TRUE(view.isColumnHidden(6));
    EXPECT_EQ(shown_width(header()), view.viewport()->width());
    const int name = view.columnWidth(4);
    const int date = view.columnWidth(1);

    list.resize(1200, 300);
    platform::settle_layout(list);
    EXPECT_EQ(shown_width(header()), view.viewport()->width());
    EXPECT_EQ(view.columnWidth(4), name + 200);
    EXPECT_EQ(view.columnWidth(1), date);

    // Narrower than the columns need: nothing shrinks below its width, the list scrolls.
    list.resize(400, 300);
    platform::settle_layout(list);
    EXPECT_EQ(view.columnWidth(1), date);
    EXPECT_GT(shown_width(header()), view.viewport()->width());

    // Once a cell of the untitled column holds something, it shows.
    list.set_cell_text(0, 7, "x");
    EXPECT_FALSE(view.isColumnHidden(6));
    EXPECT_GT(view.columnWidth(6), 0);
}

TEST(ColumnPixels, GrowWithTheDigitsOfTheFont)
{
    const int small = column_pixels(font_of(9), 400);
    const int large = column_pixels(font_of(11.25), 400);
    EXPECT_GT(small, 300);
    EXPECT_NEAR(double(large) / small, 1.25, 0.08);
    EXPECT_EQ(column_pixels(font_of(9), 0), 0);
}

TEST(ColumnShares, FillTheListInProportionAndNoHeadingIsCut)
{
    // Shares that add up to 110 %, and first columns too narrow for their headings.
    ctVList list;
    list.setFont(font_of(9));
    list.set_column_count(5);
    const std::pair<const char*, int> columns[] = {
        {"Lieferant.Nr.", 8}, {"K Bezeichnung", 20}, {"Name", 30}, {"PLZ", 8}, {"Straße", 44}};
    for (int i = 0; i < 5; ++i)
        list.set_column_share(i + 1, columns[i].first, columns[i].second);
    for (const int width : {760, 1100}) {
        list.resize(width, 300);
        list.show();
        platform::settle_layout(list);
        const QHeaderView& header = *list.horizontalHeader();
        EXPECT_EQ(shown_width(header), list.viewport()->width()) << width;
        EXPECT_TRUE(cut_headings(header).isEmpty()) << width;
        // Columns above their headings' widths keep their shares' proportions.
        EXPECT_NEAR(double(header.sectionSize(4)) / header.sectionSize(2), 44.0 / 30.0, 0.05) << width;
    }
}

TEST(GridColumns, TheWidestColumnTakesTheSpareWidth)
{
    ctGrid grid;
    grid.set_columns({"Paketnummern"}, {150});
    const int natural = grid.sizeHint().width();
    EXPECT_GE(natural, column_pixels(grid.font(), 150));
    grid.resize(natural + 100, 200);
    grid.show();
    platform::settle_layout(grid);
    EXPECT_EQ(grid.columnWidth(0), grid.viewport()->width());
}

}  // namespace
