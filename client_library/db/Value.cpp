/*
 * Converts between client values and their wire form, and reads a value the way M reads it. A
 * Value keeps text and numbers as the server's bytes, and keeps Booleans, dates and object handles
 * as one integer. The constructors from C++ and Qt types check and canonicalise on the way in,
 * from_wire rebuilds a value from the wire's parts, and the to_ methods read it back out.
 * canonical_number gives each number one spelling, so equal numbers compare equal as bytes;
 * numeric_prefix is the reading behind to_double, to_int, to_bool and to_date. Ref pairs a copy of
 * a caller's variable with a function that writes the server's value back into that variable after
 * a call.
 */
#include "Value.h"

#include "Error.h"

#include <charconv>
#include <cstdint>
#include <cmath>

namespace orbisk::db {

namespace {

[[noreturn]] void refuse(const std::string& what) {
    throw Error(wire::error::bad_arguments, what);
}

// The value of the leading numeric part of an M value: signs, digits, one point, digits.
double numeric_prefix(std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    bool negative = false;
    while (p != end && (*p == '+' || *p == '-')) negative ^= *p++ == '-';
    const char* const start = p;
    // Up to 15 significant digits and 22 decimals: the digits as a whole number and the power of
    // ten are both exact doubles, so one division rounds as correctly as from_chars, in far fewer
    // steps. One pass gathers the digits; a longer number wraps them and goes to from_chars.
    std::uint64_t digits = 0;
    int count = 0, decimals = 0;
    const auto gather = [&] {
        // The unsigned cast turns every byte outside '0'..'9' into 10 or more, so one comparison
        // tests both ends of the range.
        for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p) {
            digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
            // Only significant digits are counted: leading zeros leave digits at 0, so "0.00123"
            // counts 3 digits with 5 decimals.
            count += digits != 0;
        }
    };
    gather();
    if (p != end && *p == '.') {
        const char* const point = p++;
        gather();
        // The number of digits after the point, trailing zeros included.
        decimals = static_cast<int>(p - point - 1);
    }
    // No digits at all, or a lone point: "x", "-" and ".abc" all read 0.
    if (p == start || (p == start + 1 && *start == '.')) return 0;
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double d = 0;
    // "-12.50abc" gives digits 1250, count 4 and decimals 2, so 1250 / 1e2 = 12.5, returned as
    // -12.5.
    if (count <= 15 && decimals <= 22) d = static_cast<double>(digits) / powers[decimals];
    else std::from_chars(start, p, d);
    return negative ? -d : d;
}

}  // namespace

std::optional<std::string> canonical_number(std::string_view s) {
    bool negative = false;
    // Only one leading sign is accepted here, so "--5" is not a number, unlike in numeric_prefix.
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    // A sign or point with no digits around it, such as "+" or ".", is not a number; "5." and ".5"
    // are.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    for (std::string_view part : {whole, fraction})
        for (char c : part)
            if (c < '0' || c > '9') return std::nullopt;
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    std::string out(whole);
    if (!fraction.empty()) out += "." + std::string(fraction);
    // When everything is trimmed away the value is zero and the sign is dropped: "-0" and "00.00"
    // both give "0".
    if (out.empty()) return "0";
    return negative ? "-" + out : out;
}

Value::Value(const QString& text) : kind_(ValueKind::Text) {
    // Each character is its byte: no conversion through a QByteArray (a property name's
    // lookup makes one of these).
    bytes_.resize(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Throwing partway discards the value being built, so no half-converted text is left
        // behind.
        if (c > 0xFF) refuse("text outside ISO 8859-1");
        bytes_[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
}

// The UTF-8 is decoded first, so a literal such as "ä" becomes its single ISO 8859-1 byte, and
// characters beyond that range throw.
Value::Value(const char* utf8_text) : Value(QString::fromUtf8(utf8_text)) {}

Value::Value(long long number) : kind_(ValueKind::Number), bytes_(std::to_string(number)) {}

Value::Value(unsigned long long number) : kind_(ValueKind::Number), bytes_(std::to_string(number)) {}

Value::Value(double number) : kind_(ValueKind::Number) {
    if (!std::isfinite(number)) refuse("not a finite number");
    // Fixed notation with the shortest digits that read back; the largest finite double has 309
    // whole digits, which this buffer holds.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed);
    // The fixed text is then canonicalised: 0.5 gives "0.5" and then ".5", 2.0 gives "2", and -0.0
    // gives "-0" and then "0".
    bytes_ = *canonical_number(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

Value::Value(bool flag) : kind_(ValueKind::Boolean), integer_(flag ? 1 : 0) {}

Value::Value(const QDate& date) {
    // An invalid date leaves the kind Empty and the integer 0.
    if (!date.isValid()) return;
    kind_ = ValueKind::Date;
    // Days since day_zero, so 1 January 2000 is 58074 and a date before day zero is negative.
    integer_ = day_zero().daysTo(date);
}

Value Value::bytes(std::string bytes) {
    Value v;
    v.kind_ = ValueKind::Text;
    v.bytes_ = std::move(bytes);
    return v;
}

Value Value::number(std::string_view decimal) {
    auto canonical = canonical_number(decimal);
    // Exponents and other letters are refused as well: "1e5" throws.
    if (!canonical) refuse("not a number: " + std::string(decimal));
    Value v;
    v.kind_ = ValueKind::Number;
    v.bytes_ = std::move(*canonical);
    return v;
}

Value Value::from_wire(const wire::Value& w) { return from_wire(w.kind, w.bytes, w.integer); }

Value Value::from_wire(wire::ValueKind kind, std::string_view bytes, std::int64_t integer) {
    switch (kind) {
    // Empty leaves the switch and returns the default Value, and so does a kind outside the listed
    // cases.
    case wire::ValueKind::Empty: break;
    case wire::ValueKind::Text: return Value(ValueKind::Text, bytes, 0);
    case wire::ValueKind::Number: return Value(ValueKind::Number, bytes, 0);
    case wire::ValueKind::Boolean: return Value(ValueKind::Boolean, {}, integer);
    case wire::ValueKind::Date: return Value(ValueKind::Date, {}, integer);
    // A handle becomes an Object value whose integer is the session handle.
    case wire::ValueKind::Handle: return Value(ValueKind::Object, {}, integer);
    }
    return {};
}

wire::Value Value::to_wire() const {
    switch (kind_) {
    case ValueKind::Empty: return wire::Value::empty();
    case ValueKind::Text: return wire::Value::text(bytes_);
    case ValueKind::Number: return {wire::ValueKind::Number, bytes_, 0};
    case ValueKind::Boolean: return wire::Value::boolean(integer_ != 0);
    case ValueKind::Date: return wire::Value::date(static_cast<std::int32_t>(integer_));
    case ValueKind::Object: return wire::Value::handle(static_cast<wire::Handle>(integer_));
    }
    return {};
}

std::string Value::to_bytes() const {
    switch (kind_) {
    case ValueKind::Empty: return {};
    case ValueKind::Text:
    case ValueKind::Number: return bytes_;
    case ValueKind::Boolean:
    case ValueKind::Date:
    // A Boolean gives "1" or "0", a date its day count and an object its handle.
    case ValueKind::Object: return std::to_string(integer_);
    }
    return {};
}

QString Value::to_string() const {
    switch (kind_) {
    case ValueKind::Empty: return {};
    case ValueKind::Text:
    case ValueKind::Number: return QString::fromLatin1(bytes_.data(), static_cast<qsizetype>(bytes_.size()));
    case ValueKind::Boolean:
    case ValueKind::Date:
    case ValueKind::Object: break;
    }
    // The digits of the whole number, written straight into the text.
    return QString::number(integer_);
}

void assign_bytes(std::string_view bytes, QString& text) {
    // The result-set test checks that assigning this way leaves the cell in the buffer it already
    // had.
    text = QLatin1String(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The digits are written over the text too: a list of dates refilled makes no new texts.
void assign_digits(long long number, QString& text) {
    // 24 bytes hold the longest long long: 19 digits and a sign.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text = QLatin1String(digits, static_cast<qsizetype>(end - digits));
}

void Value::assign_to(QString& text) const {
    if (kind_ == ValueKind::Text || kind_ == ValueKind::Number)
        assign_bytes(bytes_, text);
    else if (kind_ == ValueKind::Empty)
        text.resize(0);
    else
        assign_digits(integer_, text);
}

double Value::to_double() const {
    // Booleans, dates and handles read as their integer; the empty value reads 0 because its
    // integer is 0.
    if (kind_ != ValueKind::Text && kind_ != ValueKind::Number) return static_cast<double>(integer_);
    return numeric_prefix(bytes_);
}

long long Value::to_int() const {
    if (kind_ != ValueKind::Text && kind_ != ValueKind::Number) return integer_;
    // Truncated toward zero: "-2.7" gives -2 and "12abc" gives 12.
    return static_cast<long long>(std::trunc(to_double()));
}

bool Value::to_bool() const {
    if (kind_ == ValueKind::Boolean) return integer_ != 0;
    // "0.0" and "abc" are false, and "1x" is true.
    return to_double() != 0;
}

QDate Value::to_date() const {
    if (kind_ == ValueKind::Date) return day_zero().addDays(integer_);
    if (kind_ != ValueKind::Text && kind_ != ValueKind::Number) return {};
    // Only unsigned digits count as a day count: "58074" is 1 January 2000, while "-3", "1.5" and
    // "" give a null date.
    if (bytes_.empty() || bytes_.find_first_not_of("0123456789") != std::string::npos) return {};
    return day_zero().addDays(to_int());
}

// Each Ref copies the variable's current value for sending and keeps a reference for the
// write-back, so the variable must outlive the call.
Ref::Ref(Value& v) : value_(v), write_([&v](const Value& x) { v = x; }) {}
// For QString the copy goes through the text constructor and throws on characters above 0xFF; the
// write-back uses to_string, so a date written into text becomes its digits.
Ref::Ref(QString& v) : value_(v), write_([&v](const Value& x) { v = x.to_string(); }) {}
// The smaller integer types take the truncated value cast down to their own width.
Ref::Ref(int& v) : value_(v), write_([&v](const Value& x) { v = static_cast<int>(x.to_int()); }) {}
Ref::Ref(short& v) : value_(v), write_([&v](const Value& x) { v = static_cast<short>(x.to_int()); }) {}
Ref::Ref(long& v) : value_(v), write_([&v](const Value& x) { v = static_cast<long>(x.to_int()); }) {}
Ref::Ref(long long& v) : value_(v), write_([&v](const Value& x) { v = x.to_int(); }) {}
Ref::Ref(double& v) : value_(v), write_([&v](const Value& x) { v = x.to_double(); }) {}
Ref::Ref(bool& v) : value_(v), write_([&v](const Value& x) { v = x.to_bool(); }) {}
// An empty value written back gives a null QDate, as cleared shows in the by-reference test.
Ref::Ref(QDate& v) : value_(v), write_([&v](const Value& x) { v = x.to_date(); }) {}

}  // namespace orbisk::db
