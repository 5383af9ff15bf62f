// QXUSLVA: the own-consumption program's records. ^SELV(F,1,nr) holds fields 1-15 of the record
// (article, quantity, date number, booked "1", three descriptions, reason, the two correction-type
// parts, net price, cost price, sales unit, personnel code, stock-correction number) and the
// server's own 16 branch, 17 user, 18 day of entry; 7-bit, fields at the grave accent. Answers
// are window form: records joined by byte 255.
//
// Everything works in the company of the session's login, never in one a client names; the list
// cursor lives with the login, so that paging goes on after the idle reconnect.
//
// LK books the branch's unbooked records into one stock correction: ^SELV(F,"LK") the last
// correction number, ^SELV(F,"LK",nr) = day count ` branch ` user ` printer ` record count. It
// runs only as a job and reports through ^SELV(F,"R"): progress texts, then "OK`nr" (with a third
// field when the print queue did not take the list), "OK`" or "ERR`text".

#include "Registry.h"
#include "Routines.h"

#include "server/classes/Spool.h"
#include "server/classes/SpoolQueue.h"
#include "server/login/Binding.h"
#include "number/Errors.h"
#include "number/Number.h"
#include "server/mumps/Session.h"
#include "server/objects/Values.h"
#include "server/store/Store.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace orbisk::routines {

namespace {

using mumps::ErrorCode;
using mumps::MError;

constexpr char field_delimiter = '`';
constexpr char record_delimiter = '\xff';
constexpr int page_size = 10;
constexpr std::string_view records_global = "SELV";
constexpr std::string_view cursor_slot = "QXUSLVA";
constexpr std::size_t save_fields = 14;
// The permission group that may delete and book records.
constexpr int delete_group = 8;

enum Field {
    f_article = 1, f_quantity, f_date, f_booked, f_bez1, f_bez2, f_bez3, f_reason, f_kart1, f_kart2,
    f_net, f_cost, f_unit, f_pcode, f_correction, f_branch, f_user, f_entered,
};
constexpr std::size_t stored_fields = f_entered;

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits as the numeric subscript they name ("012" is 12); "" when not all digits.
std::string number_subscript(std::string_view s) {
    if (!all_digits(s)) return {};
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? "0" : std::string(s.substr(first));
}

std::vector<std::string> split(std::string_view s, char delimiter) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = s.find(delimiter, from);
        out.emplace_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return out;
        from = at + 1;
    }
}

std::string join(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += field_delimiter;
        out += fields[i];
    }
    return out;
}

// Field n (from 1) of a record; "" beyond its end.
std::string field(const std::vector<std::string>& fields, std::size_t n) {
    return n >= 1 && n <= fields.size() ? fields[n - 1] : std::string();
}
std::string_view field(const std::vector<std::string_view>& fields, std::size_t n) {
    return n >= 1 && n <= fields.size() ? fields[n - 1] : std::string_view();
}

// The fields of a stored value as views into it, into a vector kept from record to record.
void split_into(std::vector<std::string_view>& out, std::string_view s, char delimiter) {
    out.clear();
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = s.find(delimiter, from);
        out.push_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return;
        from = at + 1;
    }
}

// A typed text in the server's 7-bit form. The characters that stand for German letters there
// cannot be stored as themselves: they are written as the nearest sign that is not one.
std::string seven_bit(std::string_view window) {
    std::string out;
    out.reserve(window.size());
    for (char c : window) {
        switch (static_cast<unsigned char>(c)) {
        case '{': case '[': out += '('; break;
        case '}': case ']': out += ')'; break;
        case '|': case '\\': out += '/'; break;
        case '~': out += '-'; break;
        case 0xe4: out += '{'; break;
        case 0xf6: out += '|'; break;
        case 0xfc: out += '}'; break;
        case 0xdf: out += '~'; break;
        case 0xc4: out += '['; break;
        case 0xd6: out += '\\'; break;
        case 0xdc: out += ']'; break;
        case 0xa7: out += '\xf5'; break;
        default: out += c; break;
        }
    }
    return out;
}

// The caller's company: the login's in a program session (which may do nothing unbound), FIRMA
// in an administrator's.
std::string company(mumps::Session& session) {
    if (const login::Binding* b = login::binding(session)) return b->company;
    if (login::is_program_session(session)) throw MError(ErrorCode::Protect, "QXUSLVA needs a login");
    std::optional<std::string> firma = session.locals().get("FIRMA");
    if (!firma) throw MError(ErrorCode::Undefined, "FIRMA");
    const std::string canonical = number_subscript(*firma);
    if (canonical.empty()) throw MError(ErrorCode::Subscript, "FIRMA is not a company number");
    return canonical;
}

// A company a client passes must be the login's own.
void check_company(mumps::Session& session, std::string_view named) {
    if (number_subscript(named) != company(session))
        throw MError(ErrorCode::Protect, "another company than the login's");
}

std::string branch(mumps::Session& session) {
    return number_subscript(session.locals().get("FIL").value_or("0"));
}

std::string user(mumps::Session& session) {
    if (const login::Binding* b = login::binding(session)) return b->user;
    return session.locals().get("PERSONAL").value_or("");
}

// An administrator's session may do everything; a program session what its login's group allows.
bool group_at_least(mumps::Session& session, int group) {
    if (const login::Binding* b = login::binding(session))
        return mumps::Number::parse(b->bergrp).compare(mumps::Number::from_int(group)) >= 0;
    return !login::is_program_session(session);
}

int today_day_count(mumps::Session& session) {
    login::Clock* clock = &login::system_clock();
    try {
        clock = login::services(session).clock;
    } catch (const std::logic_error&) {
    }
    const auto days = std::chrono::floor<std::chrono::days>(clock->now().time_since_epoch()).count();
    return static_cast<int>(days) + 47117;  // 1 January 1970 is day 47117 of $H
}

store::Subscripts record_node(const std::string& firma, const std::string& nr) { return {firma, "1", nr}; }

std::optional<std::vector<std::string>> load_record(mumps::Session& session, const std::string& firma,
                                                    const std::string& nr) {
    if (nr.empty()) return std::nullopt;
    std::optional<std::string> value = session.store().get(records_global, record_node(firma, nr));
    if (!value) return std::nullopt;
    return split(*value, field_delimiter);
}

// The list line of a record: number, date, article, description, quantity, sales unit, reason,
// the two correction-type parts, stock-correction number.
// Appended to out, where a page of them is gathered.
template <class Fields>
void add_listen_satz(std::string& out, std::string_view nr, const Fields& r) {
    const std::size_t from = out.size();
    out += nr;
    for (const Field f : {f_date, f_article, f_bez1, f_quantity, f_unit, f_reason, f_kart1, f_kart2, f_correction}) {
        out += field_delimiter;
        out += field(r, f);
    }
    objects::to_window_form(out, from);
}

std::string piece(store::Connection& store, std::string_view global, const store::Subscripts& node,
                  std::size_t n) {
    return field(split(store.get(global, node).value_or(""), field_delimiter), n);
}

// ---- lists -------------------------------------------------------------------------------------

void set_answer(mumps::Session& session, std::string answer) { session.locals().set("P0", std::move(answer)); }

// code`text for every child of ^PA(F,table), the text being field 1 (or the whole value).
std::string code_list(mumps::Session& session, const std::string& table, std::size_t text_field) {
    store::Connection& store = session.store();
    store::Subscripts node{company(session), table, ""};
    std::string out;
    for (;;) {
        node.back() = store.order("PA", node, 1);
        if (node.back().empty()) return out;
        const std::string value = store.get("PA", node).value_or("");
        if (!out.empty()) out += record_delimiter;
        out += objects::window_form(node.back());
        out += field_delimiter;
        out += objects::window_form(field(split(value, field_delimiter), text_field));
    }
}

std::optional<std::string> getkart(mumps::Session& session, std::span<const std::string>) {
    set_answer(session, code_list(session, "50", 1));
    return std::nullopt;
}

std::optional<std::string> getpcode(mumps::Session& session, std::span<const std::string>) {
    set_answer(session, code_list(session, "101", 2));
    return std::nullopt;
}

// The selection of GET1F and where its last page ended.
struct ListCursor {
    std::string firma, branch, from_date, pcode, flag;
    std::string last;  // the record number answered last; "" before the first page
};

bool same_code(std::string_view a, std::string_view b) {
    if (all_digits(a) && all_digits(b)) return number_subscript(a) == number_subscript(b);
    return a == b;
}

template <class Fields>
bool selected(const ListCursor& c, const Fields& r) {
    if (field(r, f_branch) != c.branch) return false;
    if (!c.from_date.empty()) {
        const std::string_view date = field(r, f_date);
        if (date.empty() || mumps::Number::parse(date).compare(mumps::Number::parse(c.from_date)) < 0) return false;
    }
    if (!c.pcode.empty() && !same_code(field(r, f_pcode), c.pcode)) return false;
    return c.flag != "0" || field(r, f_booked) != "1";
}

void store_cursor(mumps::Session& session, const std::optional<ListCursor>& c) {
    try {
        login::services(session);
    } catch (const std::logic_error&) {
        return;  // a bare interpreter keeps no cursor
    }
    if (!c) {
        login::set_slot(session, cursor_slot, {});
        return;
    }
    login::set_slot(session, cursor_slot, {c->firma, c->branch, c->from_date, c->pcode, c->flag, c->last});
}

std::optional<ListCursor> load_cursor(mumps::Session& session) {
    try {
        login::services(session);
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
    const login::SlotValues v = login::slot(session, cursor_slot);
    if (v.size() != 6) return std::nullopt;
    ListCursor c{v[0], v[1], v[2], v[3], v[4], v[5]};
    // A cursor of another company than the login's now answers nothing.
    if (c.firma != company(session)) return std::nullopt;
    return c;
}

// Up to ten records after the cursor, newest first, read by one scan down from it; the cursor
// moves on, and is forgotten when the page ends the list.
std::string next_page(mumps::Session& session, ListCursor cursor) {
    std::string page;
    page.reserve(1024);  // ten lines of some 60 bytes
    int hits = 0;
    std::vector<std::string_view> r;
    session.store().scan_back(records_global, {cursor.firma, "1"}, "", cursor.last,
                              [&](const store::Subscripts& below, std::string_view value) {
                                  if (below.size() != 1 || below[0] == cursor.last) return true;
                                  cursor.last = below[0];
                                  split_into(r, value, field_delimiter);
                                  if (!selected(cursor, r)) return true;
                                  if (hits++) page += record_delimiter;
                                  add_listen_satz(page, below[0], r);
                                  return hits < page_size;
                              });
    store_cursor(session, hits == page_size ? std::optional(cursor) : std::nullopt);
    return page;
}

// GET1F(from date, personnel code, flag): the first page of the session's branch.
std::optional<std::string> get1f(mumps::Session& session, std::span<const std::string> args) {
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    ListCursor c;
    c.firma = company(session);
    c.branch = branch(session);
    c.from_date = arg(0);
    c.pcode = arg(1);
    c.flag = arg(2);
    set_answer(session, next_page(session, c));
    return std::nullopt;
}

std::optional<std::string> get1n(mumps::Session& session, std::span<const std::string>) {
    std::optional<ListCursor> c = load_cursor(session);
    set_answer(session, c ? next_page(session, *c) : "");
    return std::nullopt;
}

// DRU1(from date, to date, personnel code, flag): the numbers of the session's branch's records
// for the printed list, by date (no date first), then number. Selected as GET1F, with a last date
// as well; a bound leaves out records without a date.
std::optional<std::string> dru1(mumps::Session& session, std::span<const std::string> args) {
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    ListCursor c;
    c.firma = company(session);
    c.branch = branch(session);
    c.from_date = arg(0);
    c.pcode = arg(2);
    c.flag = arg(3);
    const std::string to_date = arg(1);
    const mumps::Number to = mumps::Number::parse(to_date);

    struct Hit {
        mumps::Number date;
        mumps::Number nr;
        std::string key;
    };
    std::vector<Hit> hits;
    store::Connection& store = session.store();
    store::Subscripts node{c.firma, "1", ""};
    for (;;) {
        node.back() = store.order(records_global, node, 1);
        if (node.back().empty()) break;
        const std::vector<std::string> r = split(store.get(records_global, node).value_or(""), field_delimiter);
        if (!selected(c, r)) continue;
        const std::string date = field(r, f_date);
        if (!to_date.empty() && (date.empty() || mumps::Number::parse(date).compare(to) > 0)) continue;
        hits.push_back({mumps::Number::parse(date), mumps::Number::parse(node.back()), node.back()});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (const int d = a.date.compare(b.date)) return d < 0;
        return a.nr.compare(b.nr) < 0;
    });
    std::string keys;
    for (const Hit& h : hits) {
        if (!keys.empty()) keys += record_delimiter;
        keys += objects::window_form(h.key);
    }
    set_answer(session, std::move(keys));
    return std::nullopt;
}

// ---- one record --------------------------------------------------------------------------------

// GET1(nr): the record's 15 fields and, from the article data as it is now, type, department,
// the two factors, (20 unused), packing and accounting unit, VAT percent, the locked and the
// decimals flags. "" when there is no such record.
std::optional<std::string> get1(mumps::Session& session, std::span<const std::string> args) {
    const std::string firma = company(session);
    const std::string nr = number_subscript(args.empty() ? "" : args[0]);
    std::optional<std::vector<std::string>> r = load_record(session, firma, nr);
    if (!r) {
        set_answer(session, "");
        return std::nullopt;
    }
    store::Connection& store = session.store();
    std::vector<std::string> out(r->begin(), r->begin() + std::min<std::size_t>(r->size(), f_correction));
    out.resize(f_correction);
    const std::string article = number_subscript(field(*r, f_article));
    std::vector<std::string> part1, part2, type;
    std::string vat;
    if (!article.empty()) {
        part1 = split(store.get("AA", {firma, article, "1"}).value_or(""), field_delimiter);
        part2 = split(store.get("AA", {firma, article, "2"}).value_or(""), field_delimiter);
        if (const std::string t = field(part1, 5); !t.empty())
            type = split(store.get("PA", {firma, "35", t}).value_or(""), field_delimiter);
        if (const std::string tax = field(part2, 10); !tax.empty()) vat = piece(store, "BP", {firma, "5", tax}, 1);
    }
    for (const std::string& v : {field(part1, 5), field(part2, 9), field(part1, 13), field(part1, 14),
                                 std::string(), field(part1, 10), field(part1, 12), vat, field(type, 15),
                                 field(type, 9)})
        out.push_back(v);
    set_answer(session, objects::window_form(join(out)));
    return std::nullopt;
}

// SET1(nr or "neu", the 14 fields): stores the record and answers its list line. Fields 4 and 15
// are the booking's: a new record is unbooked, an existing one keeps them, and a booked record is
// not changed at all. "" and nothing stored for a missing or booked record, a field count other
// than 14, or an article without master data.
std::optional<std::string> set1(mumps::Session& session, std::span<const std::string> args) {
    set_answer(session, "");
    const std::string firma = company(session);
    const std::string evnr = args.empty() ? "" : args[0];
    std::vector<std::string> satz = split(args.size() > 1 ? args[1] : "", field_delimiter);
    if (satz.size() != save_fields) return std::nullopt;
    for (std::string& f : satz) f = seven_bit(f);
    const std::string article = number_subscript(satz[f_article - 1]);
    store::Connection& store = session.store();
    if (article.empty() || store.data("AA", {firma, article, "1"}) % 2 == 0) return std::nullopt;
    satz[f_article - 1] = article;

    std::string nr;
    std::vector<std::string> record;
    if (evnr == "neu") {
        // The next number after the counter that no record holds yet.
        std::int64_t next = std::max<std::int64_t>(
            mumps::Number::parse(store.get(records_global, {firma, "0"}).value_or("0")).to_int(), 0);
        do nr = std::to_string(++next);
        while (store.data(records_global, record_node(firma, nr)) != 0);
        store.set(records_global, {firma, "0"}, nr);
        record = satz;
        record[f_booked - 1] = "0";
        record.resize(stored_fields);
        record[f_correction - 1] = "";
        record[f_branch - 1] = branch(session);
        record[f_user - 1] = user(session);
        record[f_entered - 1] = std::to_string(today_day_count(session));
    } else {
        nr = number_subscript(evnr);
        std::optional<std::vector<std::string>> old = load_record(session, firma, nr);
        if (!old || field(*old, f_booked) == "1") return std::nullopt;
        record = *old;
        record.resize(std::max(record.size(), stored_fields));
        for (std::size_t i = 0; i < save_fields; ++i)
            if (i + 1 != f_booked) record[i] = satz[i];
    }
    store.set(records_global, record_node(firma, nr), join(record));
    std::string line;
    add_listen_satz(line, nr, record);
    set_answer(session, std::move(line));
    return std::nullopt;
}

// LOE1(nr): deletes the record, booked or not; only for permission group 8 and above.
std::optional<std::string> loe1(mumps::Session& session, std::span<const std::string> args) {
    const std::string firma = company(session);
    if (!group_at_least(session, delete_group))
        throw MError(ErrorCode::Protect, "deleting records needs permission group 8");
    const std::string nr = number_subscript(args.empty() ? "" : args[0]);
    if (!nr.empty()) session.store().kill(records_global, record_node(firma, nr));
    return std::nullopt;
}

// ---- prices ------------------------------------------------------------------------------------

// $$VKPR(company, article, EAN): net`gross`cost of the article, "." decimals. The EAN is taken
// and not used.
std::optional<std::string> vkpr(mumps::Session& session, std::span<const std::string> args) {
    check_company(session, args.empty() ? "" : args[0]);
    const std::string article = number_subscript(args.size() > 1 ? args[1] : "");
    if (article.empty()) return std::string();
    const std::vector<std::string> p =
        split(session.store().get("AA", {company(session), article, "2"}).value_or(""), field_delimiter);
    return field(p, 5) + field_delimiter + field(p, 6) + field_delimiter + field(p, 2);
}

// $$EST(company, article, net price): the cost price for that net price, in the article's ratio
// of current cost price to net list price; 0 when the list price is 0.
std::optional<std::string> est(mumps::Session& session, std::span<const std::string> args) {
    check_company(session, args.empty() ? "" : args[0]);
    const std::string article = number_subscript(args.size() > 1 ? args[1] : "");
    const mumps::Number net = mumps::Number::parse(args.size() > 2 ? args[2] : "");
    if (article.empty()) return std::string("0");
    const std::vector<std::string> p =
        split(session.store().get("AA", {company(session), article, "2"}).value_or(""), field_delimiter);
    const mumps::Number list = mumps::Number::parse(field(p, 5));
    if (list.is_zero()) return std::string("0");
    return (net * mumps::Number::parse(field(p, 2)) / list).rounded(4).to_string();
}


// ---- booking into a stock correction ------------------------------------------------------------

namespace spool = classes::spool;

constexpr std::string_view result_subscript = "R";
constexpr std::string_view corrections_subscript = "LK";

// One booking per company at a time: the job holds its company's lock from its start in the
// starting session until it ends. The lock lives in the server's memory, so a server that stops
// frees it; the result node of a job that died with the server is mended at the next start.
class BookingLock {
public:
    static std::shared_ptr<BookingLock> take(std::string key) {
        std::lock_guard lock(mutex());
        if (!running().insert(key).second) return nullptr;
        return std::shared_ptr<BookingLock>(new BookingLock(std::move(key)));
    }
    ~BookingLock() {
        std::lock_guard lock(mutex());
        running().erase(key_);
    }
    BookingLock(const BookingLock&) = delete;
    BookingLock& operator=(const BookingLock&) = delete;

private:
    explicit BookingLock(std::string key) : key_(std::move(key)) {}
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::set<std::string>& running() {
        static std::set<std::string> r;
        return r;
    }
    std::string key_;
};

// The company a booking is for: the one named, which in a program session must be the login's.
std::string booking_company(mumps::Session& session, std::string_view named) {
    const std::string firma = number_subscript(named);
    if (firma.empty()) throw MError(ErrorCode::Subscript, "no company number: " + std::string(named));
    if (const login::Binding* b = login::binding(session); b && b->company != firma)
        throw MError(ErrorCode::Protect, "another company than the login's");
    if (!login::binding(session) && login::is_program_session(session))
        throw MError(ErrorCode::Protect, "LK needs a login");
    return firma;
}

// Field 2 of the result node is one field of window text.
std::string result_text(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), field_delimiter, '\'');
    std::replace(out.begin(), out.end(), record_delimiter, ' ');
    return out;
}

// The job guard of LK, in the starting line's transaction (after its K of the result node): a
// booking of the company already running refuses the start, so that the line fails and its K is
// taken back; the running job's result node stays as it is for the user waiting on it.
// Otherwise the node gets its first progress text in the same transaction, so that a server
// that stops before the job writes leaves a node that the next start marks as failed.
std::shared_ptr<void> lk_guard(mumps::Session& starter, std::span<const std::string> args) {
    const std::string firma = booking_company(starter, args.empty() ? "" : args[0]);
    std::shared_ptr<BookingLock> held = BookingLock::take(starter.store().file().string() + '\x01' + firma);
    if (!held) throw MError(ErrorCode::Job, "Verbuchung l\xe4uft bereits");
    starter.store().set(records_global, {firma, std::string(result_subscript)}, "Verbuchung gestartet");
    return held;
}

// A record to book: its number, its stored value, and the value it is stored with once booked.
struct Booked {
    std::string nr;
    std::string value;
    std::string booked;
};

// The stored value of a booked record: booked "1", the correction's number, the rest as it was.
std::string booked_value(std::string_view value, const std::vector<std::string_view>& r, const std::string& correction) {
    std::string out;
    if (r.size() >= stored_fields) {
        // The fields before, between and after the two that change, as they stand.
        const auto at = [&](std::size_t f) { return std::size_t(r[f - 1].data() - value.data()); };
        out.reserve(value.size() + correction.size());
        out.append(value.substr(0, at(f_booked))).append("1");
        out.append(value.substr(at(f_booked + 1) - 1, at(f_correction) - at(f_booked + 1) + 1)).append(correction);
        out.append(value.substr(at(f_correction + 1) - 1));
        return out;
    }
    for (std::size_t f = 1; f <= stored_fields; ++f) {
        if (f > 1) out += field_delimiter;
        out += f == f_booked ? std::string_view("1") : f == f_correction ? std::string_view(correction) : field(r, f);
    }
    return out;
}

// The records of the branch still to be booked into that correction, by number: one range scan
// that splits each record once.
std::vector<Booked> unbooked(store::Connection& store, const std::string& firma, const std::string& fil,
                             const std::string& correction) {
    std::vector<Booked> out;
    std::vector<std::string_view> r;
    store.scan(records_global, {firma, "1"}, "", "", [&](const store::Subscripts& below, std::string_view value) {
        if (below.size() != 1) return true;
        split_into(r, value, field_delimiter);
        if (field(r, f_branch) == fil && field(r, f_booked) != "1")
            out.push_back({below[0], std::string(value), booked_value(value, r, correction)});
        return true;
    });
    return out;
}

// The correction's list; fa is the company's ^FA node. Reads nothing from the store.
spool::Printout correction_printout(const std::string& fa, const std::string& nr, const std::string& fil,
                                    const std::string& user, const std::string& printer_name, int day,
                                    const std::vector<Booked>& records) {
    spool::Printout p;
    for (std::size_t i = 1; i <= 3; ++i)
        if (std::string f = field(split(fa, field_delimiter), i); !f.empty()) p.company.push_back(objects::window_form(f));
    p.heading = "Lagerkorrektur " + nr;
    p.line_head = "Nr";  // the records' numbers
    p.head_text = "Selvanore der Filiale " + fil;
    p.details.push_back("gebucht " + spool::date_text(day) + " " + objects::window_form(user) + " auf " + printer_name);
    p.lines.reserve(records.size());
    std::vector<std::string_view> r;
    for (const Booked& b : records) {
        split_into(r, b.value, field_delimiter);
        const mumps::Number quantity = mumps::Number::parse(field(r, f_quantity));
        p.lines.push_back({b.nr, objects::window_form(field(r, f_article)), objects::window_form(field(r, f_bez1)),
                           spool::money(quantity) + " " + objects::window_form(field(r, f_unit)),
                           quantity * mumps::Number::parse(field(r, f_cost))});
    }
    return p;
}

// The correction a booking made, committed; its list waits under its unfinished name.
struct Correction {
    std::string nr;  // "" when there was nothing to book
    std::filesystem::path file;
};

// In one transaction, from one read of the records: the next correction number, every selected
// record booked into it, the correction recorded, its list written under its unfinished name and
// its spool record, and the result node's text with the number, so that a restart after the
// commit tells a done booking from one that never happened.
Correction book_in_one_transaction(mumps::Session& session, const std::string& firma, const std::string& fil,
                                   const std::string& user, const std::string& printer,
                                   const std::string& printer_name) {
    store::Connection& store = session.store();
    store::Transaction t(store, true);
    // The number first, so that the one read of the records builds their booked values too.
    const store::Subscripts counter{firma, std::string(corrections_subscript)};
    std::int64_t next =
        std::max<std::int64_t>(mumps::Number::parse(store.get(records_global, counter).value_or("0")).to_int(), 0);
    std::string nr;
    do nr = std::to_string(++next);
    while (store.data(records_global, {firma, std::string(corrections_subscript), nr}) != 0);
    std::vector<Booked> records = unbooked(store, firma, fil, nr);
    if (records.empty()) {
        t.commit();
        return {};
    }
    store.set(records_global, counter, nr);

    const int day = today_day_count(session);

    // The list goes to the printer's spool as the returns program's printouts do.
    const std::filesystem::path dir = spool::data_folder(store.file());
    Correction done{nr, {}};
    if (!dir.empty()) {
        done.file = spool::printer_folder(dir, printer) /
                    (firma + "-LK" + nr + "-" +
                     std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + ".pdf");
    }
    try {
        // The list is written while the records are: a thread of its own that reads only what was
        // read above, finished before the spool record names it and before the commit. A future
        // of std::async waits for its thread when destroyed, so a failure below removes the file
        // only once the thread is done with it.
        std::future<void> list;
        if (!done.file.empty()) {
            const std::string fa = store.get("FA", {firma}).value_or("");
            list = std::async(std::launch::async, [&, fa] {
                spool::write_pdf(correction_printout(fa, nr, fil, user, printer_name, day, records),
                                 spool::unfinished(done.file));
            });
        }
        store::Subscripts node = record_node(firma, "");
        for (const Booked& b : records) {
            node.back() = b.nr;
            store.set(records_global, node, b.booked);
        }
        store.set(records_global, {firma, std::string(corrections_subscript), nr},
                  join({std::to_string(day), fil, user, printer, std::to_string(records.size())}));
        if (list.valid()) list.get();
        const store::Subscripts queue{"Q", printer};
        const std::string n = std::to_string(mumps::Number::parse(store.get("DRU", queue).value_or("0")).to_int() + 1);
        store.set("DRU", queue, n);
        store.set("DRU", {"Q", printer, n},
                  join({std::to_string(day), user, firma, nr, "LK", done.file.filename().string()}));
        store.set(records_global, {firma, std::string(result_subscript)},
                  "Drucke Lagerkorrektur " + nr + " (" + std::to_string(records.size()) + " Selvanore)`" + nr);
        t.commit();
    } catch (...) {
        // Nothing is booked: no printout of it may stay in the spool either.
        if (!done.file.empty()) std::filesystem::remove(spool::unfinished(done.file));
        throw;
    }
    return done;
}

// The checks, the progress texts and the booking; answers the result node's last text: "OK`nr",
// with a third field when the print queue did not take the list (the booking stands, the list
// stays in the spool).
std::string booking(mumps::Session& session, const std::string& firma, const std::string& fil,
                    const std::string& display, const std::string& printer,
                    const std::function<void(const std::string&)>& progress) {
    store::Connection& store = session.store();
    if (!group_at_least(session, delete_group)) return "ERR`Berechtigung zu gering";
    const std::optional<std::string> name =
        spool::valid_printer_id(printer) ? store.get("DRU", {"SYS", printer}) : std::nullopt;
    if (!name) return "ERR`Drucker unbekannt";
    if (fil.empty()) return "ERR`Filiale unbekannt";
    const std::filesystem::path dir = spool::data_folder(store.file());
    const spool::Route route =
        dir.empty() ? spool::Route{} : spool::route(dir, printer, [&] { return spool::server_printers(store); });
    if (route.kind == spool::Route::Kind::refused) {
        spool::log(dir, "print " + printer + " refused: " + route.why);
        return "ERR`Drucker " + objects::window_form(*name) + " ist nicht eingerichtet";
    }
    // The user is the login's; an administrator's job names its own in the display "code|name".
    std::string user = display.substr(0, display.find('|'));
    if (const login::Binding* b = login::binding(session)) user = b->user;

    progress("Suche offene Selvanore");
    const Correction done =
        book_in_one_transaction(session, firma, fil, seven_bit(user), printer, objects::window_form(*name));
    if (done.nr.empty() || done.file.empty()) return "OK`" + done.nr;
    // Committed: the list under its own name, then the print queue, outside every transaction.
    std::error_code renamed;
    std::filesystem::rename(spool::unfinished(done.file), done.file, renamed);
    if (renamed) {
        spool::log(dir, "print " + printer + ": " + done.file.string() + " cannot be renamed: " + renamed.message());
        return "OK`" + done.nr + "`Liste nicht geschrieben";
    }
    if (route.kind == spool::Route::Kind::queue &&
        !spool::hand_to_queue(dir, {printer, route.queue, "company " + firma + " stock correction " + done.nr, user},
                              done.file))
        return "OK`" + done.nr + "`Druck auf " + objects::window_form(*name) + " nicht angenommen";
    return "OK`" + done.nr;
}

// LK(company, branch, user display, printer id): runs as a job of its own (never inside a
// caller's transaction) and books the branch's unbooked records into one new stock correction.
std::optional<std::string> lk(mumps::Session& session, std::span<const std::string> args) {
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    store::Connection& store = session.store();
    if (store.in_transaction()) throw MError(ErrorCode::Command, "LK^QXUSLVA runs only as a job");
    const std::string firma = booking_company(session, arg(0));
    const store::Subscripts result_node{firma, std::string(result_subscript)};
    auto report = [&](const std::string& text) { store.set(records_global, result_node, text); };
    try {
        report(booking(session, firma, number_subscript(arg(1).empty() ? "0" : arg(1)), arg(2), arg(3), report));
    } catch (const MError& e) {
        report("ERR`" + result_text(e.description()));
    } catch (const std::exception& e) {
        report("ERR`" + result_text(e.what()));
    }
    return std::nullopt;
}

}  // namespace

void mark_interrupted_bookings(store::Connection& store) {
    store::Subscripts company{""};
    for (;;) {
        company[0] = store.order(records_global, company, 1);
        if (company[0].empty()) return;
        const store::Subscripts node{company[0], std::string(result_subscript)};
        const std::optional<std::string> result = store.get(records_global, node);
        if (!result) continue;
        const std::vector<std::string> fields = split(*result, field_delimiter);
        const std::string status = field(fields, 1), nr = field(fields, 2);
        if (status == "OK" || status == "ERR") continue;
        // A booking that committed names its correction: it is done, whatever came after.
        const bool committed =
            all_digits(nr) && store.data(records_global, {company[0], std::string(corrections_subscript), nr}) != 0;
        store.set(records_global, node, committed ? "OK`" + nr : "ERR`Server neu gestartet");
    }
}

void register_qxuslva(mumps::RoutineRegistry& registry) {
    registry.add("GETKART^QXUSLVA", 0, getkart, mumps::RoutineAccess::ReadsOnly);
    registry.add("GETPCODE^QXUSLVA", 0, getpcode, mumps::RoutineAccess::ReadsOnly);
    registry.add("GET1F^QXUSLVA", 3, get1f, mumps::RoutineAccess::ReadsOnly);
    registry.add("GET1N^QXUSLVA", 0, get1n, mumps::RoutineAccess::ReadsOnly);
    registry.add("GET1^QXUSLVA", 1, get1, mumps::RoutineAccess::ReadsOnly);
    registry.add("SET1^QXUSLVA", 2, set1);
    registry.add("LOE1^QXUSLVA", 1, loe1);
    registry.add("VKPR^QXUSLVA", 3, vkpr, mumps::RoutineAccess::ReadsOnly);
    registry.add("EST^QXUSLVA", 3, est, mumps::RoutineAccess::ReadsOnly);
    // The printed list.
    registry.add("DRU1^QXUSLVA", 4, dru1, mumps::RoutineAccess::ReadsOnly);
    // The booking job.
    registry.add("LK^QXUSLVA", 4, lk);
    registry.set_job_guard("LK^QXUSLVA", lk_guard);
}

}  // namespace orbisk::routines
