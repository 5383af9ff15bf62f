/*
 * Checks printing of the two-page list. write_pdf takes page ranges, print_on uses a given
 * QPrinter, and print_pages falls back to a PDF in a folder when no printer is found; empty ranges
 * and unwritable paths must fail with a message. The fixture routes printing to "no printer" and
 * the test's temporary folder, and the PDFs are checked by scanning their text.
 */
#include "platform/print/Document.h"
#include "platform/print/tests/ListDocument.h"
#include "platform/print/Printing.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbisk::print;
using namespace orbisk::print::test;

namespace {

// Page objects in a PDF file; their dictionaries are not compressed.
int pdf_page_count(const QString& path)
{
    // Returns -1 for a file that cannot be opened or does not start like a PDF.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = file.readAll();
    if (!data.startsWith("%PDF"))
        return -1;
    // The lookahead skips "/Pages", the page tree node, so only page objects are counted.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return int(QString::fromLatin1(data).count(page));
}

// Width and height of each page's MediaBox, in points.
std::vector<QSizeF> pdf_page_sizes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only MediaBoxes starting at 0 0 are read; any other box is skipped.
    static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)"));
    std::vector<QSizeF> sizes;
    for (const auto& match : box.globalMatch(QString::fromLatin1(file.readAll())))
        sizes.emplace_back(match.captured(1).toDouble(), match.captured(2).toDouble());
    return sizes;
}

class Printing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // fill_list disconnects its NewPage handler before returning, so later layout calls in the
        // test raise no headings.
        fill_list(document, 40);
        ASSERT_EQ(document.page_count(), 2);
        // No printer here; PDF files go to this test's folder.
        set_print_routing({[] { return QPrinterInfo(); }, [this] { return folder.path(); }});
    }
    // Empties the routing set in SetUp, so it does not carry over to other tests.
    void TearDown() override { set_print_routing({}); }

    QTemporaryDir folder;
    Document document;
};

}  // namespace

TEST_F(Printing, PageRangesToPdf)
{
    struct Case {
        int first, last;
        int want_first, want_last;
    };
    // The range is clamped to the pages that exist: 0..99 prints pages 1..2, and the result
    // reports the clamped ends.
    const Case cases[] = {{1, 2, 1, 2}, {2, 2, 2, 2}, {1, 1, 1, 1}, {0, 99, 1, 2}};
    for (const Case& c : cases) {
        const QString path = folder.filePath(QStringLiteral("range-%1-%2.pdf").arg(c.first).arg(c.last));
        const PrintResult result = write_pdf(document.pages(), c.first, c.last, path);
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(result.ok) << result.message.toStdString();
        EXPECT_EQ(result.first, c.want_first);
        EXPECT_EQ(result.last, c.want_last);
        // For example, range 2..2 expects a file with one page.
        EXPECT_EQ(pdf_page_count(path), c.want_last - c.want_first + 1);
    }
}

TEST_F(Printing, OnAPrinterTheRangeIsPrintedInLandscapeWithoutADialog)
{
    // Printing to a PDF file lets the test read back the page sizes that print_on chose.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = folder.filePath(QStringLiteral("printer.pdf"));
    printer.setOutputFileName(path);
    const PrintResult result = print_on(document.pages(), 1, 2, printer);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    const std::vector<QSizeF> sizes = pdf_page_sizes(path);
    ASSERT_EQ(sizes.size(), 2u);
    for (const QSizeF& size : sizes) {
        EXPECT_NEAR(size.width(), 842, 1);  // A4 landscape
        EXPECT_NEAR(size.height(), 595, 1);
    }
}

TEST_F(Printing, WithoutAPrinterThePagesGoToAPdfInTheDocumentsFolderAndTheResultSaysWhere)
{
    // The routing finds no printer, so the file goes to the test folder. The message names the
    // path and says "kein Drucker". The second call relies on print_pages' default title.
    const PrintResult first = print_pages(document.pages(), 2, 2, QStringLiteral("Liste"));
    ASSERT_TRUE(first.ok) << first.message.toStdString();
    EXPECT_TRUE(first.printer.isEmpty());
    EXPECT_EQ(QFileInfo(first.pdf_path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    EXPECT_TRUE(first.message.contains(first.pdf_path));
    EXPECT_TRUE(first.message.contains(QStringLiteral("kein Drucker")));
    EXPECT_EQ(pdf_page_count(first.pdf_path), 1);

    // A second print in the same second does not overwrite the first.
    const PrintResult second = print_pages(document.pages(), 1, 2);
    ASSERT_TRUE(second.ok);
    EXPECT_NE(second.pdf_path, first.pdf_path);
    EXPECT_EQ(pdf_page_count(second.pdf_path), 2);
}

TEST_F(Printing, ARangeWithoutPagesPrintsNothingAndSaysSo)
{
    // None of these ranges holds a page of the two: 3..9 lies past the end, 2..1 is reversed, and
    // -5..0 lies below page 1.
    for (auto [first, last] : {std::pair{3, 9}, std::pair{2, 1}, std::pair{-5, 0}}) {
        const PrintResult result = print_pages(document.pages(), first, last);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.message.isEmpty());
        EXPECT_TRUE(result.pdf_path.isEmpty());
    }
    // The empty folder shows that no file was created for any of these ranges.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(Printing, AnUnwritablePdfPathIsReported)
{
    // A plain file named "file" means "file/x.pdf" cannot be created, because its parent is not a
    // folder.
    QFile blocker(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const PrintResult result = write_pdf(document.pages(), 1, 2, folder.filePath(QStringLiteral("file/x.pdf")));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.contains(QStringLiteral("file/x.pdf")));
}
