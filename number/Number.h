#pragma once
// Exact decimal numbers as M computes them: 19 significant digits, rounded half away
// from zero beyond that, never binary floating point.

#include <cstdint>
#include <string>
#include <string_view>

namespace orbisk::mumps {

class Number {
public:
    static constexpr int digits = 19;

    Number() = default;  // 0
    static Number from_int(std::int64_t value);
    // M's numeric interpretation: the leading numeric part of the string (signs, digits,
    // one ".", an exponent "E[+-]digits"); "" and "abc" are 0, "3abc" is 3, "1E2" is 100.
    static Number parse(std::string_view text);

    // Canonical form: no leading or trailing zeros, no "+", ".5", "-3", "0".
    std::string to_string() const;

    bool is_zero() const { return mantissa_ == 0; }
    bool is_negative() const { return mantissa_ < 0; }
    bool is_integer() const { return exponent_ >= 0; }
    int sign() const { return mantissa_ < 0 ? -1 : (mantissa_ > 0 ? 1 : 0); }
    int compare(const Number& other) const;

    // Truncated toward zero, clamped to the int64 range.
    std::int64_t to_int() const;
    Number truncated() const;
    // Rounded half away from zero to the given digits after the point.
    Number rounded(int fraction_digits) const;
    Number negated() const;

    friend Number operator+(const Number& a, const Number& b);
    friend Number operator-(const Number& a, const Number& b);
    friend Number operator*(const Number& a, const Number& b);
    friend Number operator/(const Number& a, const Number& b);  // <DIVIDE> on 0
    friend Number int_divide(const Number& a, const Number& b);  // M "\": truncated quotient
    friend Number modulo(const Number& a, const Number& b);      // M "#": sign of the divisor
    friend bool operator==(const Number& a, const Number& b) { return a.compare(b) == 0; }

private:
    Number(__int128 mantissa, int exponent);  // normalises and rounds
    __int128 mantissa_ = 0;  // value = mantissa * 10^exponent, |mantissa| < 10^19
    int exponent_ = 0;
};

// The canonical number text of a value read as a number ("+01.50" -> "1.5").
inline std::string canonical(std::string_view value) { return Number::parse(value).to_string(); }

}  // namespace orbisk::mumps
