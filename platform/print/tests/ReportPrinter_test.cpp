/*
 * Checks lay_out_report, which lays a Report of titled columns and rows out into a Document. Every
 * page must repeat the title, subtitle, a blank line and the column headings. Columns stretch to
 * the paper width and wide reports turn landscape; fonts follow title_size and body_size, and
 * headings wrap only at blanks.
 */
#include "platform/print/ReportPrinter.h"

#include <gtest/gtest.h>

using namespace orbisk::print;

namespace {

// Gives each width a column headed "Spalte n" and each cell the text "r<row>c<column>", so the
// order of the laid-out texts can be checked.
Report report_of(int rows, std::vector<int> widths)
{
    Report report;
    report.title = QStringLiteral("Belege Tavelund");
    report.subtitle = QStringLiteral("Beleg: 17  vom 01.12.2026");
    report.title_size = 14;
    report.body_size = 12;
    for (size_t c = 0; c < widths.size(); ++c)
        report.columns.push_back({QStringLiteral("Spalte %1").arg(c + 1), widths[c], Qt::AlignLeft});
    for (int r = 1; r <= rows; ++r) {
        QStringList cells;
        for (size_t c = 0; c < widths.size(); ++c)
            cells << QStringLiteral("r%1c%2").arg(r).arg(c + 1);
        report.rows.push_back(cells);
    }
    return report;
}

}  // namespace

TEST(ReportPrinter, RowsArePaginatedWithTitleAndHeadingsOnEveryPage)
{
    const Report report = report_of(120, {100, 100, 400});
    Document document;
    lay_out_report(report, document);

    ASSERT_GE(document.page_count(), 3);
    int next_row = 1;
    // next_row is the row the next cell must belong to; it moves on after each row's c3 cell.
    // Ending at 121 means all 120 rows appear once and in order, across every page break.
    for (int n = 1; n <= document.page_count(); ++n) {
        SCOPED_TRACE(n);
        const QStringList texts = document.page(n).texts();
        ASSERT_GE(texts.size(), 6);
        EXPECT_EQ(texts.mid(0, 6), (QStringList{report.title, report.subtitle, {}, QStringLiteral("Spalte 1"),
                                                QStringLiteral("Spalte 2"), QStringLiteral("Spalte 3")}));
        for (const QString& text : texts.mid(6)) {
            const QString want = QStringLiteral("r%1c").arg(next_row);
            ASSERT_TRUE(text.startsWith(want)) << text.toStdString();
            if (text.endsWith(QStringLiteral("c3")))
                ++next_row;
        }
    }
    EXPECT_EQ(next_row, 121);
}

TEST(ReportPrinter, ColumnsFillThePaperWhichTurnsToLandscapeForWideLists)
{
    struct Case {
        std::vector<int> widths;
        bool landscape;
    };
    // Width sums are 545, 1000 and 2700. In all three cases the lines must end at the right
    // margin, so widths are scaled to the paper whether their sum is smaller or larger than it.
    const Case cases[] = {{{70, 75, 400}, false}, {{200, 200, 400, 200}, true}, {{900, 900, 900}, true}};
    for (const Case& c : cases) {
        Document document;
        lay_out_report(report_of(2, c.widths), document);
        const Page& page = document.page(1);
        EXPECT_EQ(page.size.width() > page.size.height(), c.landscape);
        double right = 0;
        for (const PageItem& item : page.items) {
            // The rightmost end of any line item marks how far the table reaches.
            if (const auto* line = std::get_if<LineItem>(&item))
                right = std::max(right, line->line.x2());
        }
        EXPECT_NEAR(right, page.size.width() - Document::margin_right, 1.0);
    }
}

TEST(ReportPrinter, TitleAndBodyUseTheirFontSizes)
{
    Document document;
    lay_out_report(report_of(1, {100}), document);
    const auto& items = document.page(1).items;
    // The title is bold at title_size, and the subtitle is plain at body_size.
    EXPECT_EQ(std::get<TextItem>(items[0]).font, (FontSpec{14, true}));
    EXPECT_EQ(std::get<TextItem>(items[1]).font, (FontSpec{12, false}));
}

TEST(ReportPrinter, HeadingsBreakNoWordInNarrowColumns)
{
    // The information window's positions list, printed in 12 points: its narrow columns hold their
    // headings whole; a heading of two words may wrap at its blank.
    struct Column {
        const char* heading;
        int width;
    } const columns[] = {{"Pos", 35},     {"Bezeichnung", 200}, {"Menge", 80},     {"Kund.-Nr", 60},
                         {"LS.-Nr.", 70}, {"ER-Nr.", 70},       {"Status", 70},    {"Kundbeleg", 70},
                         {"Liefbeleg", 70}, {"LS-Nummer Pflicht", 20}};
    Report report;
    report.body_size = 12;
    QStringList cells;
    for (const Column& c : columns) {
        report.columns.push_back({QString::fromLatin1(c.heading), c.width, Qt::AlignLeft});
        cells << QStringLiteral("x");
    }
    report.rows.push_back(cells);
    Document document;
    lay_out_report(report, document);
    const QStringList texts = document.page(1).texts();
    for (const Column& c : columns) {
        const QString heading = QString::fromLatin1(c.heading);
        // Each word must appear as its own text, or the whole heading on one line. A word split
        // partway, even in the 20-wide "LS-Nummer Pflicht" column, fails the test.
        for (const QString& word : heading.split(u' '))
            EXPECT_TRUE(texts.contains(word) || texts.contains(heading)) << c.heading << " in " << texts.join(u'/').toStdString();
    }
}
