/*
 * Checks the list's printed report: its font sizes and their defaults for zero, its layout of 120
 * rows over several pages with title and headings repeated, and printing to a PDF when no printer
 * is available. SetUp fills four columns and 120 rows, then routes printing to a default
 * QPrinterInfo and the test's temporary folder. TearDown resets the routing so that no later test
 * inherits it.
 */
#include "controls/ListReportPrinter.h"
#include "controls/ctList.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbisk::controls;
using namespace orbisk;

namespace {

// The cells of a row are passed to add_row joined by this line-feed character.
const QChar lf(10);

struct DocumentList : ::testing::Test {
    ctList list;
    QTemporaryDir folder;

    void SetUp() override
    {
        list.add_column("Beleg", 70);
        list.add_column("Datum", 75);
        list.add_column("Name", 300);
        list.add_column("Wert", 75, Qt::AlignRight);
        for (int i = 1; i <= 120; ++i)
            list.add_row(QStringList{QString::number(i), "01.12.2026", QString("Lieferant %1").arg(i),
                                     QString("%1,00").arg(i)}
                             .join(lf));
        list.report_title = "Belege Tavelund";
        list.report_sub_title = "";
        list.report_title_font_size = 14;
        list.report_body_font_size = 12;
        // The first callable gives the printer, here an empty QPrinterInfo; the second gives the
        // folder the PDF goes to.
        print::set_print_routing({[] { return QPrinterInfo(); }, [this] { return folder.path(); }});
    }
    void TearDown() override { print::set_print_routing({}); }
};

}  // namespace

TEST_F(DocumentList, ReportOf120RowsIsPaginatedWithTheHeadingsOnEveryPage)
{
    const print::Report report = print_report_of(list.report());
    EXPECT_EQ(report.title_size, 14);
    EXPECT_EQ(report.body_size, 12);
    print::Document document;
    print::lay_out_report(report, document);

    ASSERT_GE(document.page_count(), 3);
    const QStringList headings{"Beleg", "Datum", "Name", "Wert"};
    // Each page begins with six texts (title, empty line and four headings), then four texts per
    // row; next counts rows across all pages.
    int next = 1;
    for (int n = 1; n <= document.page_count(); ++n) {
        SCOPED_TRACE(n);
        const QStringList texts = document.page(n).texts();
        // An empty sub-title gives no line; the empty line parts title and table.
        ASSERT_GT(texts.size(), 6);
        EXPECT_EQ(texts[0], "Belege Tavelund");
        EXPECT_EQ(texts[1], "");
        EXPECT_EQ(texts.mid(2, 4), headings);
        for (qsizetype t = 6; t + 3 < texts.size(); t += 4) {
            EXPECT_EQ(texts[t], QString::number(next));
            EXPECT_EQ(texts[t + 3], QString("%1,00").arg(next));
            ++next;
        }
    }
    // 121 means that rows 1 to 120 each came exactly once, in order.
    EXPECT_EQ(next, 121);
}

TEST_F(DocumentList, PrintingWithoutAPrinterWritesAPdfAndSaysWhere)
{
    const print::PrintResult result = print_list_report(list);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(QFileInfo(result.pdf_path).isFile());
    EXPECT_TRUE(result.message.contains(result.pdf_path));
    EXPECT_EQ(result.first, 1);
    EXPECT_GE(result.last, 3);
}

TEST_F(DocumentList, FontSizesOfZeroTakeTheDefaults)
{
    list.report_title_font_size = 0;
    list.report_body_font_size = 0;
    const print::Report report = print_report_of(list.report());
    EXPECT_EQ(report.title_size, 14);
    // A size of zero falls back to 14 for the title and 10 for the body.
    EXPECT_EQ(report.body_size, 10);
}
