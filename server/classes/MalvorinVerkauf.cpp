// The sale search of the position editor: GetAuftrag of MALVORIN.Pos lists the lines of the
// company's cash receipts ("B") and orders ("A") that a returned article was sold on.
//
// ^AU(company,kind,number)      = date number ` customer ` branch
// ^AU(company,kind,number,line) = article ` description ` quantity ` price ` internal invoice `
//                                 supplier invoice ` delivery note ` purchase order
// all 7-bit, the date as (year - 1900) x 10000 + month x 100 + day.

#include "MalvorinCommon.h"

#include "server/mumps/Evaluator.h"
#include "server/objects/CallContext.h"
#include "server/objects/Object.h"
#include "server/objects/Values.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace orbisk::classes::malvorin {
namespace {

using objects::Arguments;
using objects::CallContext;
using objects::Object;
using wire::Value;

constexpr std::string_view sale_global = "AU";
// One search answers at most this many lines, the newest.
constexpr std::size_t max_sale_lines = 1000;
// A criterion longer than any stored number names nothing.
constexpr std::size_t max_criterion = 40;

std::string piece(const std::string& record, int n) { return mumps::detail::piece(record, "`", n, n); }

std::string trimmed(std::string s) {
    const auto blank = [](char c) { return c == ' '; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
    s.erase(std::find_if_not(s.rbegin(), s.rend(), blank).base(), s.end());
    return s;
}

// A typed criterion against a stored value, both taken as values: digits compare as the
// numbers they name ("0042" is 42), anything else exactly. An empty criterion takes all.
bool matches(const std::string& criterion, const std::string& stored) {
    if (criterion.empty()) return true;
    if (all_digits(criterion) && all_digits(stored)) return digits_subscript(criterion) == digits_subscript(stored);
    return criterion == stored;
}

// The date number of a day count (day 0 = 31 December 1840); 0 for an empty or unreadable one.
long date_number(const std::string& day_count) {
    if (day_count.empty() || !all_digits(day_count) || day_count.size() > 7) return 0;
    using namespace std::chrono;
    const year_month_day d{sys_days{year{1840} / December / 31} + days{std::stol(day_count)}};
    return (static_cast<int>(d.year()) - 1900) * 10000L + static_cast<unsigned>(d.month()) * 100L +
           static_cast<unsigned>(d.day());
}

long stored_date(const std::string& header) {
    const std::string d = piece(header, 1);
    return !d.empty() && d.size() <= 8 && all_digits(d) ? std::stol(d) : 0;
}

struct Criteria {
    std::string firma, kind, article, number, customer;
    long from = 0;  // date number; 0 sets no condition
};

struct SaleLine {
    long date;
    std::string record;
};

// The lines of one sale that match, as "|" records in window form.
void sale_lines(CallContext& cx, const Criteria& k, const std::string& number, std::vector<SaleLine>& out) {
    const std::optional<std::string> header = cx.store().get(sale_global, {k.firma, k.kind, number});
    if (!header) return;
    const long date = stored_date(*header);
    const std::string customer = piece(*header, 2);
    if (date < k.from || !matches(k.customer, customer)) return;
    cx.store().each_child(sale_global, {k.firma, k.kind, number},
                          [&](std::string_view subscript, std::optional<std::string_view> value) {
        if (out.size() >= max_sale_lines) return false;
        const std::string l(value.value_or(""));
        const std::string article = piece(l, 1);
        if (!matches(k.article, article)) return true;
        const std::vector<std::string> fields = {
            number, std::to_string(date), customer, std::string(subscript), piece(l, 2), piece(l, 5), piece(l, 6),
            piece(l, 7), "", piece(l, 8), mumps::canonical(piece(l, 3)), mumps::canonical(piece(l, 4)), article};
        std::string record;
        for (std::size_t i = 0; i < fields.size(); ++i) record += (i ? "|" : "") + record_field(fields[i]);
        out.push_back({date, std::move(record)});
        return true;
    });
}

// GetAuftrag(company R, branch R, article, sale number, customer, supplier, date from, kind R):
// a list handle of the matching sale lines, newest first, at most max_sale_lines. The criteria
// are compared as values; an empty one sets no condition. The supplier is not used.
Value get_auftrag(CallContext& cx, Arguments& args) {
    Criteria k;
    k.firma = digits_subscript(objects::argument(args, 0));
    k.kind = objects::argument(args, 7);
    k.article = trimmed(objects::argument(args, 2));
    k.number = trimmed(objects::argument(args, 3));
    k.customer = trimmed(objects::argument(args, 4));
    k.from = date_number(objects::argument(args, 6));
    std::vector<SaleLine> lines;
    const bool searchable = !k.firma.empty() && (k.kind == "A" || k.kind == "B") &&
                            k.article.size() <= max_criterion && k.number.size() <= max_criterion &&
                            k.customer.size() <= max_criterion;
    if (searchable && !k.number.empty()) {
        const std::string key = all_digits(k.number) ? digits_subscript(k.number) : k.number;
        sale_lines(cx, k, key, lines);
    } else if (searchable) {
        // Sale numbers grow as sales are made: from the highest down.
        for (std::string n = cx.store().order(sale_global, {k.firma, k.kind, ""}, -1);
             !n.empty() && lines.size() < max_sale_lines; n = cx.store().order(sale_global, {k.firma, k.kind, n}, -1))
            sale_lines(cx, k, n, lines);
    }
    std::stable_sort(lines.begin(), lines.end(), [](const SaleLine& a, const SaleLine& b) { return a.date > b.date; });
    std::vector<std::string> rows;
    rows.reserve(lines.size());
    for (SaleLine& l : lines) rows.push_back(std::move(l.record));
    return Value::number(std::to_string(cx.new_list(std::move(rows))));
}

}  // namespace

std::string record_field(std::string_view seven_bit) {
    std::string s = objects::window_form(seven_bit);
    std::replace(s.begin(), s.end(), '|', '/');
    return s;
}

void sale_search_methods(objects::ClassDef& pos) {
    pos.class_method("GetAuftrag", 8, [](CallContext& cx, Object*, Arguments& args) { return get_auftrag(cx, args); })
        .writes_when([](CallContext&, const Arguments&) { return false; })
        .company_in_arg(0);
}

}  // namespace orbisk::classes::malvorin
