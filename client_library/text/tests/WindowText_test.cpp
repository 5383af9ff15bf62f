/*
 * Checks to_upper on Latin-1 byte strings, including the characters it must leave unchanged, and
 * checks is_latin1 at its boundary between 0xFF and 0x100.
 */
#include "text/WindowText.h"

#include <gtest/gtest.h>

using orbisk::text::is_latin1;
using orbisk::text::to_upper;

namespace {

// fromLatin1 turns each byte into the code point of the same value, so the byte escapes in the
// tables are the expected characters.
QString latin1(const char* bytes)
{
    return QString::fromLatin1(bytes);
}

TEST(WindowTextUpper, MapsAsciiAndLatin1SmallLettersToCapitals)
{
    struct Case {
        const char* in;  // Latin-1 bytes
        const char* want;
    };
    const Case cases[] = {
        {"m\xfcller", "M\xdcLLER"},
        {"\xe4\xf6\xfc", "\xc4\xd6\xdc"},
        {"abcxyz", "ABCXYZ"},
        {"\xe0\xe9\xee\xf5\xf8\xfe", "\xc0\xc9\xce\xd5\xd8\xde"},
        {"", ""},
        {"ABC 123 {|}~[\\]", "ABC 123 {|}~[\\]"},
    };
    // The input is streamed on failure so the failing row is named.
    for (const Case& c : cases)
        EXPECT_EQ(to_upper(latin1(c.in)), latin1(c.want)) << c.in;
}

TEST(WindowTextUpper, LeavesCharactersWithoutLatin1CapitalAlone)
{
    // ß, ÿ (byte 255, the record delimiter), µ, the division sign, § and
    // the capitals themselves.
    const QString unchanged = latin1("stra\xdf" "e\xff\xb5\xf7\xa7\xc4\xdf");
    EXPECT_EQ(to_upper(unchanged), latin1("STRA\xdf" "E\xff\xb5\xf7\xa7\xc4\xdf"));
    EXPECT_EQ(to_upper(QChar(0xDF)), QChar(0xDF));
    EXPECT_EQ(to_upper(QChar(0xFF)), QChar(0xFF));
    // U+0161 has a capital outside Latin-1, so to_upper must leave it unchanged.
    EXPECT_EQ(to_upper(QStringLiteral("\u0161")), QStringLiteral("\u0161"));
}

TEST(WindowTextLatin1, AcceptsOnlyCharactersUpToByte255)
{
    EXPECT_TRUE(is_latin1(latin1("M\xfcller \xa7 \xff")));
    // An empty string passes because the check loop never runs.
    EXPECT_TRUE(is_latin1(QString()));
    EXPECT_FALSE(is_latin1(QStringLiteral("Euro \u20ac")));
    EXPECT_FALSE(is_latin1(QStringLiteral("\u0100")));
    EXPECT_TRUE(is_latin1(QChar(0xFF)));
    EXPECT_FALSE(is_latin1(QChar(0x100)));
}

}  // namespace
