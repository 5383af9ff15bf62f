// The demo's sales: per company cash receipts and orders over the last 400 days, for the cash
// customer 99999 and several regular customers, with one to four lines each of the position
// editor's articles (900001 on) and the normal demo articles. Orders carry delivery-note,
// supplier-invoice and purchase-order numbers; some descriptions run to 90 characters and hold
// German letters (in the 7-bit form, where "|" is an o-umlaut). One order line names an article
// that is no longer stored.
//
// ^AU(company,kind,number)      = date number ` customer ` branch
// ^AU(company,kind,number,line) = article ` description ` quantity ` price ` internal invoice `
//                                 supplier invoice ` delivery note ` purchase order

#include "DemoSales.h"
#include "DemoSearch.h"

#include "server/mumps/Evaluator.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace orbisk::demo {
namespace {

constexpr int receipts = 80;
constexpr int orders = 50;
constexpr int days_back = 400;
constexpr int first_receipt = 400001;
constexpr int first_order = 200001;
constexpr int first_customer = 10001;
constexpr int regular_customers = 12;
constexpr const char* cash_customer = "99999";
constexpr const char* unknown_article = "999901";

// Added to some descriptions, so that they reach the second description field and beyond.
constexpr const char* remarks[] = {
    " - R}ckgabe m|glich bis 30 Tage nach Kauf, Originalverpackung erforderlich",
    " in Sondergr|~e, Farbe nach Wahl des Kunden",
    " (Aktionsware)",
    " inkl. Zubeh|r und Montageanleitung, Garantie 24 Monate ab Kaufdatum laut Beleg",
};

std::string field(const std::string& record, int n) { return mumps::detail::piece(record, "`", n, n); }

// (year - 1900) x 10000 + month x 100 + day of a day count.
std::string date_number(int day_count) {
    using namespace std::chrono;
    const year_month_day d{sys_days{year{1840} / December / 31} + days{day_count}};
    return std::to_string((static_cast<int>(d.year()) - 1900) * 10000 + static_cast<int>(unsigned(d.month())) * 100 +
                          static_cast<int>(unsigned(d.day())));
}

void write_kind(store::Connection& c, const std::string& f, const char* kind, int count, int first, int size,
                int today, Random& r) {
    const bool order = std::string_view(kind) == "A";
    const int normal_articles = article_count(f, size);
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(first + i);
        const int day = today - days_back + (i * days_back) / count + 1;
        const std::string customer = !order && r.below(3) != 0
                                         ? std::string(cash_customer)
                                         : std::to_string(first_customer + r.below(regular_customers));
        c.set("AU", {f, kind, number}, join_fields({date_number(day), customer, std::to_string(r.below(3))}));
        const int lines = 1 + r.below(4);
        for (int line = 1; line <= lines; ++line) {
            std::string anr = r.below(2) == 0 || normal_articles == 0
                                  ? std::to_string(900001 + r.below(12))
                                  : std::to_string(100001 + r.below(normal_articles));
            if (order && i == count / 2 && line == 1) anr = unknown_article;
            const std::string part1 = c.get("AA", {f, anr, "1"}).value_or("");
            const std::string part2 = c.get("AA", {f, anr, "2"}).value_or("");
            std::string text = part1.empty() ? "Artikel ausgelistet" : field(part1, 7);
            if (r.below(3) == 0) text += remarks[r.below(static_cast<int>(std::size(remarks)))];
            text = text.substr(0, 90);
            const bool decimals = field(part2, 7) == "V";
            const std::string quantity =
                decimals ? std::to_string(1 + r.below(20)) + "." + std::to_string(25 * (1 + r.below(3)))
                         : std::to_string(1 + r.below(5));
            const std::string price = part2.empty() ? "9.95" : field(part2, 2);
            const std::string invoice = std::to_string((order ? 760000 : 700000) + i);
            c.set("AU", {f, kind, number, std::to_string(line)},
                  join_fields({anr, text, quantity, price, "R" + invoice,
                               order ? "LR-" + std::to_string(5000 + i) : "",
                               order ? "LS" + std::to_string(880000 + i * 3 + line) : "",
                               order ? "BE-" + customer + "-" + std::to_string(i + 1) : ""}));
        }
    }
}

}  // namespace

void write_sales(store::Connection& c, std::string_view firma, int size, int today) {
    const std::string f(firma);
    Random r(firma == "1" ? 4711 : 4712);
    write_kind(c, f, "B", receipts, first_receipt, size, today, r);
    write_kind(c, f, "A", orders, first_order, size, today, r);
}

}  // namespace orbisk::demo
