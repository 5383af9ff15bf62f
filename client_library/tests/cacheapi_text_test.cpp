/*
 * Unit tests for the text helpers: field reading with str_piece, replacing with str_replace, the
 * character conversions of zeichen_wandel, server date numbers read by zahl_datum and
 * text_markieren's selection and focus. Table-driven tests name the inputs of a failing case.
 * Helpers that answer differently under ScopedProgramVariant are run per variant, and main creates
 * the QApplication the widget tests need.
 */
#include "ProgramVariant.h"
#include "cacheapi_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <span>

namespace {

using namespace orbisk::cacheapi;
using orbisk::client::ProgramVariant;
using orbisk::client::ScopedProgramVariant;

// Fields count from 1. An empty field, a field past the end or n of 0 or below gives the default;
// an empty delimiter, like a longer one, never matches, so field 1 is the whole text.
TEST(StrPiece, ReadsFieldNOrTheDefault)
{
    struct Case {
        const char* text;
        const char* delimiter;
        int n;
        const char* default_text;
        const char* want;
    };
    const Case cases[] = {
        {"a|b|c", "|", 2, "", "b"},
        {"a|b|c", "|", 1, "", "a"},
        {"a|b|c", "|", 3, "", "c"},
        {"a||c", "|", 2, "x", "x"},
        {"a|b", "|", 5, "", ""},
        {"a|b", "|", 5, "x", "x"},
        {"|b", "|", 1, "1", "1"},
        {"a|", "|", 2, "x", "x"},
        {"a|b", "|", 0, "x", "x"},
        {"a|b", "|", -1, "x", "x"},
        {"a`b`c", "`", 3, "", "c"},
        {"abc", "|", 1, "x", "abc"},
        // A delimiter of more than one character never matches.
        {"a||b", "||", 1, "x", "a||b"},
        {"a||b", "||", 2, "x", "x"},
        {"a|b", "", 1, "x", "a|b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str_piece(c.text, c.delimiter, c.n, c.default_text), QString(c.want))
            << c.text << " field " << c.n;
    }
}

TEST(StrPiece, DefaultArgumentIsEmpty)
{
    EXPECT_EQ(str_piece("a||c", "|", 2), QString());
}

// Empty text yields the default only under OwnConsumption; an empty field inside non-empty text
// yields it under every variant.
TEST(StrPiece, EmptyTextGivesDefaultOnlyInOwnConsumption)
{
    struct Case {
        ProgramVariant variant;
        const char* want;
    };
    const Case cases[] = {
        {ProgramVariant::Returns, ""},
        {ProgramVariant::ReturnsOlderBuild, ""},
        {ProgramVariant::OwnConsumption, "x"},
    };
    for (const Case& c : cases) {
        ScopedProgramVariant variant(c.variant);
        EXPECT_EQ(str_piece("", "|", 1, "x"), QString(c.want));
        EXPECT_EQ(str_piece("a||c", "|", 2, "x"), QString("x"));
        EXPECT_EQ(str_piece("a||c", "|", 3, "x"), QString("c"));
    }
}

// The delimiter sits at index 40000, beyond 32767, the largest signed 16-bit value; field 2 must
// still be found with and without OwnConsumption.
TEST(StrPiece, ReadsBeyondSixteenBitPositions)
{
    const QString text = QString(40000, u'x') + "|y";
    EXPECT_EQ(str_piece(text, "|", 2), QString("y"));
    ScopedProgramVariant variant(ProgramVariant::OwnConsumption);
    EXPECT_EQ(str_piece(text, "|", 2), QString("y"));
}

// Without whole, the search's first character is replaced by the replacement's first character, or
// deleted when the replacement is empty. With whole the full search is replaced left to right
// without overlap, so "aaa" with aa to b gives "ba". An empty search changes nothing, and matching
// is case-sensitive.
TEST(StrReplace, ReplacesLeftToRightWithoutOverlap)
{
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        bool whole;
        const char* want;
    };
    const Case cases[] = {
        {"a.b.c", ".", ",", false, "a,b,c"},
        // Without whole only the first characters count.
        {"abcabc", "bc", "XY", false, "aXcaXc"},
        {"a|b", "|", "xy", false, "axb"},
        {"abcabc", "bc", "XY", true, "aXYaXY"},
        {"aaaa", "aa", "b", true, "bb"},
        {"aaa", "aa", "b", true, "ba"},
        {"a|b", "|", "||", true, "a||b"},
        {"a-b-", "-", "", false, "ab"},
        {"abc", "x", "y", false, "abc"},
        {"", "x", "y", true, ""},
        {"abc", "", "y", true, "abc"},
        {"ABC", "b", "x", false, "ABC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str_replace(c.text, c.search, c.replacement, c.whole), QString(c.want))
            << c.text << " " << c.search << " -> " << c.replacement;
    }
    EXPECT_EQ(str_replace("a.b", ".", ","), QString("a,b"));
}

TEST(StrReplace, ConvertsLongTextsWhole)
{
    const QString text = QString(300, u'.');
    EXPECT_EQ(str_replace(text, ".", ","), QString(300, u','));
}

struct WandelCase {
    const char* in;  // UTF-8
    const char* mode;
    bool upper;
    const char* want;
};

void expect_wandel(std::span<const WandelCase> cases)
{
    for (const WandelCase& c : cases) {
        EXPECT_EQ(zeichen_wandel(QString::fromUtf8(c.in), c.mode, c.upper), QString::fromUtf8(c.want))
            << c.in << " " << c.mode << (c.upper ? " upper" : "");
    }
}

// GUIORBISK maps the window's umlauts, ß and § to the server's 7-bit forms, ORBISK maps them back,
// and ORBISKSZ maps back all but | and backslash, which stay as they are.
TEST(ZeichenWandel, ConvertsBetweenWindowAndServerCharacterSet)
{
    const WandelCase cases[] = {
        {"müller", "GUIORBISK", true, "M]LLER"},
        {"müller", "GUIORBISK", false, "m}ller"},
        {"M}LLER", "ORBISK", false, "MüLLER"},
        {"straße", "GUIORBISK", true, "STRA~E"},
        {"äöüßÄÖÜ§", "GUIORBISK", false, "{|}~[\\]õ"},
        {"{|}~[\\]õ", "ORBISK", false, "äöüßÄÖÜ§"},
        {"{|}~[\\]õ", "ORBISKSZ", false, "ä|üßÄ\\Ü§"},
        {"a|b\\c", "ORBISKSZ", false, "a|b\\c"},
        // Upper-casing comes first, so 7-bit forms become small letters.
        {"m}ller", "ORBISK", true, "MüLLER"},
        // õ is the server's §, not a letter to upper-case.
        {"§ 5 õ", "ORBISK", true, "§ 5 §"},
        {"õ", "ORBISKSZ", true, "§"},
        {"§ 5", "GUIORBISK", true, "õ 5"},
        // ÿ (byte 255) and ß have no capital in Latin-1.
        {"ÿß", "GUIORBISK", true, "ÿ~"},
    };
    expect_wandel(cases);
}

// ORBISKSUCHE writes ß as SS and the capital umlauts as two letters; small umlauts change only
// when upper first makes them capitals.
TEST(ZeichenWandel, MakesSearchKeys)
{
    const WandelCase cases[] = {
        {"STRAßE", "ORBISKSUCHE", true, "STRASSE"},
        {"straße", "ORBISKSUCHE", true, "STRASSE"},
        {"Größe Übel", "ORBISKSUCHE", true, "GROESSE UEBEL"},
        {"Äpfel", "ORBISKSUCHE", false, "AEpfel"},
        {"äöü", "ORBISKSUCHE", false, "äöü"},
    };
    expect_wandel(cases);
}

// RTF writes each umlaut as backslash, apostrophe and two hex digits of its Latin-1 code, with hex
// letter case as pinned here; upper turns ä into the escape for Ä.
TEST(ZeichenWandel, MakesRichTextEscapes)
{
    const WandelCase cases[] = {
        {"äöüßÄÖÜ", "RTF", false, "\\'e4\\'f6\\'fc\\'df\\'C4\\'d6\\'dc"},
        {"äb", "RTF", true, "\\'C4B"},
    };
    expect_wandel(cases);
}

// Any other mode, including the lower-case orbisk, only upper-cases when asked; the last check
// shows upper-casing is the default when the flag is left out.
TEST(ZeichenWandel, OtherModesOnlyUpperCase)
{
    const WandelCase cases[] = {
        {"m}ller ä", "orbisk", true, "M}LLER Ä"},
        {"m}ller ä", "", false, "m}ller ä"},
        {"m}ller ä", "XYZ", true, "M}LLER Ä"},
    };
    expect_wandel(cases);
    EXPECT_EQ(zeichen_wandel(QString::fromUtf8("ä"), "XYZ"), QString::fromUtf8("Ä"));
}

// Converted to server form and back without upper-casing, window text must come back unchanged.
TEST(ZeichenWandel, WindowTextSurvivesTheRoundTrip)
{
    const QString window = QString::fromUtf8("Müller & Söhne, Straße 5, § 3, ÄÖÜ äöü");
    EXPECT_EQ(zeichen_wandel(zeichen_wandel(window, "GUIORBISK", false), "ORBISK", false), window);
}

TEST(ZeichenWandel, ConvertsLongTextsWhole)
{
    const QString window = QString(300, QChar(0xFC));
    EXPECT_EQ(zeichen_wandel(window, "GUIORBISK", false), QString(300, u'}'));
}

// A server date number is read as (year − 1900) × 10000 + month × 100 + day, so 1040514 is
// 2004-05-14 and 80991231 is 9999-12-31; characters after the leading digits are ignored, as in
// 991231xyz.
TEST(ZahlDatum, ReadsServerDateNumbers)
{
    struct Case {
        const char* serverdatum;
        int year, month, day;
    };
    const Case cases[] = {
        {"991231", 1999, 12, 31},
        {"1000101", 2000, 1, 1},
        {"1040514", 2004, 5, 14},
        {"1000229", 2000, 2, 29},
        {"991231xyz", 1999, 12, 31},
        {"1240101.5", 2024, 1, 1},
        {"101", 1900, 1, 1},
        {"80991231", 9999, 12, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zahl_datum(c.serverdatum), QDate(c.year, c.month, c.day)) << c.serverdatum;
}

// Each must throw: impossible days such as 29 February 1999, month or day 0, month 13, empty or
// non-numeric text, a sign or space before the digits, and years beyond 9999.
TEST(ZahlDatum, RaisesForADayThatDoesNotExist)
{
    const char* cases[] = {
        "1230230", "990229", "991232", "991200", "990031", "991301",
        "0", "", "abc", "-991231", " 991231",
        // Past the year 9999.
        "81000101", "99999999999999999999999",
    };
    for (const char* serverdatum : cases)
        EXPECT_THROW(zahl_datum(serverdatum), InvalidDateError) << '"' << serverdatum << '"';
}

TEST(ZahlDatum, ErrorNamesTheNumber)
{
    try {
        zahl_datum("1230230");
        FAIL() << "no error";
    } catch (const InvalidDateError& e) {
        EXPECT_NE(std::string(e.what()).find("1230230"), std::string::npos) << e.what();
    }
}

// Puts two line edits in a shown, active window, gives the second text with the cursor at 2 and
// the focus to the first, so each test can see whether text_markieren moves the focus.
class TextMarkieren : public testing::Test {
protected:
    TextMarkieren()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        second->setText(QString::fromUtf8("Müller"));
        second->setCursorPosition(2);
        window.show();
        QApplication::setActiveWindow(&window);
        first->setFocus();
    }

    QWidget window;
    QLineEdit* first = new QLineEdit;
    QLineEdit* second = new QLineEdit;
};

TEST_F(TextMarkieren, SelectsTheWholeTextAndTakesTheFocus)
{
    ASSERT_TRUE(first->hasFocus());
    text_markieren(second, false);
    EXPECT_EQ(second->selectedText(), QString::fromUtf8("Müller"));
    EXPECT_EQ(second->selectionStart(), 0);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(second->selectedText(), QString::fromUtf8("Müller"));
}

TEST_F(TextMarkieren, KeepFocusLeavesTheFocusWhereItWas)
{
    text_markieren(second, true);
    EXPECT_EQ(second->selectedText(), QString::fromUtf8("Müller"));
    EXPECT_TRUE(first->hasFocus());
}

TEST_F(TextMarkieren, EmptyTextSelectsNothing)
{
    second->clear();
    text_markieren(second, false);
    EXPECT_FALSE(second->hasSelectedText());
    EXPECT_TRUE(second->hasFocus());
}

}  // namespace

// QApplication must exist before any widget is made, so it is built before Google Test parses its
// flags and runs the tests.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
