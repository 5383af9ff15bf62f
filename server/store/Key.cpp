#include "Key.h"

#include <algorithm>
#include <cstdlib>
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

bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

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

std::string decode_number(std::string_view key, std::size_t& pos, bool negative) {
    const unsigned char flip = negative ? 0xff : 0x00;
    std::uint32_t biased = 0;
    for (int i = 0; i < 4; ++i) {
        biased = (biased << 8) | (static_cast<unsigned char>(byte_at(key, pos++)) ^ flip);
    }
    const std::int64_t exponent = static_cast<std::int64_t>(biased) - kExponentBias;
    const auto end = key.find(negative ? kNegativeEnd : kPositiveEnd, pos);
    if (end == std::string_view::npos || end == pos) bad_key();
    std::string digits(key.substr(pos, end - pos));
    pos = end + 1;
    for (char& c : digits) {
        if (c < '0' || c > '9') bad_key();
        if (negative) c = static_cast<char>('0' + ('9' - c));
    }

    std::string out;
    out.reserve(digits.size() + static_cast<std::size_t>(std::abs(exponent)) + 2);
    if (negative) out += '-';
    const auto n = static_cast<std::int64_t>(digits.size());
    if (exponent >= n) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent - n), '0');
    } else if (exponent > 0) {
        out.append(digits, 0, static_cast<std::size_t>(exponent));
        out += '.';
        out.append(digits, static_cast<std::size_t>(exponent));
    } else {
        out += '.';
        out.append(static_cast<std::size_t>(-exponent), '0');
        out += digits;
    }
    return out;
}

std::string decode_string(std::string_view key, std::size_t& pos) {
    std::string out;
    for (char c = byte_at(key, pos++); c != kStringEnd; c = byte_at(key, pos++)) {
        if (c == kStringEscape) {
            const char escaped = byte_at(key, pos++);
            if (escaped != 0x01 && escaped != 0x02) bad_key();
            out += static_cast<char>(escaped - 1);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool is_canonical_number(std::string_view s) {
    const bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    if (s == "0") return !negative;
    const auto dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    if (!all_digits(whole) || (!whole.empty() && whole.front() == '0')) return false;
    if (dot == std::string_view::npos) return !whole.empty();
    const std::string_view fraction = s.substr(dot + 1);
    return !fraction.empty() && all_digits(fraction) && fraction.back() != '0';
}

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
    switch (byte_at(key, pos++)) {
    case kEmpty: return {};
    case kZero: return "0";
    case kNegative: return decode_number(key, pos, true);
    case kPositive: return decode_number(key, pos, false);
    case kString: return decode_string(key, pos);
    default: bad_key();
    }
}

}  // namespace key

}  // namespace orbisk::store
