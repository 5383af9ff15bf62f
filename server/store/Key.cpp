#include "Key.h"

#include "wire/Protocol.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>

namespace orbisk::store {

namespace {

// Subscript type bytes, in collation order. None may be kSubtreeEnd.
constexpr char kEmpty = 0x01;
constexpr char kNegative = 0x10;
constexpr char kZero = 0x20;
constexpr char kPositive = 0x30;
constexpr char kString = 0x40;

// Inside a string subscript 0x00 ends it, so bytes 0x00 and 0x01 travel as
// 0x01 followed by the byte plus one; order is kept.
constexpr char kStringEnd = 0x00;
constexpr char kStringEscape = 0x01;

// A number's significant digits end with a byte below every digit (positive) or
// above every complemented digit (negative), so that shorter mantissas of the
// same prefix sort as the smaller magnitude.
constexpr char kPositiveEnd = 0x00;
constexpr char kNegativeEnd = '\xff';
constexpr std::uint32_t kExponentBias = 0x80000000u;

// A canonical number as sign, decimal exponent and significant digits:
// value = 0.<head><tail> * 10^exponent, without leading or trailing zeros.
// The digits are two pieces of the text, either side of its dot.
struct Decimal {
    bool negative = false;
    std::int64_t exponent = 0;
    std::string_view head;
    std::string_view tail;
};

Decimal split_number(std::string_view s) {
    Decimal d;
    if (s.front() == '-') {
        d.negative = true;
        s.remove_prefix(1);
    }
    const auto dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (!whole.empty()) {
        d.exponent = static_cast<std::int64_t>(whole.size());
        // Only an integer can end in zeros.
        d.head = fraction.empty() ? whole.substr(0, whole.find_last_not_of('0') + 1) : whole;
        d.tail = fraction;
    } else {
        const auto first = fraction.find_first_not_of('0');
        d.exponent = -static_cast<std::int64_t>(first);
        d.head = fraction.substr(first);
    }
    return d;
}

void append_number(std::string& out, std::string_view s) {
    if (s == "0") {
        out += kZero;
        return;
    }
    const Decimal d = split_number(s);
    if (s.size() > std::numeric_limits<std::int32_t>::max()) throw StoreError("subscript too long");
    const std::uint32_t biased = static_cast<std::uint32_t>(d.exponent + kExponentBias);
    // A negative number sorts by the complement of its magnitude.
    const unsigned char flip = d.negative ? 0xff : 0x00;
    out += d.negative ? kNegative : kPositive;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(((biased >> shift) & 0xff) ^ flip);
    }
    const auto start = out.size();
    out += d.head;
    out += d.tail;
    if (d.negative) {
        for (auto i = start; i < out.size(); ++i) out[i] = static_cast<char>('0' + ('9' - out[i]));
    }
    out += d.negative ? kNegativeEnd : kPositiveEnd;
}

void append_string(std::string& out, std::string_view s) {
    out += kString;
    for (char c : s) {
        if (c == 0x00 || c == kStringEscape) {
            out += kStringEscape;
            out += static_cast<char>(c + 1);
        } else {
            out += c;
        }
    }
    out += kStringEnd;
}

[[noreturn]] void bad_key() { throw StoreError("malformed key in the global store"); }

char byte_at(std::string_view key, std::size_t pos) {
    if (pos >= key.size()) bad_key();
    return key[pos];
}

// Appends the text of a number: sign, digits (complemented in a negative number's key), its
// point and zeros where the exponent puts them. put(char) and fill(count) write.
template <class Put, class Fill>
void write_number(std::string_view digits, std::int64_t exponent, bool negative, Put put, Fill fill) {
    const auto n = static_cast<std::int64_t>(digits.size());
    const auto put_digits = [&](std::string_view d) {
        for (char c : d) put(negative ? static_cast<char>('0' + ('9' - c)) : c);
    };
    if (negative) put('-');
    if (exponent >= n) {
        put_digits(digits);
        fill(static_cast<std::size_t>(exponent - n));
    } else if (exponent > 0) {
        put_digits(digits.substr(0, static_cast<std::size_t>(exponent)));
        put('.');
        put_digits(digits.substr(static_cast<std::size_t>(exponent)));
    } else {
        put('.');
        fill(static_cast<std::size_t>(-exponent));
        put_digits(digits);
    }
}

void decode_number(std::string& out, std::string_view key, std::size_t& pos, bool negative) {
    const unsigned char flip = negative ? 0xff : 0x00;
    if (key.size() - pos < 4) bad_key();
    const auto* e = reinterpret_cast<const unsigned char*>(key.data() + pos);
    const std::uint32_t biased = std::uint32_t(e[0] ^ flip) << 24 | std::uint32_t(e[1] ^ flip) << 16 |
                                 std::uint32_t(e[2] ^ flip) << 8 | std::uint32_t(e[3] ^ flip);
    pos += 4;
    const std::int64_t exponent = static_cast<std::int64_t>(biased) - kExponentBias;
    // The digits are few: a plain loop finds their end sooner than a call would.
    const char terminator = negative ? kNegativeEnd : kPositiveEnd;
    std::size_t end = pos;
    while (end < key.size() && static_cast<unsigned char>(key[end] - '0') <= 9) ++end;
    if (end == pos || end == key.size() || key[end] != terminator) bad_key();
    const std::string_view digits = key.substr(pos, end - pos);
    pos = end + 1;

    // Most numbers are short: written on the stack and assigned at once.
    char text[48];
    if (!negative && exponent >= static_cast<std::int64_t>(digits.size()) && exponent <= 40) {
        // A whole number: its digits and the zeros after them.
        out.resize(static_cast<std::size_t>(exponent));
        std::memcpy(out.data(), digits.data(), digits.size());
        // Mostly none: a loop, not a call.
        for (std::size_t i = digits.size(); i < static_cast<std::size_t>(exponent); ++i) out[i] = '0';
        return;
    }
    const std::int64_t n = static_cast<std::int64_t>(digits.size());
    const std::int64_t length = n + (exponent > n ? exponent - n : 0) + (exponent < 0 ? -exponent : 0) + 2;
    if (length <= static_cast<std::int64_t>(sizeof text)) {
        std::size_t at = 0;
        write_number(digits, exponent, negative, [&](char c) { text[at++] = c; },
                     [&](std::size_t count) {
                         for (; count > 0; --count) text[at++] = '0';
                     });
        out.assign(text, at);
        return;
    }
    out.clear();
    write_number(digits, exponent, negative, [&](char c) { out += c; },
                 [&](std::size_t count) { out.append(count, '0'); });
}

void decode_string(std::string& out, std::string_view key, std::size_t& pos) {
    out.clear();
    for (;;) {
        // The bytes up to the next end or escape byte, in one piece.
        std::size_t run = pos;
        while (run < key.size() && static_cast<unsigned char>(key[run]) > 0x01) ++run;
        out.append(key.substr(pos, run - pos));
        pos = run;
        const char c = byte_at(key, pos++);
        if (c == kStringEnd) return;
        const char escaped = byte_at(key, pos++);
        if (escaped != 0x01 && escaped != 0x02) bad_key();
        out += static_cast<char>(escaped - 1);
    }
}

}  // namespace

// A subscript is a number exactly when the wire would carry it as one.
bool is_canonical_number(std::string_view s) { return wire::is_canonical_number(s); }

int collate(std::string_view a, std::string_view b) {
    std::string ka;
    std::string kb;
    key::append_subscript(ka, a);
    key::append_subscript(kb, b);
    const int c = ka.compare(kb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace key {

void append_name(std::string& out, std::string_view global) {
    if (global.empty()) throw StoreError("empty global name");
    if (global.find('\0') != std::string_view::npos) throw StoreError("global name holds byte 0");
    out += global;
    out += '\0';
}

void append_subscript(std::string& out, std::string_view subscript) {
    if (subscript.empty()) {
        out += kEmpty;
    } else if (is_canonical_number(subscript)) {
        append_number(out, subscript);
    } else {
        append_string(out, subscript);
    }
}

std::string encode(std::string_view global, const Subscripts& subs) {
    std::string out;
    out.reserve(global.size() + 1 + subs.size() * 8);
    append_name(out, global);
    for (const auto& s : subs) append_subscript(out, s);
    return out;
}

std::string decode_subscript(std::string_view key, std::size_t& pos) {
    std::string out;
    decode_subscript_into(out, key, pos);
    return out;
}

void decode_subscript_into(std::string& out, std::string_view key, std::size_t& pos) {
    switch (byte_at(key, pos++)) {
    case kEmpty: out.clear(); return;
    case kZero: out.assign(1, '0'); return;
    case kNegative: return decode_number(out, key, pos, true);
    case kPositive: return decode_number(out, key, pos, false);
    case kString: return decode_string(out, key, pos);
    default: bad_key();
    }
}

void skip_subscript(std::string_view key, std::size_t& pos) {
    switch (byte_at(key, pos++)) {
    case kEmpty:
    case kZero: return;
    case kNegative:
    case kPositive: {
        // Four exponent bytes, then digits up to their end byte.
        if (key.size() - pos < 4) bad_key();
        pos += 4;
        while (pos < key.size() && static_cast<unsigned char>(key[pos] - '0') <= 9) ++pos;
        if (pos == key.size()) bad_key();
        ++pos;
        return;
    }
    case kString:
        for (;;) {
            const char c = byte_at(key, pos++);
            if (c == kStringEnd) return;
            if (c == kStringEscape) ++pos;
        }
    default: bad_key();
    }
}

bool whole_number(std::string_view key, std::size_t& pos, std::int64_t& n) {
    if (pos >= key.size()) return false;
    if (key[pos] == kZero) {
        n = 0;
        ++pos;
        return true;
    }
    if (key[pos] != kPositive || key.size() - pos < 5) return false;
    const auto* e = reinterpret_cast<const unsigned char*>(key.data() + pos + 1);
    const std::int64_t exponent = static_cast<std::int64_t>(std::uint32_t(e[0]) << 24 | std::uint32_t(e[1]) << 16 |
                                                            std::uint32_t(e[2]) << 8 | std::uint32_t(e[3])) -
                                  kExponentBias;
    std::size_t end = pos + 5;
    std::int64_t value = 0;
    for (; end < key.size() && static_cast<unsigned char>(key[end] - '0') <= 9; ++end) {
        if (end - (pos + 5) >= 18) return false;
        value = value * 10 + (key[end] - '0');
    }
    const auto digits = static_cast<std::int64_t>(end - (pos + 5));
    if (end == key.size() || key[end] != kPositiveEnd || digits == 0 || exponent < digits || exponent > 18)
        return false;
    for (std::int64_t i = digits; i < exponent; ++i) value *= 10;
    n = value;
    pos = end + 1;
    return true;
}

}  // namespace key

}  // namespace orbisk::store
