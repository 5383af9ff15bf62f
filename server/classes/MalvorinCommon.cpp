/*
 * Shared helpers for the return-document classes: the company a document belongs to, the session's
 * bound user and expert rights, a guard against values holding the piece delimiter, dates as day
 * counts, and the return-kind and return-type tables. code_table and code_table_speich both
 * normalise company and branch with digits_subscript and refuse or return nothing when either is
 * not digits. company_of_document finds the header by the part of the id before "||".
 */
#include "MalvorinCommon.h"

#include "server/login/Binding.h"
#include "number/Errors.h"
#include "server/mumps/Evaluator.h"
#include "number/Number.h"
#include "server/objects/Errors.h"
#include "server/objects/Object.h"
#include "server/objects/Values.h"

#include <chrono>
#include <ctime>

namespace orbisk::classes::malvorin {
store::Subscripts number_index(std::string_view company, std::string_view branch, std::string_view number) {
    return {"BNR", std::string(company), std::string(branch), std::string(number)};
}

std::string company_of_document(store::Connection& store, std::string_view id) {
    // For "200||1" this keeps "200"; for a bare "200" find gives npos and substr keeps the whole
    // id.
    const std::string header(id.substr(0, id.find("||")));
    if (!all_digits(header)) return {};
    // Firma is piece 1 of ^MALVK(header); a missing header reads as "" and yields "".
    return mumps::detail::piece(store.get(kopf_global, {header}).value_or(""), "`", 1, 1);
}

// ---- the bound user ---------------------------------------------------------------------------

// An administrator session (orbisk-m) is not a program session and may do what an expert may.
Caller caller(objects::CallContext& cx) {
    // Unbound, company and user stay empty and expert rights follow from the session kind alone.
    if (const login::Binding* b = login::binding(cx.m())) return Caller{true, b->company, b->user, b->expert};
    return Caller{false, {}, {}, !cx.program_session()};
}

void require_expert(objects::CallContext& cx, std::string_view action) {
    if (!caller(cx).expert)
        throw mumps::MError(mumps::ErrorCode::Protect, std::string(action) + ": Berechtigung zu gering");
}

// Only properties stored as a piece (piece not 0) are checked; a property held as a whole node
// value may contain the delimiter.
void check_piece_value(const objects::ClassDef& c, const objects::Object& o) {
    for (const objects::PropertyDef& p : c.properties)
        if (p.field.piece && o.get(p.name).find(c.delimiter) != std::string::npos)
            throw objects::ObjectError(wire::error::bad_arguments,
                                       c.name + "." + p.name + " may not hold the character " + c.delimiter);
}

// ---- dates ------------------------------------------------------------------------------------

int day_count(int year, int month, int day) {
    using namespace std::chrono;
    const sys_days d{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                     std::chrono::day{static_cast<unsigned>(day)}};
    const sys_days origin{std::chrono::year{1840} / December / 31};
    // Day 0 is 31 December 1840, so 1 January 1841 gives 1 and 31 December 1841 gives 365.
    return static_cast<int>((d - origin).count());
}

int today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The date follows the server's local time zone; tm_year counts from 1900 and tm_mon from 0,
    // hence the adjustments.
    localtime_r(&now, &local);
    return day_count(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::optional<int> read_date_text(std::string_view text) {
    const std::vector<std::string> parts = split(text, '.');
    // Day and month take one or two digits, the year two or four: "5.3.24" and "05.03.2024" pass,
    // "5.3.024" does not.
    if (parts.size() != 3 || parts[0].empty() || parts[0].size() > 2 || parts[1].empty() ||
        parts[1].size() > 2 || (parts[2].size() != 2 && parts[2].size() != 4) || !all_digits(parts[0]) ||
        !all_digits(parts[1]) || !all_digits(parts[2]))
        return std::nullopt;
    int year = std::stoi(parts[2]);
    // "69" becomes 2069 and "70" becomes 1970.
    if (parts[2].size() == 2) year += year < 70 ? 2000 : 1900;
    const std::chrono::year_month_day ymd{std::chrono::year{year},
                                          std::chrono::month{static_cast<unsigned>(std::stoi(parts[1]))},
                                          std::chrono::day{static_cast<unsigned>(std::stoi(parts[0]))}};
    // Calendar-impossible dates such as 30.02.2024 are refused here, before day_count sees them.
    if (!ymd.ok()) return std::nullopt;
    return day_count(year, std::stoi(parts[1]), std::stoi(parts[0]));
}

// ---- return kinds and types ------------------------------------------------------------------

std::vector<objects::Row> code_table(objects::CallContext& cx, std::string_view global,
                                     const std::vector<std::string>& args, int extra_pieces) {
    std::vector<objects::Row> rows;
    // Missing arguments count as empty, which digits_subscript leaves empty, so the check below
    // returns no rows.
    const std::string firma = digits_subscript(args.size() > 0 ? args[0] : std::string());
    const std::string fil = digits_subscript(args.size() > 1 ? args[1] : std::string());
    if (firma.empty() || fil.empty()) return rows;
    // Children come in the store's subscript order, so the rows are ordered by code.
    for (const store::Child& code : cx.store().children(global, {firma, fil})) {
        const std::vector<std::string> pieces = split(code.value.value_or(""), '`');
        // E.g. company 1, branch 2, code "P" stored as "Paket`1010101" with extra_pieces 1 gives
        // "1||2||P", "P", "Paket", "1010101"; absent pieces become "".
        objects::Row row{wire::Value::text(firma + "||" + fil + "||" + code.subscript), wire::Value::text(code.subscript)};
        for (int i = 0; i <= extra_pieces; ++i)
            row.push_back(wire::Value::text(static_cast<std::size_t>(i) < pieces.size() ? pieces[i] : std::string()));
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

bool valid_flags(std::string_view flags) {
    // E.g. "1010101" passes; "101010" or "10101012" do not.
    return flags.size() == 7 && flags.find_first_not_of("01") == std::string_view::npos;
}

}  // namespace

objects::MethodFunction code_table_speich(std::string global, bool with_flags) {
    return [global = std::move(global), with_flags](objects::CallContext& cx, objects::Object*, objects::Arguments& args) {
        // The action named in the refusal depends on the global this closure was made for.
        require_expert(cx, global == art_global ? "MALVORIN.Art.Speich" : "MALVORIN.Typ.Speich");
        const wire::Value refused = wire::Value::number("0");
        const std::string firma = digits_subscript(objects::argument(args, 0));
        const std::string fil = digits_subscript(objects::argument(args, 1));
        const std::string code = objects::argument(args, 2);
        const std::string bez = objects::argument(args, 3);
        const std::string flags = with_flags ? objects::argument(args, 4) : std::string();
        if (firma.empty() || fil.empty()) return refused;
        if (code.empty() && bez.empty() && flags.empty()) {
            // Kills the whole (company, branch) node, every code under it.
            cx.store().kill(global, {firma, fil});
            return wire::Value::number("1");
        }
        // The main window keeps a type as "code|flags"; the stored row is "description`flags".
        if (code.find_first_not_of(' ') == std::string::npos || code.find_first_of("|`") != std::string::npos ||
            bez.find('`') != std::string::npos || (with_flags && !valid_flags(flags)))
            return refused;
        // Flags follow the description after a grave accent, which is why a grave accent in the
        // description is refused.
        cx.store().set(global, {firma, fil, code}, with_flags ? bez + "`" + flags : bez);
        return wire::Value::number("1");
    };
}

// ---- text -------------------------------------------------------------------------------------

bool all_digits(std::string_view s) {
    // An empty text is not digits, so "" never becomes a numeric subscript.
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

std::string digits_subscript(std::string_view s) {
    // "0012" becomes "12".
    return all_digits(s) ? mumps::canonical(s) : std::string();
}

std::string upper_window(std::string_view s) {
    std::string out(s);
    for (char& ch : out) {
        const auto b = static_cast<unsigned char>(ch);
        // Latin-1 small letters 0xE0–0xFE move to their capitals by subtracting 0x20; 0xF7 (the
        // division sign) is skipped, and ß (0xDF) and ÿ (0xFF) lie outside the range.
        if ((b >= 'a' && b <= 'z') || (b >= 0xe0 && b <= 0xfe && b != 0xf7)) ch = static_cast<char>(b - 0x20);
    }
    return out;
}

std::vector<std::string> split(std::string_view s, char delimiter) {
    std::vector<std::string> out;
    for (std::size_t from = 0;;) {
        const std::size_t at = s.find(delimiter, from);
        // When at is npos, substr clamps the length, so the last field runs to the end: "a``b"
        // gives "a", "", "b" and "" gives one empty field.
        out.emplace_back(s.substr(from, at - from));
        if (at == std::string_view::npos) return out;
        from = at + 1;
    }
}

}  // namespace orbisk::classes::malvorin
