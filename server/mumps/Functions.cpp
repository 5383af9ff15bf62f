// The intrinsic functions, one each.

#include "number/Errors.h"
#include "Evaluator.h"

#include <algorithm>

namespace orbisk::mumps::detail {
namespace {

using Args = std::vector<ExprPtr>;

// 1-based positions clamped into what a string can hold.
std::int64_t clamp_position(std::int64_t p) { return std::clamp<std::int64_t>(p, 0, std::int64_t(max_string) + 1); }

// The parser builds the first argument of $DATA, $GET and $ORDER as a Variable node. Any other
// node would make std::get throw std::bad_variant_access.
const Variable& variable_of(const Expr& e) { return std::get<Variable>(e.node); }

// Missing arguments default to the first piece and a one-piece range: $P("a,b,c",",",2) gives "b",
// and $P("a,b,c",",",2,3) gives "b,c".
std::string fn_piece(Evaluator& ev, const Args& a) {
    const std::string s = ev.value(*a[0]);
    const std::string d = ev.value(*a[1]);
    const std::int64_t from = a.size() > 2 ? ev.integer(*a[2]) : 1;
    const std::int64_t to = a.size() > 3 ? ev.integer(*a[3]) : from;
    return piece(s, d, from, to);
}

// With one argument the first character is taken; with two, the single character at that position.
std::string fn_extract(Evaluator& ev, const Args& a) {
    const std::string s = ev.value(*a[0]);
    const std::int64_t from = a.size() > 1 ? ev.integer(*a[1]) : 1;
    const std::int64_t to = a.size() > 2 ? ev.integer(*a[2]) : from;
    return extract(s, from, to);
}

// The default is evaluated only when the variable has no value, so any side effect it has happens
// only then. Without a default the result is the empty string.
std::string fn_get(Evaluator& ev, const Args& a) {
    auto v = ev.read(ev.reference(variable_of(*a[0])));
    if (v) return std::move(*v);
    return a.size() > 1 ? ev.value(*a[1]) : std::string();
}

std::string fn_data(Evaluator& ev, const Args& a) {
    return std::to_string(ev.data(ev.reference(variable_of(*a[0]))));
}

// The reference and its subscripts are evaluated before the direction. A direction other than 1 or
// -1 raises a Function error rather than being clamped.
std::string fn_order(Evaluator& ev, const Args& a) {
    const Reference r = ev.reference(variable_of(*a[0]));
    const std::int64_t direction = a.size() > 1 ? ev.integer(*a[1]) : 1;
    if (direction != 1 && direction != -1) throw MError(ErrorCode::Function, "$ORDER direction must be 1 or -1");
    return ev.order(r, int(direction));
}

// As GT.M: an empty substring is found at the start, however far past the end the start is (the
// start as given, not clipped to a machine integer); any other is not found past the end.
std::string fn_find(Evaluator& ev, const Args& a) {
    const std::string s = ev.value(*a[0]);
    const std::string sub = ev.value(*a[1]);
    // Starts below 1 become 1, compared as Numbers before any conversion to an integer. The result
    // is the position just after the match: $F("abcabc","c") finds index 2 and returns 2+1+1 = 4,
    // and $F("abc","",7) returns 7.
    const Number one = Number::from_int(1);
    const Number given = a.size() > 2 ? ev.number(*a[2]).truncated() : one;
    const Number start_number = given.compare(one) < 0 ? one : given;
    if (sub.empty()) return start_number.to_string();
    const std::int64_t start = start_number.to_int();
    // A non-empty substring cannot be found past the last character, and this check also keeps the
    // offset handed to find inside the string.
    if (start > std::int64_t(s.size())) return "0";
    const auto at = s.find(sub, std::size_t(start - 1));
    return at == std::string::npos ? "0" : std::to_string(at + sub.size() + 1);
}

std::string fn_length(Evaluator& ev, const Args& a) {
    const std::string s = ev.value(*a[0]);
    if (a.size() == 1) return std::to_string(s.size());
    const std::string d = ev.value(*a[1]);
    // With a delimiter, the count is the number of matches plus one, and each search resumes after
    // the previous match: $L("a,b,,c",",") is 4, $L("","x") is 1, and $L("aaa","aa") is 2 because
    // matches do not overlap.
    if (d.empty()) return "0";
    std::size_t count = 1;
    for (auto at = s.find(d); at != std::string::npos; at = s.find(d, at + d.size())) ++count;
    return std::to_string(count);
}

std::string fn_ascii(Evaluator& ev, const Args& a) {
    const std::string s = ev.value(*a[0]);
    const std::int64_t at = a.size() > 1 ? ev.integer(*a[1]) : 1;
    // Out-of-range positions give -1. The cast makes bytes above 127 read as 128 to 255 rather
    // than as negative numbers.
    if (at < 1 || at > std::int64_t(s.size())) return "-1";
    return std::to_string(static_cast<unsigned char>(s[std::size_t(at - 1)]));
}

// Codes outside 0-255 give nothing: strings are bytes.
std::string fn_char(Evaluator& ev, const Args& a) {
    std::string out;
    for (const ExprPtr& code : a) {
        const std::int64_t c = ev.integer(*code);
        if (c >= 0 && c <= 255) out += char(c);
    }
    return out;
}

std::string fn_translate(Evaluator& ev, const Args& a) {
    // Each character is looked up by its first place in from. A character found there with no
    // counterpart in to is dropped: $TR("abc","ab","X") gives "Xc".
    const std::string s = ev.value(*a[0]);
    const std::string from = ev.value(*a[1]);
    const std::string to = a.size() > 2 ? ev.value(*a[2]) : std::string();
    std::string out;
    for (char c : s) {
        const auto at = from.find(c);
        if (at == std::string::npos) out += c;
        else if (at < to.size()) out += to[at];
    }
    return out;
}

// Fixed-point form with a leading zero: $J(.5,0,2) is "0.50".
std::string fixed(const Number& n, int fraction_digits) {
    // Digits are formatted without the sign, and the sign is then added from the rounded value.
    // resize pads or cuts the fraction to exactly fraction_digits. When the text has no whole
    // part, as ".5", whole is empty and a "0" is supplied, giving "0.50" for two digits.
    const Number r = n.rounded(fraction_digits);
    std::string text = (r.is_negative() ? r.negated() : r).to_string();
    auto point = text.find('.');
    const std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    fraction.resize(std::size_t(fraction_digits), '0');
    std::string out = r.is_negative() ? "-" : "";
    if (whole.empty()) out += '0';
    out += whole;
    if (fraction_digits > 0) {
        out += '.';
        out += fraction;
    }
    return out;
}

std::string fn_justify(Evaluator& ev, const Args& a) {
    std::string s = ev.value(*a[0]);
    const std::int64_t width = ev.integer(*a[1]);
    // A decimal count makes the value numeric first; counts from 0 to 100 are accepted.
    if (a.size() > 2) {
        const std::int64_t fraction_digits = ev.integer(*a[2]);
        if (fraction_digits < 0) throw MError(ErrorCode::Function, "$JUSTIFY with negative decimals");
        if (fraction_digits > 100) throw MError(ErrorCode::Function, "$JUSTIFY with more than 100 decimals");
        s = fixed(Number::parse(s), int(fraction_digits));
    }
    // The width limit is checked before padding, so the insert is bounded. Widths at or below the
    // length, including negative ones, leave s unchanged.
    if (width > std::int64_t(max_string)) throw MError(ErrorCode::MaxString, "$JUSTIFY width");
    if (width > std::int64_t(s.size())) s.insert(0, std::size_t(width) - s.size(), ' ');
    return s;
}

}  // namespace

// Pieces are counted from 1, and from is raised to 1. The first loop skips to the start of piece
// from, returning "" if there are fewer pieces. The second loop extends to the end of piece to or
// of the string. Trace piece("a,b,c",",",2,5): start is 2, the loop passes the comma at 3, then
// finds no more and returns "b,c".
std::string piece(std::string_view s, std::string_view delimiter, std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 1);
    if (delimiter.empty() || to < from) return "";
    std::int64_t n = 1;
    std::size_t start = 0;
    while (n < from) {
        const auto at = s.find(delimiter, start);
        if (at == std::string_view::npos) return "";
        start = at + delimiter.size();
        ++n;
    }
    std::size_t end = start;
    for (;;) {
        const auto at = s.find(delimiter, end);
        if (at == std::string_view::npos) return std::string(s.substr(start));
        if (n == to) return std::string(s.substr(start, at - start));
        end = at + delimiter.size();
        ++n;
    }
}

std::string set_piece(std::string_view s, std::string_view delimiter, std::int64_t from, std::int64_t to,
                      std::string_view value) {
    from = std::max<std::int64_t>(from, 1);
    if (delimiter.empty() || to < from) return std::string(s);
    // Padding out to piece from adds about from delimiters, so that size is checked before any
    // vector is allocated.
    if (std::uint64_t(from) * delimiter.size() > max_string) throw MError(ErrorCode::MaxString, "$PIECE position");
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const auto at = s.find(delimiter, start);
        pieces.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + delimiter.size();
    }
    // Missing pieces up to the first one set are added empty.
    if (pieces.size() < std::size_t(from)) pieces.resize(std::size_t(from));
    // After padding, pieces holds at least from entries and to is at least from, so last is never
    // before first + 1. Pieces from+1 through to are erased and piece from takes the value.
    // Example: set_piece("a,b",",",4,4,"x") pads to a, b, empty, empty and gives "a,b,,x".
    const auto first = pieces.begin() + (from - 1);
    const auto last = pieces.begin() + std::min<std::int64_t>(to, std::int64_t(pieces.size()));
    *first = value;
    pieces.erase(first + 1, last);
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += delimiter;
        out += pieces[i];
    }
    return checked_length(std::move(out));
}

// Positions are 1-based and inclusive: extract("hello",2,4) gives "ell", and a from past the end
// gives "".
std::string extract(std::string_view s, std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 1);
    to = std::min<std::int64_t>(to, std::int64_t(s.size()));
    if (to < from) return "";
    return std::string(s.substr(std::size_t(from - 1), std::size_t(to - from + 1)));
}

// The text before from is kept and padded with spaces up to from-1, then the value follows, then
// whatever comes after to: set_extract("hello",2,3,"XY") gives "hXYlo" and
// set_extract("ab",5,5,"x") gives "ab  x".
std::string set_extract(std::string_view s, std::int64_t from, std::int64_t to, std::string_view value) {
    from = std::max<std::int64_t>(from, 1);
    if (to < from) return std::string(s);
    // Clamping keeps from-1 at or below max_string+1, so the padding resize stays bounded before
    // checked_length sees the result.
    from = clamp_position(from);
    to = clamp_position(to);
    std::string out(s.substr(0, std::size_t(std::min<std::int64_t>(from - 1, std::int64_t(s.size())))));
    out.resize(std::size_t(from - 1), ' ');
    out += value;
    if (to < std::int64_t(s.size())) out += s.substr(std::size_t(to));
    return checked_length(std::move(out));
}

// Dispatches on the parsed intrinsic. The throw after the switch is reached only for an Intrinsic
// value that no case lists.
std::string Evaluator::function(const FunctionCall& call) {
    const Args& a = call.args;
    switch (call.function) {
    case Intrinsic::Ascii: return fn_ascii(*this, a);
    case Intrinsic::Char: return fn_char(*this, a);
    case Intrinsic::Data: return fn_data(*this, a);
    case Intrinsic::Extract: return fn_extract(*this, a);
    case Intrinsic::Find: return fn_find(*this, a);
    case Intrinsic::Get: return fn_get(*this, a);
    case Intrinsic::Justify: return fn_justify(*this, a);
    case Intrinsic::Length: return fn_length(*this, a);
    case Intrinsic::Order: return fn_order(*this, a);
    case Intrinsic::Piece: return fn_piece(*this, a);
    case Intrinsic::Translate: return fn_translate(*this, a);
    }
    throw MError(ErrorCode::Function, "$" + call.name);
}

}  // namespace orbisk::mumps::detail
