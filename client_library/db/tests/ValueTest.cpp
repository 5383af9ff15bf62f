/*
 * Unit tests of the client's Value type and of parse_connect_string, run without a server. They
 * check that text crosses as Latin-1 bytes and that text outside Latin-1 is refused, how each kind
 * reads as M text, number, flag and date, and that numbers are held in canonical M form. assign_to
 * is checked for writing into the target's existing buffer, and conversion to and from wire::Value
 * for keeping each kind. The connect-string cases cover the cn_iptcp:host[port]:namespace form and
 * its malformed variants.
 */
#include "db/Factory.h"

#include <gtest/gtest.h>

namespace orbisk::db {
namespace {

TEST(Value, TextTravelsAsLatin1Bytes) {
    // Every character here lies within Latin-1, so the Value is Text and to_bytes gives one byte
    // per character.
    Value v(QString::fromUtf8("Mü\u00ff\u00f5ß"));
    EXPECT_EQ(v.kind(), ValueKind::Text);
    EXPECT_EQ(v.to_bytes(), std::string("M\xfc\xff\xf5\xdf"));
    // Value::bytes reads the bytes back as Latin-1, the inverse of the conversion above.
    EXPECT_EQ(Value::bytes("M\xfc\xff\xf5\xdf").to_string(), QString::fromUtf8("Mü\u00ff\u00f5ß"));
    EXPECT_EQ(Value("K|nig`}").to_bytes(), "K|nig`}");
}

// Written over a cell that held a longer and then a shorter text, every kind reads as to_string.
TEST(Value, AssignedOverATextAsToStringReads) {
    QString cell = QStringLiteral("a longer text held before");
    // The values alternate between longer and shorter texts, so a tail left over from an earlier,
    // longer content would show up as a mismatch.
    for (const Value& v : {Value::bytes("M\xfc" "ller"), Value("1"), Value(-1.5), Value(true), Value(QDate(2000, 1, 1)),
                           Value(QDate(1800, 2, 3)), Value(false), Value(), Value::bytes("Lieferant mit langem Namen")}) {
        v.assign_to(cell);
        EXPECT_EQ(cell, v.to_string()) << v.to_bytes();
    }
}

// A cell written over keeps its room whatever the kind: a list refilled makes no new texts.
TEST(Value, AssignedOverATextKeepsItsRoom) {
    QString cell = QStringLiteral("a longer text held before");
    // detach gives the cell its own buffer, so the captured pointer is the cell's storage and not
    // the literal's shared data.
    cell.detach();
    const QChar* const room = cell.constData();
    for (const Value& v : {Value::bytes("Text"), Value(12), Value(QDate(2000, 1, 1)), Value(true), Value()}) {
        v.assign_to(cell);
        // An unchanged data pointer means assign_to wrote into the existing buffer; each value's
        // text here is shorter than the text the cell started with.
        EXPECT_EQ(cell.constData(), room) << v.to_bytes();
    }
}

// Every kind reads as its M text: a flag "1"/"0", a date its day count (before day 0 negative), an
// object its handle.
TEST(Value, EveryKindReadsAsItsMText) {
    // Dates before day 0 stay negative, and a handle beyond the int range, 4000000000, still
    // prints in full.
    const std::pair<wire::Value, const char*> cases[] = {
        {wire::Value::empty(), ""},          {wire::Value::text("M\xfc"), "M\xfc"},
        {wire::Value::number("-1.5"), "-1.5"}, {wire::Value::boolean(true), "1"},
        {wire::Value::boolean(false), "0"},  {wire::Value::date(58074), "58074"},
        {wire::Value::date(-3), "-3"},       {wire::Value::date(0), "0"},
        {wire::Value::handle(4000000000u), "4000000000"},
    };
    for (const auto& [w, text] : cases) {
        const Value v = Value::from_wire(w);
        EXPECT_EQ(v.to_string(), QString::fromLatin1(text)) << text;
        // to_string and to_bytes must agree for every kind, not only for Text.
        EXPECT_EQ(v.to_string(), QString::fromLatin1(v.to_bytes())) << text;
    }
}

TEST(Value, TextOutsideLatin1IsRefused) {
    try {
        Value v(QString::fromUtf8("€"));
        FAIL() << "accepted";
    } catch (const Error& e) {
        // The constructor itself refuses the text, with the wire code bad_arguments.
        EXPECT_EQ(e.number(), wire::error::bad_arguments);
    }
}

TEST(Value, NumbersAreCanonicalMText) {
    // Canonical form drops leading zeros, trailing fraction zeros, a plus sign, a zero before the
    // point and the sign of zero: "007.50" becomes 7.5, 0.5 becomes .5, -0.0 becomes 0.
    struct Case {
        Value value;
        const char* want;
    } cases[] = {
        {Value(0), "0"},          {Value(-3), "-3"},       {Value(1234567890123LL), "1234567890123"},
        {Value(7u), "7"},         {Value(std::size_t{18446744073709551615u}), "18446744073709551615"},
        {Value(0.5), ".5"},       {Value(-1.25), "-1.25"}, {Value(12.345), "12.345"},
        {Value(-0.0), "0"},       {Value(3.0), "3"},       {Value::number("007.50"), "7.5"},
        {Value::number("-0"), "0"}, {Value::number("+.10"), ".1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.kind(), ValueKind::Number) << c.want;
        EXPECT_EQ(c.value.to_bytes(), c.want);
        EXPECT_TRUE(wire::is_canonical_number(c.value.to_bytes())) << c.want;
    }
    // Empty text, a lone point, an exponent, a comma, a doubled sign and two points all throw.
    for (const char* bad : {"", ".", "1e5", "1,5", "--1", "1.2.3"})
        EXPECT_THROW(Value::number(bad), Error) << bad;
}

TEST(Value, ReadsNumbersAsMDoes) {
    // Reading follows M: leading signs are taken, each minus flipping the sign, then digits up to
    // the first other character, and anything else reads as 0. So "--3x" gives 3, "+-5." gives -5
    // and "-.x" gives 0. to_int truncates, so -2.7 gives -2, and to_bool is true only for a
    // non-zero number, so "0.0" is false and ".5" true.
    struct Case {
        Value value;
        double as_double;
        long long as_int;
        bool as_bool;
    } cases[] = {
        {Value("12abc"), 12, 12, true},   {Value("x"), 0, 0, false},      {Value(""), 0, 0, false},
        {Value("-2.7"), -2.7, -2, true},   {Value(".5"), .5, 0, true},     {Value(), 0, 0, false},
        {Value(true), 1, 1, true},        {Value(false), 0, 0, false},    {Value::number("42"), 42, 42, true},
        {Value("0.0"), 0, 0, false},      {Value("--3x"), 3, 3, true},    {Value("+-5."), -5, -5, true},
        {Value("-.x"), 0, 0, false},      {Value("-"), 0, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.value.to_double(), c.as_double) << c.value.to_bytes();
        EXPECT_EQ(c.value.to_int(), c.as_int) << c.value.to_bytes();
        EXPECT_EQ(c.value.to_bool(), c.as_bool) << c.value.to_bytes();
    }
}

TEST(Value, DatesAreTheServersDayCount) {
    Value d(QDate(2000, 1, 1));
    EXPECT_EQ(d.kind(), ValueKind::Date);
    EXPECT_EQ(d.to_wire(), wire::Value::date(58074));
    // Day 67220 is 9146 days after day 58074, which is 25 years of 9132 days plus 14, so it falls
    // on 2025-01-15.
    EXPECT_EQ(Value::from_wire(wire::Value::date(67220)).to_date(), QDate(2025, 1, 15));
    EXPECT_EQ(Value::from_wire(wire::Value::date(0)).to_date(), QDate(1840, 12, 31));
    // Text made of digits reads as a day count, while text in a calendar format gives an invalid
    // date.
    EXPECT_EQ(Value("58074").to_date(), QDate(2000, 1, 1));
    // An invalid QDate becomes the empty Value, and the empty Value reads back as an invalid date.
    EXPECT_TRUE(Value(QDate()).is_empty());
    EXPECT_FALSE(Value().to_date().isValid());
    EXPECT_FALSE(Value("1.1.2000").to_date().isValid());
}

TEST(Value, WireRoundTripKeepsEveryKind) {
    // from_wire followed by to_wire must give back the same kind and content, a handle and a text
    // with a high byte included.
    for (const wire::Value& w : {wire::Value::empty(), wire::Value::text("a\xff" "b"), wire::Value::number("-1.5"),
                                 wire::Value::boolean(true), wire::Value::date(58074), wire::Value::handle(3)})
        EXPECT_EQ(Value::from_wire(w).to_wire(), w);
}

TEST(ConnectString, ParsesTheServersForm) {
    // The form is the cn_iptcp prefix, the host, the port in brackets, then a colon and the
    // namespace.
    auto c = parse_connect_string("cn_iptcp:db.example[1972]:ORBISK");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->host, "db.example");
    EXPECT_EQ(c->port, 1972);
    EXPECT_EQ(c->name_space, "ORBISK");
    // The prefix matches regardless of case.
    EXPECT_TRUE(parse_connect_string("CN_IPTCP:127.0.0.1[5]:user"));
    // Refused: missing parts, an empty host or port, port 0 or above 65535, a port with a
    // non-digit or a sign, another prefix, a space in place of the brackets or inside the host,
    // and no colon before the namespace.
    for (const char* bad : {"", "cn_iptcp:", "cn_iptcp:host[1972]", "cn_iptcp:host[1972]:", "cn_iptcp:[1972]:ORBISK",
                            "cn_iptcp:host[]:ORBISK", "cn_iptcp:host[0]:ORBISK", "cn_iptcp:host[65536]:ORBISK",
                            "cn_iptcp:host[19x2]:ORBISK", "cn_iptcp:host[-1]:ORBISK", "tcp:host[1972]:ORBISK",
                            "cn_iptcp:host 1972:ORBISK", "cn_iptcp:ho st[1972]:ORBISK", "cn_iptcp:host[1972]ORBISK"})
        EXPECT_FALSE(parse_connect_string(bad)) << bad;
}

}  // namespace
}  // namespace orbisk::db
