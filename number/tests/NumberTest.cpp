/*
 * Table tests of Number: parsing to canonical text, each arithmetic operator, <DIVIDE> on zero
 * divisors, <MAXNUMBER> on overflow, comparison, rounding and integer conversion. Each row is only
 * texts, and apply parses and dispatches them.
 */
#include "number/Errors.h"
#include "number/Number.h"

#include <gtest/gtest.h>

namespace orbisk::mumps {
namespace {

struct Case {
    const char* in;
    const char* want;
};

TEST(Number, ReadsTheLeadingNumericPartInCanonicalForm) {
    // A leading blank, a small e or a second point ends the number. A 20-digit input keeps 19
    // significant digits, so ...95 rounds half up to ...900.
    const Case cases[] = {
        {"", "0"},         {"abc", "0"},         {"3abc", "3"},        {"007", "7"},
        {"1.50", "1.5"},   {"0.5", ".5"},        {"-0.5", "-.5"},      {"-0", "0"},
        {"+3", "3"},       {"--3", "3"},         {"-+-3", "3"},        {"-", "0"},
        {".", "0"},        {"1.2.3", "1.2"},     {"1E2", "100"},       {"1E-2", ".01"},
        {"2.5E+1", "25"},  {"1E", "1"},          {"1e2", "1"},         {" 3", "0"},
        {"100", "100"},    {"1000.000", "1000"}, {".000001", ".000001"},
        {"123456789012345678", "123456789012345678"},
        {"1234567890123456789", "1234567890123456789"},
        {"12345678901234567891", "12345678901234567890"},
        {"12345678901234567895", "12345678901234567900"},
        {"99999999999999999999", "100000000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(Number::parse(c.in).to_string(), c.want) << c.in;
}

struct Op {
    const char* a;
    char op;
    const char* b;
    const char* want;
};

// Parses both operands and dispatches on the operator character; "?" comes back only for an
// operator that no row uses.
std::string apply(const Op& o) {
    const Number a = Number::parse(o.a), b = Number::parse(o.b);
    switch (o.op) {
    case '+': return (a + b).to_string();
    case '-': return (a - b).to_string();
    case '*': return (a * b).to_string();
    case '/': return (a / b).to_string();
    case '\\': return int_divide(a, b).to_string();
    case '#': return modulo(a, b).to_string();
    }
    return "?";
}

TEST(Number, ComputesExactDecimals) {
    // The 1E-30 rows show the 19-digit limit: the exact result has 31 digits and rounds back to 1.
    // The # rows cover every sign combination.
    const Op cases[] = {
        {".1", '+', ".2", ".3"},
        {"1", '-', ".9", ".1"},
        {"0.1", '*', "3", ".3"},
        {"1", '/', "4", ".25"},
        {"1", '/', "3", ".3333333333333333333"},
        {"2", '/', "3", ".6666666666666666667"},
        {"-2", '/', "3", "-.6666666666666666667"},
        {"10", '/', "4", "2.5"},
        {"1.5", '*', "1.5", "2.25"},
        {"123456789", '*', "1000000000", "123456789000000000"},
        {"999999999999999999", '+', "1", "1000000000000000000"},
        {"1E30", '+', "1", "1000000000000000000000000000000"},
        {"1", '+', "1E-30", "1"},
        {"1", '-', "1E-30", "1"},
        {"7", '\\', "2", "3"},
        {"-7", '\\', "2", "-3"},
        {"7.9", '\\', "1", "7"},
        {"1", '\\', "3", "0"},
        {"-7", '#', "3", "2"},
        {"7", '#', "-3", "-2"},
        {"-7", '#', "-3", "-1"},
        {"7", '#', "3", "1"},
        {"5.5", '#', "2", "1.5"},
        {"-.5", '#', "2", "1.5"},
        {"6", '#', "3", "0"},
        {"19.99", '-', "19.99", "0"},
        {"100", '*', ".0001", ".01"},
    };
    for (const Op& c : cases) EXPECT_EQ(apply(c), c.want) << c.a << ' ' << c.op << ' ' << c.b;
}

TEST(Number, DivisionByZeroIsDivideError) {
    for (char op : {'/', '\\', '#'}) {
        try {
            // The empty want is never compared; reaching ADD_FAILURE means the operator did not
            // throw.
            apply({"1", op, "0", ""});
            ADD_FAILURE() << op;
        } catch (const MError& e) {
            EXPECT_EQ(e.code(), ErrorCode::Divide);
        }
    }
}

TEST(Number, HugeNumbersAreMaxNumber) {
    EXPECT_THROW(Number::parse("1E70"), MError);
    EXPECT_THROW(Number::parse("1E40") * Number::parse("1E40"), MError);
    // Far below the smallest exponent, parse returns 0 instead of raising an error.
    EXPECT_EQ(Number::parse("1E-200").to_string(), "0");
}

TEST(Number, ComparesAndRounds) {
    EXPECT_LT(Number::parse("-2").compare(Number::parse("-1.5")), 0);
    EXPECT_GT(Number::parse(".25").compare(Number::parse(".2")), 0);
    EXPECT_EQ(Number::parse("1.0").compare(Number::parse("1")), 0);
    EXPECT_GT(Number::parse("1000").compare(Number::parse("999.999")), 0);
    // 2.345 lies exactly half-way at the second place, so it rounds away from zero for both signs.
    EXPECT_EQ(Number::parse("2.345").rounded(2).to_string(), "2.35");
    EXPECT_EQ(Number::parse("-2.345").rounded(2).to_string(), "-2.35");
    EXPECT_EQ(Number::parse("2.344").rounded(2).to_string(), "2.34");
    EXPECT_EQ(Number::parse("-7.9").to_int(), -7);
    // 1E30 has more than 18 digits before the point, so to_int saturates.
    EXPECT_EQ(Number::parse("1E30").to_int(), INT64_MAX);
}

}  // namespace
}  // namespace orbisk::mumps
