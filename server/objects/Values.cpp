/*
 * Converts between the typed values of the wire and the plain M strings held in globals and passed
 * to routines, and writes stored strings into rows and members by their declared type. from_m and
 * put_m read values the same way, put_m straight into a writer; both treat the empty string as
 * Empty in every type and keep a stored canonical number byte for byte. It also matches names
 * without regard to case and turns the server's 7-bit letters into their window form through a
 * byte table built at compile time.
 */
#include "Values.h"

#include "Errors.h"

#include "number/Number.h"

#include <array>
#include <cctype>

namespace orbisk::objects {

std::string to_m(const wire::Value& value) {
    switch (value.kind) {
    case wire::ValueKind::Empty: return {};
    case wire::ValueKind::Text:
    case wire::ValueKind::Number: return value.bytes;
    case wire::ValueKind::Boolean: return value.integer ? "1" : "0";
    case wire::ValueKind::Date: return std::to_string(value.integer);
    // A Handle names an object, so it breaks out to the error below, as would any kind the switch
    // does not list.
    case wire::ValueKind::Handle: break;
    }
    throw ObjectError(wire::error::bad_arguments, "an object where a value is expected");
}

wire::Value from_m(Type type, std::string_view value) {
    // Checked first, so an empty stored Number or Date is Empty rather than zero.
    if (value.empty()) return wire::Value::empty();
    switch (type) {
    case Type::Text: break;
    case Type::Number:
        // Stored numbers are mostly canonical already: checked once, not made and checked again.
        if (store::is_canonical_number(value)) return {wire::ValueKind::Number, std::string(value), 0};
        return wire::Value::number(mumps::canonical(value));
    // Any value M reads as nonzero is true: "1", "2" and "0.5" are true, while "0" and "abc" are
    // false.
    case Type::Boolean: return wire::Value::boolean(!mumps::Number::parse(value).is_zero());
    case Type::Date:
        // The day count is read as M reads a number, then narrowed to 32 bits.
        return wire::Value::date(static_cast<std::int32_t>(mumps::Number::parse(value).to_int()));
    }
    return wire::Value::text(std::string(value));
}

wire::Value key_value(std::string_view key) {
    // Checked once here: Value::number would check the same again.
    if (store::is_canonical_number(key)) return {wire::ValueKind::Number, std::string(key), 0};
    return wire::Value::text(std::string(key));
}

// Digits alone, few enough to be read exactly: read in the same pass.
bool read_short_digits(std::string_view value, std::int64_t& n) {
    // At most 18 digits: the largest, 999999999999999999, stays below the 64-bit limit of about
    // 9.22e18, so v never overflows. n is set only on success.
    if (value.empty() || value.size() > 18) return false;
    std::int64_t v = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    n = v;
    return true;
}

namespace {

template <class Out> void put_typed(Out& out, Type type, std::string_view value) {
    // Each case returns the writer's call, so one value is written for the given type.
    if (value.empty()) return out.empty();
    switch (type) {
    case Type::Text: return out.text(value);
    case Type::Number:
        // A value stored canonical travels as stored, every digit of it, as from_m gives it.
        if (out.number_if_canonical(value)) return;
        return out.number(mumps::canonical(value));
    case Type::Boolean:
        // Stored flags are "1" or "0"; anything else is read as a number.
        if (value.size() == 1 && (value[0] == '0' || value[0] == '1')) return out.boolean(value[0] == '1');
        return out.boolean(!mumps::Number::parse(value).is_zero());
    case Type::Date:
        // Plain digits, as dates are stored, are read in one pass; a sign, a fraction or a longer
        // text goes through M's number reading.
        if (std::int64_t days = 0; read_short_digits(value, days)) return out.date(static_cast<std::int32_t>(days));
        return out.date(static_cast<std::int32_t>(mumps::Number::parse(value).to_int()));
    }
}

}  // namespace

void put_m(wire::RowWriter& out, Type type, std::string_view value) { put_typed(out, type, value); }
void put_m(wire::MembersWriter& out, Type type, std::string_view value) { put_typed(out, type, value); }

void put_key(wire::RowWriter& out, std::string_view key) {
    // The same choice as key_value: a canonical number goes as a number, any other key as text.
    if (!out.number_if_canonical(key)) out.text(key);
}

std::string argument(const Arguments& args, std::size_t i) {
    return i < args.size() ? to_m(args[i]) : std::string();
}

std::string upper(std::string_view name) {
    std::string out(name);
    // The cast to unsigned char keeps bytes above 127 valid arguments to std::toupper.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    // Lengths are compared first, then the bytes one by one in upper case, without building
    // upper-cased copies.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string window_form(std::string_view seven_bit) {
    std::string out(seven_bit);
    to_window_form(out);
    return out;
}

namespace {

// Each byte's window form: itself but for the 7-bit letters.
constexpr std::array<char, 256> window_bytes = [] {
    // Starts as the identity, so only the entries changed below differ and every other byte passes
    // through as it is.
    std::array<char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<char>(i);
    t['{'] = '\xe4';
    t['|'] = '\xf6';
    t['}'] = '\xfc';
    t['~'] = '\xdf';
    t['['] = '\xc4';
    t['\\'] = '\xd6';
    t[']'] = '\xdc';
    t[245] = '\xa7';
    return t;
}();

}  // namespace

void to_window_form(std::string& text, std::size_t from) {
    // Bytes before from are left as they are; a from at or past the end changes nothing.
    for (std::size_t i = from; i < text.size(); ++i) text[i] = window_bytes[static_cast<unsigned char>(text[i])];
}

}  // namespace orbisk::objects
