// The server's printouts as PDF: numbers as printed, a total that adds up to its lines, and
// the text of a page written without a text object and a font per item.

#include "server/classes/Spool.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orbisk::classes::spool {
namespace {

using mumps::Number;

std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t count(const std::string& in, const std::string& what) {
    std::size_t n = 0;
    for (auto at = in.find(what); at != std::string::npos; at = in.find(what, at + what.size())) ++n;
    return n;
}

struct Written {
    std::string pdf;
    std::size_t pages;
};

Written written(const Printout& p) {
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) /
                                       ("printout-" + std::to_string(::getpid()) + ".pdf");
    write_pdf(p, file);
    Written w{file_text(file), 0};
    std::filesystem::remove(file);
    w.pages = count(w.pdf, "/Type /Page") - count(w.pdf, "/Type /Pages");
    return w;
}

Printout lines_of(int n, const std::string& value) {
    Printout p;
    p.company = {"Tavelund Handels GmbH", "Hafenstra\xdf" "e 1", "20457 Hamburg"};
    p.heading = "Lagerkorrektur 6";
    p.line_head = "Nr";
    for (int i = 1; i <= n; ++i)
        p.lines.push_back({std::to_string(i), "100001", "Kaffee fein", "1,50 ST", Number::parse(value)});
    return p;
}

TEST(Printout, NumbersPrintWithTheirDecimalsAndGermanSeparators) {
    struct Case {
        const char* value;
        int decimals;
        const char* want;
    };
    const Case cases[] = {
        {"10.875", 2, "10,88"},   {"870", 2, "870,00"},    {"1234567.891", 2, "1.234.567,89"},
        {"-0.5", 2, "-0,50"},     {"-0.001", 2, "0,00"},   {"0.125", 3, "0,125"},
        {"-2", 3, "-2,000"},      {"1234.5", 3, "1.234,500"}, {"12", 0, "12"},
        {"-1234", 0, "-1.234"},
    };
    for (const Case& c : cases) EXPECT_EQ(decimal_text(Number::parse(c.value), c.decimals), c.want) << c.value;
    EXPECT_EQ(money(Number::parse("13502.905")), decimal_text(Number::parse("13502.905"), 2));
}

// Coordinates as "%.2f" writes them, trailing zeros cut: halves that are exact in binary go to
// the even hundredth, a small negative keeps its sign.
TEST(Printout, CoordinatesAreWrittenAsPrintfRoundsThemToHundredths) {
    std::vector<float> values = {0.0f, -0.0f, 1.0f, 0.125f, 0.375f, -0.125f, 2.675f, 0.005f, -0.004f, 255.55f,
                                 539.0f, -13.0f, 1e6f + 0.5f, 786.33f, 0.1f, 99.995f};
    for (int i = -20000; i <= 20000; i += 7) values.push_back(float(i) / 64.0f + float(i % 13) * 0.001f);
    for (const float v : values) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", double(v));
        std::string want = text;
        while (want.back() == '0') want.pop_back();
        if (want.back() == '.') want.pop_back();
        std::string got;
        append_coordinate(got, v);
        EXPECT_EQ(got, want) << text;
    }
}

TEST(Printout, TheTotalIsTheSumOfTheLinesAsPrinted) {
    // 80 lines of 1,5 x 7,25 = 10,875: each prints 10,88; the unrounded sum would print 870,00.
    const Written w = written(lines_of(80, "10.875"));
    EXPECT_EQ(count(w.pdf, "(10,88) Tj"), 80u);
    EXPECT_EQ(count(w.pdf, "(870,40) Tj"), 1u);
    EXPECT_EQ(count(w.pdf, "(870,00)"), 0u);
    EXPECT_EQ(money(Number::parse("-0.005")), "-0,01");
    EXPECT_EQ(money(printed_total(lines_of(3, "-0.005"))), "-0,03");
    EXPECT_EQ(money(printed_total(lines_of(0, "1"))), "0,00");
}

TEST(Printout, APageOfLinesIsOneTextObjectWithTheFontSetWhenItChanges) {
    const Written w = written(lines_of(500, "10.875"));
    ASSERT_GE(w.pages, 8u);
    EXPECT_EQ(count(w.pdf, "(Kaffee fein) Tj"), 500u);
    // A page: its heads, its lines, the total after a rule; each a text object at most.
    EXPECT_LE(count(w.pdf, "BT\n"), 3 * w.pages);
    EXPECT_EQ(count(w.pdf, "BT\n"), count(w.pdf, "ET\n"));
    // Bold heads and plain lines on every page, and the first page's company and heading sizes.
    EXPECT_LE(count(w.pdf, " Tf\n"), 3 * w.pages + 6);
}

TEST(Printout, TextsAreWrittenAsPdfStringsWithTheirSpecialAndLatin1CharactersEscaped) {
    Printout p = lines_of(2, "1");
    p.lines[0].text = "Kaffee (fein) 100% \xe4\\";
    const Written w = written(p);
    EXPECT_NE(w.pdf.find("(Kaffee \\050fein\\051 100\\045 \\344\\134) Tj"), std::string::npos);
    EXPECT_NE(w.pdf.find("(Hafenstra\\337e 1) Tj"), std::string::npos);
    // Each item moves from where the one before it starts: the second line's number 13 below the
    // first line's value.
    EXPECT_NE(w.pdf.find(" -13 Td\n(2) Tj"), std::string::npos);
    EXPECT_NE(w.pdf.find("\n40 0 Td\n(100001) Tj"), std::string::npos) << "the article 40 right of the number";
}

TEST(Printout, ADiskThatFillsWhileWritingLeavesNoHalfFile) {
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("printout-full-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Files of this process may grow to 4 KB: the writes beyond fail as on a full disk.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 4096;
    const auto signal_before = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(write_pdf(lines_of(500, "1"), dir / "LK1.pdf.part"), std::runtime_error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signal_before);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
    std::filesystem::remove_all(dir);
}

TEST(Printout, ALongDescriptionIsCutBeforeTheQuantity) {
    Printout p = lines_of(1, "1");
    p.lines[0].text = std::string(80, 'W');
    const Written w = written(p);
    const auto at = w.pdf.find("(WWW");
    ASSERT_NE(at, std::string::npos);
    const std::size_t shown = w.pdf.find(')', at) - at - 1;
    EXPECT_LT(shown, 40u);
    EXPECT_GT(shown, 15u);
    EXPECT_NE(w.pdf.find("(1,50 ST) Tj"), std::string::npos);
}

}  // namespace
}  // namespace orbisk::classes::spool
