/*
 * Implements decimal arithmetic on values held as an __int128 mantissa times a power of ten. Every
 * operation computes a raw mantissa and exponent, often in a common unit through rescale, and
 * hands them to the private constructor. The constructor rounds to Number::digits significant
 * digits, cuts off digits below min_exponent, strips trailing zeros and checks max_magnitude.
 * Because trailing zeros are stripped, each value has one representation.
 */
#include "Number.h"

#include "Errors.h"

#include <algorithm>
#include <array>
#include <limits>

namespace orbisk::mumps {
namespace {

using i128 = __int128;

// Beyond these a number is <MAXNUMBER>, below the smallest it becomes 0.
constexpr int max_magnitude = 64;   // digits before the point
constexpr int min_exponent = -80;   // place of the last digit after the point
constexpr int max_digits = 38;      // what an i128 holds

i128 pow10(int n) {
    i128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

i128 abs128(i128 v) { return v < 0 ? -v : v; }

// 10^0 to 10^38: a count of digits by comparison, not by a division per digit.
constexpr auto powers = [] {
    std::array<i128, max_digits + 1> p{};
    p[0] = 1;
    for (int i = 1; i <= max_digits; ++i) p[i] = p[i - 1] * 10;
    return p;
}();

int digit_count(i128 v) {
    v = abs128(v);
    int n = 0;
    while (n <= max_digits && v >= powers[n]) ++n;
    return n;
}

// m / 10^k rounded half away from zero.
i128 drop_digits_rounded(i128 m, int k) {
    if (k <= 0) return m;
    if (k > max_digits) return 0;
    const i128 p = pow10(k);
    i128 q = m / p;
    const i128 r = abs128(m % p);
    // The remainder is compared with half of p. For 2345 with k = 1, the quotient is 234 with
    // remainder 5; since 10 >= 10 the result is 235. For -2345 the result is -235, because the
    // quotient truncates toward zero.
    if (r * 2 >= p) q += m < 0 ? -1 : 1;
    return q;
}

// m * 10^from expressed in units of 10^to, truncated toward zero.
i128 rescale(i128 m, int from, int to) {
    // Moving to a smaller unit multiplies and is exact; moving to a larger unit truncates, so
    // callers that need rounding use drop_digits_rounded instead.
    if (from >= to) return m * pow10(from - to);
    if (to - from > max_digits) return 0;
    return m / pow10(to - from);
}

}  // namespace

Number::Number(i128 mantissa, int exponent) {
    if (mantissa == 0) return;
    int excess = digit_count(mantissa) - digits;
    if (excess > 0) {
        mantissa = drop_digits_rounded(mantissa, excess);
        exponent += excess;
        // For example, twenty nines round to 10^19, which has 20 digits, so one more zero moves
        // into the exponent.
        if (digit_count(mantissa) > digits) {  // 999.. rounded up
            mantissa /= 10;
            ++exponent;
        }
    }
    if (exponent < min_exponent) {
        mantissa = drop_digits_rounded(mantissa, min_exponent - exponent);
        exponent = min_exponent;
    }
    if (mantissa == 0) return;
    // Most mantissas fit a machine word, whose division is one instruction.
    if (mantissa >= std::numeric_limits<std::int64_t>::min() && mantissa <= std::numeric_limits<std::int64_t>::max()) {
        auto m = static_cast<std::int64_t>(mantissa);
        // Stripping trailing zeros gives 1.0 and 1 the same mantissa and exponent.
        while (m % 10 == 0) {
            m /= 10;
            ++exponent;
        }
        mantissa = m;
    } else {
        while (mantissa % 10 == 0) {
            mantissa /= 10;
            ++exponent;
        }
    }
    // This checks the place of the top digit: 1E70 puts it at 71 and 1E40 * 1E40 at 81, both
    // beyond 64, so both raise <MAXNUMBER>.
    if (exponent + digit_count(mantissa) > max_magnitude)
        throw MError(ErrorCode::MaxNumber, "more than " + std::to_string(max_magnitude) + " digits");
    mantissa_ = mantissa;
    exponent_ = exponent;
}

Number Number::from_int(std::int64_t value) { return Number(value, 0); }

Number Number::parse(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    while (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') negative = !negative;
        ++i;
    }
    i128 mantissa = 0;
    int kept = 0;
    int exponent = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        // Leading zeros are not kept, but after the point they still move the exponent, so
        // ".000001" ends with mantissa 1 and exponent -6.
        if (kept == 0 && c == '0') {
            if (point) --exponent;
            continue;
        }
        if (kept < max_digits) {
            mantissa = mantissa * 10 + (c - '0');
            ++kept;
            if (point) --exponent;
        } else if (!point) {
            ++exponent;  // digits beyond what we keep only shift the magnitude
        }
    }
    // Only a capital E with at least one more character after it starts an exponent, so "1e2" and
    // "1E" both read as 1.
    if (i + 1 < text.size() && text[i] == 'E') {
        std::size_t j = i + 1;
        bool exp_negative = false;
        if (text[j] == '+' || text[j] == '-') exp_negative = text[j++] == '-';
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            int e = 0;
            for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j)
                e = std::min(e * 10 + (text[j] - '0'), 10000);
            exponent += exp_negative ? -e : e;
        }
    }
    if (mantissa == 0) return Number();
    // At most 38 digits, with the last at 10^-119 or lower, make a value below 10^-81, which would
    // round to 0 at min_exponent anyway.
    if (exponent < min_exponent - max_digits) return Number();
    return Number(negative ? -mantissa : mantissa, exponent);
}

std::string Number::to_string() const {
    if (mantissa_ == 0) return "0";
    std::string digits_text;
    for (i128 m = abs128(mantissa_); m != 0; m /= 10) digits_text.insert(digits_text.begin(), char('0' + int(m % 10)));
    std::string out = mantissa_ < 0 ? "-" : "";
    if (exponent_ >= 0) {
        out += digits_text;
        out.append(std::size_t(exponent_), '0');
        return out;
    }
    // Mantissa 15 with exponent -1 gives 1 here and "1.5"; mantissa 1 with exponent -6 gives -5,
    // so five zeros follow the point in ".000001".
    const int before_point = int(digits_text.size()) + exponent_;
    if (before_point > 0) {
        out += digits_text.substr(0, std::size_t(before_point));
        out += '.';
        out += digits_text.substr(std::size_t(before_point));
    } else {
        out += '.';
        out.append(std::size_t(-before_point), '0');
        out += digits_text;
    }
    return out;
}

int Number::compare(const Number& other) const {
    // Signs decide first, then the place of the top digit, then the mantissas padded to 19 digits.
    // So 1000 beats 999.999 on place, and .25 beats .2 by comparing 25 against 20 at equal length.
    if (sign() != other.sign()) return sign() < other.sign() ? -1 : 1;
    if (sign() == 0) return 0;
    const int top_a = exponent_ + digit_count(mantissa_);
    const int top_b = other.exponent_ + digit_count(other.mantissa_);
    int magnitude;
    if (top_a != top_b) {
        magnitude = top_a < top_b ? -1 : 1;
    } else {
        const i128 a = abs128(mantissa_) * pow10(digits - digit_count(mantissa_));
        const i128 b = abs128(other.mantissa_) * pow10(digits - digit_count(other.mantissa_));
        magnitude = a == b ? 0 : (a < b ? -1 : 1);
    }
    return sign() < 0 ? -magnitude : magnitude;
}

std::int64_t Number::to_int() const {
    // More than 18 digits before the point saturates to the int64 limit of the same sign.
    if (exponent_ + digit_count(mantissa_) > 18)
        return mantissa_ < 0 ? std::numeric_limits<std::int64_t>::min()
                             : std::numeric_limits<std::int64_t>::max();
    return std::int64_t(rescale(mantissa_, exponent_, 0));
}

Number Number::truncated() const {
    if (exponent_ >= 0) return *this;
    return Number(rescale(mantissa_, exponent_, 0), 0);
}

Number Number::rounded(int fraction_digits) const {
    if (exponent_ >= -fraction_digits) return *this;
    // 2.345 is stored as 2345 at exponent -3; dropping one digit with rounding gives 235 at -2,
    // which is 2.35.
    return Number(drop_digits_rounded(mantissa_, -fraction_digits - exponent_), -fraction_digits);
}

Number Number::negated() const {
    Number n = *this;
    n.mantissa_ = -n.mantissa_;
    return n;
}

Number operator+(const Number& a, const Number& b) {
    if (a.is_zero()) return b;
    if (b.is_zero()) return a;
    // A common unit low enough to keep every digit that can reach the rounded result.
    const int top = std::max(a.exponent_ + digit_count(a.mantissa_), b.exponent_ + digit_count(b.mantissa_));
    // The unit is the lower exponent unless that would push the sum past 38 digits. For 1 + 1E-30
    // the unit is -30, giving 10^30 + 1, which the constructor rounds back to 1.
    const int unit = std::max(std::min(a.exponent_, b.exponent_), top - (max_digits - 1));
    return Number(rescale(a.mantissa_, a.exponent_, unit) + rescale(b.mantissa_, b.exponent_, unit), unit);
}

Number operator-(const Number& a, const Number& b) { return a + b.negated(); }

Number operator*(const Number& a, const Number& b) {
    // Both mantissas are below 10^19, so their product fits in an i128 before the constructor
    // rounds it.
    return Number(a.mantissa_ * b.mantissa_, a.exponent_ + b.exponent_);
}

namespace {

// |a| / |b| by long division: the digits, and the place of the last one. whole_only stops at
// the units place (truncating); otherwise two guard digits are kept for rounding.
std::pair<i128, int> long_divide(i128 a, int ea, i128 b, int eb, bool whole_only) {
    a = abs128(a);
    b = abs128(b);
    i128 q = a / b;
    i128 r = a % b;
    int e = ea - eb;
    // Digits are produced until the remainder is 0 or there are 21 digits, two beyond
    // Number::digits for the constructor's rounding. 1 / 3 yields 21 threes at exponent -21, which
    // rounds to 19 threes.
    while (r != 0 && digit_count(q) < Number::digits + 2 && (!whole_only || e > 0)) {
        r *= 10;
        q = q * 10 + r / b;
        r %= b;
        --e;
    }
    // For 7.9 divided by 1 the quotient starts as 79 at exponent -1, and rescale truncates it to
    // 7.
    if (whole_only && e < 0) {
        q = rescale(q, e, 0);
        e = 0;
    }
    return {q, e};
}

void check_divisor(const Number& b) {
    if (b.is_zero()) throw MError(ErrorCode::Divide, "");
}

}  // namespace

Number operator/(const Number& a, const Number& b) {
    check_divisor(b);
    auto [q, e] = long_divide(a.mantissa_, a.exponent_, b.mantissa_, b.exponent_, false);
    return Number(a.sign() * b.sign() < 0 ? -q : q, e);
}

Number int_divide(const Number& a, const Number& b) {
    check_divisor(b);
    auto [q, e] = long_divide(a.mantissa_, a.exponent_, b.mantissa_, b.exponent_, true);
    return Number(a.sign() * b.sign() < 0 ? -q : q, e);
}

Number modulo(const Number& a, const Number& b) {
    check_divisor(b);
    Number r;
    const int unit = std::min(a.exponent_, b.exponent_);
    const int top = std::max(a.exponent_ + digit_count(a.mantissa_), b.exponent_ + digit_count(b.mantissa_));
    // When both operands fit as integers of one common unit, % gives the remainder exactly;
    // otherwise the remainder is built from the truncated quotient.
    if (top - unit < max_digits) {
        r = Number(rescale(a.mantissa_, a.exponent_, unit) % rescale(b.mantissa_, b.exponent_, unit), unit);
    } else {
        r = a - b * int_divide(a, b);
    }
    // C++ % takes the sign of the dividend, so a remainder of the wrong sign is shifted by b: -7 #
    // 3 gives -1 and then 2, and 7 # -3 gives 1 and then -2.
    if (!r.is_zero() && r.sign() != b.sign()) r = r + b;
    return r;
}

}  // namespace orbisk::mumps
