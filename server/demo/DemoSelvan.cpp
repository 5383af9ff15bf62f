// Own-consumption data: correction types ^PA(F,50), further personnel codes ^PA(F,101) and the
// records ^SELV(F,1,nr) of branches 0 and 1 over the last months, half of them booked into two
// stock corrections ^SELV(F,"LK",n). Texts 7-bit.

#include "DemoSelvan.h"

#include "DemoSearch.h"

#include <chrono>
#include <string>
#include <vector>

namespace orbisk::demo {

namespace {

struct Code {
    const char* code;
    const char* text;
};

constexpr Code correction_types[] = {
    {"10/1", "Eigenverbrauch B}ro"},     {"10/2", "Eigenverbrauch Lager"},
    {"20/1", "Reinigung"},               {"20/2", "Reparatur Ladenbau"},
    {"30/1", "Personalverpflegung"},     {"40/1", "Werbung und Deko"},
    {"50/1", "Bruch und Verderb"},       {"12/3", "Muster f}r Kunden"},
};

constexpr const char* reasons[] = {"Kaffeek}che", "Schaufenster", "Lagerreinigung", "Regalreparatur",
                                   "Betriebsfeier", "Kundenmuster", "Bruch beim Einr{umen"};

// Personnel codes without a login of their own, beside the Selvan users'.
constexpr Code extra_codes_1[] = {{"4801", "Lagerhilfe Peters"}, {"4802", "Azubi W{chter"}};
constexpr Code extra_codes_2[] = {{"4811", "Lagerhilfe Kr{mer"}, {"4812", "Aushilfe Sch|n"}};

// The demo articles are numbered from here.
constexpr int first_article = 100001;

// Records per branch: more than two pages of ten.
constexpr int records_per_branch = 34;

// The client's date number of a day count: (year - 1900) * 10000 + month * 100 + day.
std::string date_number(int day_count) {
    using namespace std::chrono;
    const year_month_day d{sys_days{year{1840} / December / 31} + days{day_count}};
    return std::to_string((static_cast<int>(d.year()) - 1900) * 10000 + static_cast<unsigned>(d.month()) * 100 +
                          static_cast<unsigned>(d.day()));
}

// An in-store EAN: "20", the article number in characters 3 to 8, four digits of the branch's own,
// the check digit.
std::string in_store_ean(const std::string& anr) {
    std::string digits = "20" + anr + "0001";
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    return digits + static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string field(const std::string& record, int n) {
    std::size_t from = 0;
    for (int i = 1; i < n; ++i) {
        from = record.find('`', from);
        if (from == std::string::npos) return {};
        ++from;
    }
    return record.substr(from, record.find('`', from) - from);
}

}  // namespace

void write_own_consumption(store::Connection& c, std::string_view firma, int size, int today) {
    const std::string f(firma);
    for (const Code& k : correction_types) c.set("PA", {f, "50", k.code}, k.text);
    for (const Code& p : firma == "1" ? extra_codes_1 : extra_codes_2)
        c.set("PA", {f, "101", p.code}, join_fields({p.code, p.text}));
    const std::vector<std::string> users = firma == "1" ? std::vector<std::string>{"4711", "4712", "4801", "4802"}
                                                        : std::vector<std::string>{"4721", "4722", "4811", "4812"};

    Random r(firma == "1" ? 31 : 47);
    const int articles = article_count(firma, size);
    for (int i = 0; i < articles && i < 40; i += 4) {
        const std::string anr = std::to_string(first_article + i);
        c.set("AM", {f, "2", in_store_ean(anr)}, anr);
    }
    int nr = 0;
    int booked[3] = {0, 0, 0};  // records per stock correction 1 and 2
    for (const char* fil : {"0", "1"}) {
        for (int i = 0; i < records_per_branch; ++i) {
            const std::string anr = std::to_string(first_article + r.below(articles));
            const std::string part1 = c.get("AA", {f, anr, "1"}).value_or("");
            const std::string part2 = c.get("AA", {f, anr, "2"}).value_or("");
            // Oldest first, spread over about five months; the oldest half is booked.
            const int day = today - 150 + i * 150 / records_per_branch;
            const bool is_booked = i < records_per_branch / 2;
            const int correction = is_booked ? (i < records_per_branch / 4 ? 1 : 2) : 0;
            if (correction) ++booked[correction];
            const Code& kart = r.pick(correction_types);
            const bool without_kart = i % 6 == 5;
            const std::string kart_code = kart.code;
            const std::string quantity = field(part1, 5) == "LS" ? std::to_string(1 + r.below(9)) + ".5"
                                                                 : std::to_string(1 + r.below(12));
            c.set("SELV", {f, "1", std::to_string(++nr)},
                  join_fields({anr, quantity, i == records_per_branch - 3 ? "" : date_number(day),
                               is_booked ? "1" : "0", field(part1, 7), field(part1, 8), field(part1, 9),
                               without_kart ? "" : r.pick(reasons),
                               without_kart ? "" : kart_code.substr(0, kart_code.find('/')),
                               without_kart ? "" : kart_code.substr(kart_code.find('/') + 1), field(part2, 5),
                               field(part2, 2), field(part1, 11), users[r.below(static_cast<int>(users.size()))],
                               correction ? std::to_string(correction) : "", fil, users[0],
                               std::to_string(day)}));
        }
    }
    c.set("SELV", {f, "0"}, std::to_string(nr));
    c.set("SELV", {f, "LK"}, "2");
    for (int k : {1, 2})
        c.set("SELV", {f, "LK", std::to_string(k)},
              join_fields({std::to_string(today - 100 + k * 30), "0", users[0], "1", std::to_string(booked[k])}));
}

}  // namespace orbisk::demo
