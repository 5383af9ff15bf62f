/*
 * Checks parse_column_format, which turns a '|'-separated format into columns of alignment and
 * width in twips. It covers single entries in several units, the ten-column list, and malformed
 * formats that must throw std::invalid_argument.
 */
#include "platform/print/ColumnFormat.h"
#include "platform/print/PageList.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orbisk::print;

TEST(ColumnFormat, ReadsAlignmentAndWidthOfEachEntry)
{
    struct Case {
        const char* entry;
        Qt::Alignment alignment;
        double twips;
    };
    // 72pt and 1in both give 1440 twips, and a bare number is taken as twips. Without a sign the
    // column is left-aligned, '+' may be left out, and blanks around the sign and the unit are
    // ignored.
    const Case cases[] = {
        {"<+2.3cm", Qt::AlignLeft, 2.3 * twips_per_cm},
        {"^+1.5cm", Qt::AlignHCenter, 1.5 * twips_per_cm},
        {">+2.0cm", Qt::AlignRight, 2.0 * twips_per_cm},
        {">12mm", Qt::AlignRight, 1.2 * twips_per_cm},
        {"1in", Qt::AlignLeft, 1440},
        {"^72pt", Qt::AlignHCenter, 1440},
        {"2000", Qt::AlignLeft, 2000},
        {" < 6 cm ", Qt::AlignLeft, 6 * twips_per_cm},
    };
    for (const Case& c : cases) {
        const auto columns = parse_column_format(QString::fromUtf8(c.entry));
        ASSERT_EQ(columns.size(), 1u) << c.entry;
        EXPECT_EQ(columns[0].alignment, c.alignment) << c.entry;
        EXPECT_NEAR(columns[0].width, c.twips, 0.01) << c.entry;
    }
}

TEST(ColumnFormat, TheOwnConsumptionListIs268cmInTenColumns)
{
    const auto columns =
        parse_column_format(QStringLiteral("<+2.3cm|^+1.5cm|>+2.0cm|^+1.5cm|<+6cm|>+2cm|^+1cm|<+7cm|<+2cm|<+1.5cm"));
    ASSERT_EQ(columns.size(), 10u);
    double total = 0;
    for (const TableColumn& column : columns)
        total += column.width;
    EXPECT_NEAR(total, 26.8 * twips_per_cm, 0.01);
}

TEST(ColumnFormat, RejectsEntriesWithoutAUsableWidth)
{
    // Each case fails for its own reason: empty format, sign without a width, unknown unit,
    // unknown sign, empty entry between two bars, negative width, zero width.
    for (const char* format : {"", "<+", "<+2.3km", "x2cm", "<2cm||>1cm", "<-2cm", "<0cm"})
        EXPECT_THROW(parse_column_format(QString::fromUtf8(format)), std::invalid_argument) << format;
}
