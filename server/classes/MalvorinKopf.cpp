// MALVORIN.Kopf: the header of a return document, with its positions (pos) and sub-documents
// (beleg); the document list, loading, saving and deleting a header, the partner names.

#include "Classes.h"
#include "MalvorinCommon.h"
#include "MalvorinOutput.h"

#include "number/Errors.h"
#include "server/mumps/Evaluator.h"
#include "number/Number.h"
#include "server/objects/CallContext.h"
#include "server/objects/Errors.h"
#include "server/objects/Object.h"
#include "server/objects/Stored.h"
#include "server/objects/ObjectSession.h"
#include "server/objects/Values.h"
#include "server/store/Key.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <stdexcept>

namespace orbisk::classes {

using objects::Arguments;
using objects::CallContext;
using objects::Object;
using objects::Type;
using wire::Value;

namespace {

using namespace malvorin;

const objects::ClassDef& kopf_class(CallContext& cx) { return cx.session().classes().get("MALVORIN.Kopf"); }
const objects::ClassDef& pos_class(CallContext& cx) { return cx.session().classes().get("MALVORIN.Pos"); }

// Header ids are whole numbers; anything else names no header (nor a node below one).
std::optional<Object> find_kopf(CallContext& cx, const std::string& id) {
    if (!all_digits(id)) return std::nullopt;
    return objects::read_stored(cx.store(), kopf_class(cx), id);
}

Object load_kopf(CallContext& cx, const std::string& id) {
    std::optional<Object> r = find_kopf(cx, id);
    if (!r) throw objects::ObjectError(wire::error::no_object, "no MALVORIN.Kopf with id " + id);
    return *r;
}

// The stored keys below a header in one of the member globals (positions, sub-documents).
std::vector<std::string> member_keys(CallContext& cx, std::string_view global, const std::string& id) {
    std::vector<std::string> keys;
    for (store::Child& c : cx.store().children(global, {id})) keys.push_back(std::move(c.subscript));
    return keys;
}

// Field n of a partner's master record ^B(company,kind,number,1); "" for a number that is not
// digits or a partner that does not exist.
std::string partner_field(CallContext& cx, std::string_view company, std::string_view kind,
                          std::string_view number, int field) {
    const std::string n = digits_subscript(number);
    const std::string f = digits_subscript(company);
    if (n.empty() || f.empty()) return {};
    const std::optional<std::string> record = cx.store().get("B", {f, std::string(kind), n, "1"});
    return record ? mumps::detail::piece(*record, "`", field, field) : std::string();
}

std::string partner_name(CallContext& cx, std::string_view company, std::string_view kind, std::string_view number) {
    return objects::window_form(partner_field(cx, company, kind, number, 2));
}

// The last number given under a counter node, plus one, written back.
std::string next_counter(CallContext& cx, const store::Subscripts& node) {
    const std::string next =
        (mumps::Number::parse(cx.store().get(index_global, node).value_or("0")) + mumps::Number::from_int(1))
            .to_string();
    cx.store().set(index_global, node, next);
    return next;
}

// ---- KopfSpeich -------------------------------------------------------------------------------

// The status a save stores: an expert's as sent (0-5), anyone else's never: 1 for a new header,
// the stored one otherwise.
std::string status_to_store(CallContext& cx, const std::string& sent, const std::string& stored, bool is_new) {
    const mumps::Number n = mumps::Number::parse(sent);
    const bool valid = !sent.empty() && n.is_integer() && n.compare(mumps::Number()) >= 0 &&
                       n.compare(mumps::Number::from_int(5)) <= 0;
    if (caller(cx).expert && valid) return n.to_string();
    return is_new ? "1" : stored;
}

Value kopf_speich(CallContext& cx, Arguments& args) {
    const std::string firma = digits_subscript(objects::argument(args, 0));
    const std::string fil = digits_subscript(objects::argument(args, 1));
    const std::string id = objects::argument(args, 2);
    if (firma.empty() || fil.empty())
        throw objects::ObjectError(wire::error::bad_arguments, "KopfSpeich: company and branch must be numbers");
    // A header without its date drops out of every date-bounded list: refused before anything
    // is written.
    const std::string datum = objects::argument(args, 4);
    if (datum.empty() || datum.size() > 7 || !all_digits(datum) || std::stoi(datum) == 0)
        throw objects::ObjectError(wire::error::bad_arguments, "KopfSpeich: the document date is missing or not a date");
    const bool is_new = id.empty();
    // Both counters move inside this call's write transaction, which other sessions wait for:
    // two workstations saving new documents at once get different numbers.
    Object kopf = is_new ? objects::fresh_object(kopf_class(cx), next_counter(cx, {"ID"})) : load_kopf(cx, id);
    if (is_new) {
        const std::string number = next_counter(cx, {"NR", firma, fil});
        kopf.set("Firma", firma);
        kopf.set("Fil", fil);
        kopf.set("Belnr", number);
        kopf.set("Poscnt", "0");
        kopf.set("Wert", "0");
        cx.store().set(index_global, number_index(firma, fil, number), kopf.id());
    }
    kopf.set("Datum", objects::argument(args, 4));
    kopf.set("STATUS", status_to_store(cx, objects::argument(args, 5), kopf.get("STATUS"), is_new));
    kopf.set("ErfPers", objects::argument(args, 6));
    if (const std::optional<int> erfasst = read_date_text(objects::argument(args, 7)))
        kopf.set("ErfDatum", std::to_string(*erfasst));
    else if (is_new)
        kopf.set("ErfDatum", std::to_string(today()));
    const std::string lnr = mumps::canonical(objects::argument(args, 8));
    kopf.set("Lnr", lnr);
    kopf.set("Lnr1", mumps::canonical(objects::argument(args, 9)));
    kopf.set("Knr", objects::argument(args, 10));
    kopf.set("Retart", objects::argument(args, 11));
    kopf.set("Rettyp", objects::argument(args, 12));
    kopf.set("bewart", objects::argument(args, 13));
    kopf.set("Paketnr", objects::argument(args, 14));
    const bool hg = partner_field(cx, kopf.get("Firma"), "L", lnr, 9) == "1";
    kopf.set("hg", hg ? "1" : "0");
    for (const char* p : {"ErfPers", "Knr", "Retart", "Rettyp", "bewart"})
        if (kopf.get(p).find('`') != std::string::npos)
            throw objects::ObjectError(wire::error::bad_arguments,
                                       std::string("KopfSpeich: ") + p + " may not hold the character `");
    objects::write_stored(cx.store(), kopf);
    return Value::text(kopf.id() + "|" + kopf.get("Belnr") + "|" + (hg ? "1" : "0"));
}

// ---- deleting -----------------------------------------------------------------------------

// Refuses unless the bound user is an expert and the header has no positions and no
// sub-documents (a client's position count may be stale).
void check_deletable(CallContext& cx, const Object& kopf) {
    const std::string& id = kopf.id();
    require_expert(cx, "Kopfloesch");
    if (!member_keys(cx, pos_global, id).empty())
        throw objects::ObjectError(wire::error::bad_arguments, "Beleg hat noch Positionen");
    if (!member_keys(cx, beleg_global, id).empty())
        throw objects::ObjectError(wire::error::bad_arguments, "Beleg hat noch Sub-Belege");
}

void drop_number_index(CallContext& cx, const Object& kopf) {
    const store::Subscripts index = number_index(kopf.get("Firma"), kopf.get("Fil"), kopf.get("Belnr"));
    if (cx.store().get(index_global, index) == kopf.id()) cx.store().kill(index_global, index);
}

// ---- Suche --------------------------------------------------------------------------------

struct Filter {
    std::string status, from, to, department, supplier, package, customer, text;
    std::set<std::string> articles;  // argument 9 made of digits and ","
};

Filter read_filter(const std::vector<std::string>& args) {
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    Filter f{arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), arg(7), arg(8), {}};
    const bool numbers_only =
        !f.text.empty() && f.text.find_first_not_of("0123456789,") == std::string::npos;
    if (numbers_only) {
        for (const std::string& a : split(f.text, ','))
            if (!a.empty()) f.articles.insert(mumps::canonical(a));
        f.text.clear();
    } else {
        f.text = upper_window(f.text);
    }
    return f;
}

bool number_equals(const std::string& stored, const std::string& wanted) {
    return mumps::Number::parse(stored) == mumps::Number::parse(wanted);
}

// Conditions on the positions: customer (when the header's differs), department, articles, text.
bool positions_match(CallContext& cx, const std::string& id, const std::string& firma, const Filter& f,
                     bool customer_open) {
    const bool need_department = !f.department.empty();
    const bool need_articles = !f.articles.empty();
    const bool need_text = !f.text.empty();
    if (!customer_open && !need_department && !need_articles && !need_text) return true;
    bool customer = !customer_open, department = !need_department, article = !need_articles, text = !need_text;
    const objects::ClassDef& pc = pos_class(cx);
    for (const std::string& key : member_keys(cx, pos_global, id)) {
        const std::optional<Object> pos = objects::read_stored(cx.store(), pc, id + "||" + key);
        if (!pos) continue;
        if (!customer && pos->get("KNR") == f.customer) customer = true;
        const std::string anr = mumps::canonical(pos->get("ANR"));
        if (!article && all_digits(pos->get("ANR")) && f.articles.count(anr)) article = true;
        if (!department && all_digits(pos->get("ANR"))) {
            const std::string part2 = cx.store().get("AA", {firma, anr, "2"}).value_or("");
            if (number_equals(mumps::detail::piece(part2, "`", 9, 9), f.department) &&
                !mumps::detail::piece(part2, "`", 9, 9).empty())
                department = true;
        }
        if (!text)
            for (const char* p : {"KBEZ", "Bez1", "bez2", "notiz"})
                if (upper_window(pos->get(p)).find(f.text) != std::string::npos) text = true;
        if (customer && department && article && text) return true;
    }
    return false;
}

// A decimal read as M reads a number, truncated: digits alone are read directly.
std::int64_t whole_number(std::string_view s) {
    std::int64_t n = 0;
    return objects::read_short_digits(s, n) ? n : mumps::Number::parse(s).to_int();
}

// The canonical number of a text, "" being 0; a value already canonical is taken as it is.
void put_number(wire::RowWriter& out, std::string_view s) {
    if (s.size() <= 18 && out.number_if_canonical(s)) return;
    out.number(mumps::canonical(s));
}

// Digits alone, few enough to be read exactly as a whole number.
bool short_digits(std::string_view s) { return !s.empty() && s.size() <= 18 && all_digits(s); }

// Where the list's fields lie in a header: pieces of ^MALVK(id), the package numbers at a node
// below it.
struct KopfLayout {
    explicit KopfLayout(const objects::ClassDef& c) {
        if (c.node_of) throw std::logic_error("MALVORIN.Kopf: the list reads headers at the prefix and id");
        const auto piece_of = [&](std::string_view name) {
            const objects::Field& field = c.properties.at(c.property_index(name)).field;
            if (!field.below.empty() || field.piece == 0)
                throw std::logic_error("MALVORIN.Kopf." + std::string(name) + " is not a piece of the header node");
            return static_cast<std::size_t>(field.piece);
        };
        firma = piece_of("Firma");
        belnr = piece_of("Belnr");
        datum = piece_of("Datum");
        erfpers = piece_of("ErfPers");
        lnr = piece_of("Lnr");
        knr = piece_of("Knr");
        status = piece_of("STATUS");
        wert = piece_of("Wert");
        const objects::Field& p = c.properties.at(c.property_index("Paketnr")).field;
        if (p.below.size() != 1 || p.piece != 0)
            throw std::logic_error("MALVORIN.Kopf.Paketnr is not the value of a node below the header");
        paket = p.below[0];
        store::key::append_subscript(paket_key, paket);
        last = std::max({firma, belnr, datum, erfpers, lnr, knr, status, wert});
    }
    std::size_t firma, belnr, datum, erfpers, lnr, knr, status, wert;
    std::size_t last;  // the last piece the list reads
    std::string paket;
    std::string paket_key;  // the package node's subscript as the store's keys hold it
};

// A header node split into its pieces up to the last one read, in one pass: headers are short,
// a search call per piece would cost more.
class HeaderPieces {
public:
    void split(std::string_view node, std::size_t last) {
        // The room for the pieces is made once: a header is only written into it.
        if (pieces_.size() < last) pieces_.resize(last);
        count_ = 0;
        const char* const begin = node.data();
        const std::size_t size = node.size();
        std::size_t from = 0;
        const auto cut = [&](std::size_t at) {
            pieces_[count_++] = std::string_view(begin + from, at - from);
            from = at + 1;
            return count_ == last;
        };
        // Eight bytes at a time: a header's ` lie a few bytes apart, a byte loop costs more.
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, begin + at, 8);
            for (std::uint64_t hits = grave_bytes(word); hits != 0; hits &= hits - 1)
                if (cut(at + static_cast<std::size_t>(std::countr_zero(hits)) / 8)) return;
        }
        for (; at < size; ++at)
            if (begin[at] == '`' && cut(at)) return;
        pieces_[count_++] = std::string_view(begin + from, size - from);
    }
    // Piece n (from 1); "" beyond the last.
    std::string_view piece(std::size_t n) const { return n <= count_ ? pieces_[n - 1] : std::string_view(); }

private:
    // The high bit of each byte of a little-endian word that is a `, and no other bit.
    static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");
    static std::uint64_t grave_bytes(std::uint64_t word) {
        constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
        const std::uint64_t x = word ^ 0x6060606060606060ULL;  // a ` becomes 0
        return ~(((x & low7) + low7) | x | low7);
    }

    std::vector<std::string_view> pieces_;
    std::size_t count_ = 0;
};

// One header as the scan meets it: its node split into pieces, its package numbers.
class KopfRead {
public:
    void start() {
        present_ = false;
        node_.clear();
        paket_.clear();
    }
    // A row of the header's subtree, by its subscripts below the header node.
    void add(std::span<const std::string> below, std::string_view value, const KopfLayout& layout) {
        present_ = true;
        if (below.empty()) node_.assign(value);
        else if (below.size() == 1 && below[0] == layout.paket) paket_.assign(value);
    }
    // The same by the key's bytes below the header node.
    void add_key(std::string_view below, std::string_view value, const KopfLayout& layout) {
        present_ = true;
        if (below.empty()) node_.assign(value);
        else if (below == layout.paket_key) paket_.assign(value);
    }
    bool present() const { return present_; }
    void split(const KopfLayout& layout) { pieces_.split(node_, layout.last); }
    std::string_view piece(std::size_t n) const { return pieces_.piece(n); }
    const std::string& paket() const { return paket_; }

private:
    bool present_ = false;
    std::string node_, paket_;
    HeaderPieces pieces_;
};

// The header conditions of the filter, its numbers read once.
class HeaderFilter {
public:
    explicit HeaderFilter(const Filter& f)
        : f_(f), status_(mumps::Number::parse(f.status)), from_(mumps::Number::parse(f.from)),
          to_(mumps::Number::parse(f.to)), supplier_(mumps::Number::parse(f.supplier)),
          whole_dates_((f.from.empty() || short_digits(f.from)) && (f.to.empty() || short_digits(f.to))),
          from_day_(short_digits(f.from) ? whole_number(f.from) : 0),
          to_day_(short_digits(f.to) ? whole_number(f.to) : 0) {}

    bool matches(const KopfRead& k, const KopfLayout& l) const {
        if (!f_.status.empty() && !(mumps::Number::parse(k.piece(l.status)) == status_)) return false;
        if (!f_.from.empty() || !f_.to.empty()) {
            const std::string_view stored = k.piece(l.datum);
            std::int64_t day = 0;
            if (whole_dates_ && objects::read_short_digits(stored, day)) {
                // Day counts as stored and as asked: compared as whole numbers.
                if (!f_.from.empty() && day < from_day_) return false;
                if (!f_.to.empty() && day > to_day_) return false;
            } else {
                const mumps::Number datum = mumps::Number::parse(stored);
                if (!f_.from.empty() && datum.compare(from_) < 0) return false;
                if (!f_.to.empty() && datum.compare(to_) > 0) return false;
            }
        }
        if (!f_.supplier.empty() && !(mumps::Number::parse(k.piece(l.lnr)) == supplier_)) return false;
        if (!f_.package.empty()) {
            const std::vector<std::string> packages = split(k.paket(), '|');
            if (std::find(packages.begin(), packages.end(), f_.package) == packages.end()) return false;
        }
        return true;
    }

private:
    const Filter& f_;
    mumps::Number status_, from_, to_, supplier_;
    bool whole_dates_;
    std::int64_t from_day_, to_day_;
};

// A document of the list: where it stands in the number index, its sort keys, where the header
// pieces of its row lie in the buffer of kept pieces (the row is written from them once the order
// is known), and which of the suppliers met it names.
struct Found {
    // Belnr, Datum, ErfPers, Lnr, Wert: kept one after the other.
    static constexpr std::size_t kept = 5;
    std::size_t entry;
    std::int64_t date, number;
    std::uint32_t at;
    std::array<std::uint32_t, kept> sizes;
    std::uint32_t supplier;
};

// Company and customer of a header, for the conditions on positions.
struct Parties {
    std::string firma, knr;
};

// Header ids that lie this close together are read by one range scan; farther apart each is
// sought on its own, so that a branch's documents among many others' cost only their own.
constexpr std::int64_t max_id_gap = 16;

// An id as the counter gives them: a whole number in canonical form.
bool counter_id(std::string_view id, std::int64_t& n) {
    return objects::read_short_digits(id, n) && (id.size() == 1 || id[0] != '0');
}

// Reads the headers named by the number index (ids, in index order) and hands each one found
// to take(entry, header), once per index entry.
template <class Take>
void read_headers(CallContext& cx, const objects::ClassDef& kc, const KopfLayout& layout,
                  const std::vector<std::string>& ids, Take&& take) {
    struct Wanted {
        std::int64_t id;
        std::size_t entry;
    };
    std::vector<Wanted> counted;
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (std::int64_t id = 0; counter_id(ids[i], id)) counted.push_back({id, i});
        else if (!ids[i].empty()) others.push_back(i);
    }
    // Numbers given in counter order leave the ids in order already.
    const auto by_id = [](const Wanted& a, const Wanted& b) { return a.id != b.id ? a.id < b.id : a.entry < b.entry; };
    if (!std::is_sorted(counted.begin(), counted.end(), by_id)) std::sort(counted.begin(), counted.end(), by_id);

    KopfRead k;
    // Runs of close ids: one scan of ^MALVK from the first to the last, rows in id order.
    for (std::size_t run = 0; run < counted.size();) {
        std::size_t end = run + 1;
        while (end < counted.size() && counted[end].id - counted[end - 1].id <= max_id_gap) ++end;
        std::size_t next = run;  // the first wanted id not yet met
        // The header met last, by its subscript's bytes in the key: ids are told apart and read as
        // numbers without their text.
        std::string current;
        const auto finish = [&] {
            std::size_t pos = 0;
            std::int64_t id = 0;
            if (!store::key::whole_number(current, pos, id) || pos != current.size()) return;
            while (next < end && counted[next].id < id) ++next;
            if (next == end || counted[next].id != id) return;
            k.split(layout);
            for (; next < end && counted[next].id == id; ++next) take(counted[next].entry, k);
        };
        cx.store().scan_keys(kc.global, kc.prefix, ids[counted[run].entry], ids[counted[end - 1].entry],
                             [&](std::string_view below, std::string_view value) {
                                 if (below.empty()) return true;
                                 std::size_t pos = 0;
                                 store::key::skip_subscript(below, pos);
                                 if (below.substr(0, pos) != current) {
                                     finish();
                                     current.assign(below.substr(0, pos));
                                     k.start();
                                 }
                                 k.add_key(below.substr(pos), value, layout);
                                 return true;
                             });
        finish();
        run = end;
    }
    // Ids of another form, each from its own node.
    for (std::size_t entry : others) {
        k.start();
        cx.store().scan(kc.global, kc.node(ids[entry]), {}, {},
                        [&](const store::Subscripts& below, std::string_view value) {
                            k.add(below, value, layout);
                            return true;
                        });
        if (!k.present()) continue;
        k.split(layout);
        take(entry, k);
    }
}

// A document of the list as it is sorted: its keys and where it lies.
struct Place {
    std::int64_t date, number;
    std::uint32_t entry, at;
};

bool newest_first(const Place& a, const Place& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.number != b.number ? a.number > b.number : a.entry < b.entry;
}

// Sorts the documents newest first. Headers are read in the order of their ids, mostly the order
// they were entered in: that order reversed is then the list's, and needs no sort. Otherwise the
// dates, day counts that lie close together, put each document among those of its day by
// counting, and only the documents of one day are compared with each other.
void sort_newest_first(std::vector<Place>& order) {
    if (std::is_sorted(order.begin(), order.end(), newest_first)) return;
    const auto [oldest, newest] = std::minmax_element(order.begin(), order.end(),
                                                      [](const Place& a, const Place& b) { return a.date < b.date; });
    const std::uint64_t days = static_cast<std::uint64_t>(newest->date) - static_cast<std::uint64_t>(oldest->date);
    if (order.size() < 64 || days >= 4 * order.size()) {
        std::sort(order.begin(), order.end(), newest_first);
        return;
    }
    const std::uint64_t last = static_cast<std::uint64_t>(newest->date);
    const auto day = [&](const Place& p) { return last - static_cast<std::uint64_t>(p.date); };  // 0: the newest
    std::vector<std::uint32_t> at(days + 2, 0);
    for (const Place& p : order) ++at[day(p) + 1];
    for (std::size_t d = 1; d < at.size(); ++d) at[d] += at[d - 1];
    std::vector<Place> sorted(order.size());
    for (const Place& p : order) sorted[at[day(p)]++] = p;
    for (auto from = sorted.begin(); from != sorted.end();) {
        const auto to = std::find_if(from, sorted.end(), [&](const Place& p) { return p.date != from->date; });
        if (!std::is_sorted(from, to, newest_first)) std::sort(from, to, newest_first);
        from = to;
    }
    order.swap(sorted);
}

// Documents of the session's branch (FIL) in the given company, newest first. The branch's
// number index and the headers are read by range scans, the supplier names once per supplier,
// and each row is written as it travels.
void suche(CallContext& cx, const std::vector<std::string>& args, wire::RowWriter& out) {
    const std::string firma = digits_subscript(args.empty() ? std::string() : args[0]);
    const std::string fil = digits_subscript(cx.locals().get("FIL").value_or(""));
    if (firma.empty() || fil.empty()) return;
    const Filter f = read_filter(args);
    const HeaderFilter header_filter(f);
    const objects::ClassDef& kc = kopf_class(cx);
    const KopfLayout layout(kc);
    const bool position_conditions =
        !f.customer.empty() || !f.department.empty() || !f.articles.empty() || !f.text.empty();

    // The branch's number index: the header ids in the order of the numbers.
    std::vector<std::string> ids;
    store::Subscripts numbers = number_index(firma, fil, "");
    numbers.pop_back();
    // The numbers themselves are not needed: their keys are left undecoded.
    cx.store().scan_values(index_global, numbers, [&](std::size_t depth, std::string_view id) {
        if (depth == 1) ids.emplace_back(id);
        return true;
    });

    std::vector<Found> found;
    found.reserve(ids.size());
    std::vector<Parties> parties;  // by entry, with conditions on positions
    if (position_conditions) parties.resize(ids.size());
    std::string kept;  // the kept headers' pieces, one after the other
    kept.reserve(ids.size() * 32);
    const std::array<std::size_t, Found::kept> kept_pieces{layout.belnr, layout.datum, layout.erfpers, layout.lnr, layout.wert};
    std::map<std::string, std::uint32_t, std::less<>> supplier_numbers;  // as stored
    std::string last_lnr;  // documents in a row mostly name the same supplier
    std::uint32_t last_supplier = 0;
    read_headers(cx, kc, layout, ids, [&](std::size_t entry, const KopfRead& k) {
        if (!header_filter.matches(k, layout)) return;
        Found& d = found.emplace_back();
        d.entry = entry;
        d.date = whole_number(k.piece(layout.datum));
        d.number = whole_number(k.piece(layout.belnr));
        d.at = static_cast<std::uint32_t>(kept.size());
        for (std::size_t i = 0; i < Found::kept; ++i) {
            const std::string_view piece = k.piece(kept_pieces[i]);
            d.sizes[i] = static_cast<std::uint32_t>(piece.size());
            kept += piece;
        }
        const std::string_view lnr = k.piece(layout.lnr);
        if (found.size() == 1 || lnr != last_lnr) {
            auto supplier = supplier_numbers.find(lnr);
            if (supplier == supplier_numbers.end())
                supplier = supplier_numbers.emplace(std::string(lnr), static_cast<std::uint32_t>(supplier_numbers.size())).first;
            last_supplier = supplier->second;
            last_lnr.assign(lnr);
        }
        d.supplier = last_supplier;
        if (position_conditions) parties[entry] = {std::string(k.piece(layout.firma)), std::string(k.piece(layout.knr))};
    });
    if (position_conditions)
        std::erase_if(found, [&](const Found& d) {
            const Parties& p = parties[d.entry];
            const bool customer_open = !f.customer.empty() && p.knr != f.customer;
            return !positions_match(cx, ids[d.entry], p.firma, f, customer_open);
        });
    // Newest first; documents alike in date and number keep their index order. The sort moves
    // only the keys and where each document lies.
    std::vector<Place> order;
    order.reserve(found.size());
    for (std::size_t i = found.size(); i-- > 0;)
        order.push_back({found[i].date, found[i].number, static_cast<std::uint32_t>(found[i].entry),
                         static_cast<std::uint32_t>(i)});
    sort_newest_first(order);

    // A few suppliers fill a long list: each name is looked up once, for the documents kept.
    std::vector<std::optional<std::string>> names(supplier_numbers.size());
    std::vector<std::string_view> numbers_of(supplier_numbers.size());
    for (const auto& [number, i] : supplier_numbers) numbers_of[i] = number;
    // Rows hold about the kept pieces and the supplier's name: room for them at once.
    out.expect(kept.size() + found.size() * 64);
    for (const Place& place : order) {
        const Found& d = found[place.at];
        std::optional<std::string>& name = names[d.supplier];
        if (!name) name = partner_name(cx, firma, "L", numbers_of[d.supplier]);
        std::array<std::string_view, Found::kept> piece;
        for (std::size_t i = 0, at = d.at; i < Found::kept; at += d.sizes[i++])
            piece[i] = std::string_view(kept).substr(at, d.sizes[i]);
        out.row();
        put_number(out, ids[d.entry]);
        out.text(piece[0]);
        // The day count read for the order is the one a date is written as.
        if (piece[1].empty()) out.empty();
        else out.date(static_cast<std::int32_t>(d.date));
        out.text(piece[2]);
        objects::put_m(out, Type::Number, piece[3]);
        out.text(*name);
        put_number(out, piece[4]);
    }
}

// ---- header saves through the object ------------------------------------------------------

// A header saved through its object (the position editor): company, branch and number stay,
// Poscnt never goes down, and a user who is no expert may set the status only as a position
// save does (3 when it was above 2, else 1).
void before_kopf_save(CallContext& cx, Object& kopf) {
    check_piece_value(kopf.class_def(), kopf);
    const std::optional<Object> stored = objects::read_stored(cx.store(), kopf.class_def(), kopf.id());
    if (!stored) return;
    for (const char* p : {"Firma", "Fil", "Belnr"})
        if (kopf.get(p) != stored->get(p))
            throw objects::ObjectError(wire::error::bad_arguments, std::string("MALVORIN.Kopf.") + p +
                                                                       " cannot be changed");
    const mumps::Number poscnt = mumps::Number::parse(stored->get("Poscnt"));
    if (mumps::Number::parse(kopf.get("Poscnt")).compare(poscnt) < 0) kopf.set("Poscnt", poscnt.to_string());
    const std::string status = kopf.get("STATUS");
    // A settled document stays settled: no program's save (a position added) reopens it.
    if (cx.program_session() && !number_equals(status, stored->get("STATUS")) &&
        mumps::Number::parse(stored->get("STATUS")).compare(mumps::Number::from_int(5)) >= 0)
        throw objects::ObjectError(wire::error::bad_arguments, "Beleg ist erledigt");
    if (status != stored->get("STATUS") && !caller(cx).expert) {
        const bool was_open = mumps::Number::parse(stored->get("STATUS")).compare(mumps::Number::from_int(2)) > 0;
        if (!number_equals(status, was_open ? "3" : "1"))
            throw mumps::MError(mumps::ErrorCode::Protect, "MALVORIN.Kopf.STATUS: Berechtigung zu gering");
    }
}

}  // namespace

objects::ClassDef malvorin_kopf() {
    objects::ClassDef c;
    c.name = "MALVORIN.Kopf";
    c.global = std::string(kopf_global);
    // ^MALVK(id) = Firma ` Fil ` Belnr ` Datum ` ErfPers ` ErfDatum ` Lnr ` Lnr1 ` Knr ` Retart `
    //              Rettyp ` bewart ` hg ` STATUS ` Poscnt ` Wert;  ^MALVK(id,"P") = package numbers
    c.property("Firma", Type::Number, {{}, 1})
        .property("Fil", Type::Number, {{}, 2})
        .property("Belnr", Type::Text, {{}, 3})
        .property("Datum", Type::Date, {{}, 4})
        .property("ErfPers", Type::Text, {{}, 5})
        .property("ErfDatum", Type::Date, {{}, 6})
        .property("Lnr", Type::Number, {{}, 7})
        .property("Lnr1", Type::Number, {{}, 8})
        .property("Knr", Type::Text, {{}, 9})
        .property("Retart", Type::Text, {{}, 10})
        .property("Rettyp", Type::Text, {{}, 11})
        .property("bewart", Type::Text, {{}, 12})
        .property("hg", Type::Boolean, {{}, 13})
        .property("STATUS", Type::Number, {{}, 14})
        .property("Poscnt", Type::Number, {{}, 15})
        .property("Wert", Type::Number, {{}, 16})
        .property("Paketnr", Type::Text, {{"P"}, 0})
        .relationship_def("pos", "MALVORIN.Pos", "pos")
        .relationship_def("beleg", "MALVORIN.Beleg", "subnr");
    // The company is field Firma of the header; the runtime holds every id, member and
    // company argument below to the login's company.
    c.company_of_stored_id = company_of_document;
    c.program_deletes = objects::Deleting::Experts;
    c.before_save = before_kopf_save;
    c.before_delete = [](CallContext& cx, std::string_view id) {
        const Object kopf = load_kopf(cx, std::string(id));
        check_deletable(cx, kopf);
        drop_number_index(cx, kopf);
    };

    // Suche(company, status, date from, date to, department, supplier, package, customer,
    // text or article numbers): the document list.
    c.query_rows("Suche", {"ID", "Belnr", "Datum", "ErfPers", "Lnr", "Name", "Wert"}, suche).company_in_arg(0);

    // GetId(company, branch, number as typed): the header id, "" when there is none.
    c.class_method("GetId", 3, [](CallContext& cx, Object*, Arguments& args) {
        const std::string firma = digits_subscript(objects::argument(args, 0));
        const std::string fil = digits_subscript(objects::argument(args, 1));
        const std::string number = digits_subscript(objects::argument(args, 2));
        if (firma.empty() || fil.empty() || number.empty()) return Value::text("");
        const std::string id = cx.store().get(index_global, number_index(firma, fil, number)).value_or("");
        return id.empty() ? Value::text("") : Value::number(mumps::canonical(id));
    }).company_in_arg(0);

    // KopfLoad(id R, then 13 R outputs): number, date, status, entered by, entry date, supplier,
    // supplier for article data, customer, return kind, return type, valuation kind, package
    // numbers, header flag.
    c.class_method("KopfLoad", 14, [](CallContext& cx, Object*, Arguments& args) {
        const Object k = load_kopf(cx, objects::argument(args, 0));
        args.resize(14);
        args[1] = Value::text(k.get("Belnr"));
        args[2] = objects::from_m(Type::Date, k.get("Datum"));
        args[3] = Value::number(mumps::canonical(k.get("STATUS")));
        args[4] = Value::text(k.get("ErfPers"));
        args[5] = objects::from_m(Type::Date, k.get("ErfDatum"));
        args[6] = Value::number(mumps::canonical(k.get("Lnr")));
        args[7] = Value::number(mumps::canonical(k.get("Lnr1")));
        args[8] = Value::text(k.get("Knr"));
        args[9] = Value::text(k.get("Retart"));
        args[10] = Value::text(k.get("Rettyp"));
        args[11] = Value::text(k.get("bewart"));
        args[12] = Value::text(k.get("Paketnr"));
        args[13] = Value::boolean(k.get("hg") == "1");
        return Value::number("1");
    }).id_in_arg(0);

    // posanz(id R): the number of stored positions.
    c.class_method("posanz", 1, [](CallContext& cx, Object*, Arguments& args) {
        const std::string id = objects::argument(args, 0);
        if (!all_digits(id)) return Value::number("0");
        return Value::number(std::to_string(member_keys(cx, pos_global, id).size()));
    }).id_in_arg(0);

    // KopfSpeich(company R, branch R, id R, number, date, status, entered by, entry date text,
    // supplier, supplier for article data, customer, return kind, return type, valuation kind R,
    // package numbers R): "id|number|header flag".
    c.class_method("KopfSpeich", 15, [](CallContext& cx, Object*, Arguments& args) { return kopf_speich(cx, args); })
        .company_in_arg(0)
        .id_in_arg(2);

    // Kopfloesch(id R): experts only, and only a header without positions and sub-documents.
    c.class_method("Kopfloesch", 1, [](CallContext& cx, Object*, Arguments& args) {
        const std::string id = objects::argument(args, 0);
        std::optional<Object> kopf = find_kopf(cx, id);
        if (!kopf) {
            require_expert(cx, "Kopfloesch");
            return Value::number("0");
        }
        check_deletable(cx, *kopf);
        drop_number_index(cx, *kopf);
        cx.store().kill(kopf_global, {id});
        return Value::number("1");
    }).id_in_arg(0);

    // kname / lname(company R, number): the partner's name, window form; "" when unknown.
    c.class_method("kname", 2, [](CallContext& cx, Object*, Arguments& args) {
        return Value::text(partner_name(cx, objects::argument(args, 0), "K", objects::argument(args, 1)));
    }).company_in_arg(0);
    c.class_method("lname", 2, [](CallContext& cx, Object*, Arguments& args) {
        return Value::text(partner_name(cx, objects::argument(args, 0), "L", objects::argument(args, 1)));
    }).company_in_arg(0);

    // GetText(company R): a list handle (query Liste of QX.XW) of the company's head texts
    // ^PA(company,60,code), one record "code|description" each, by code, in window form.
    c.class_method("GetText", 1, [](CallContext& cx, Object*, Arguments& args) {
        std::vector<std::string> rows;
        const std::string firma = digits_subscript(objects::argument(args, 0));
        if (!firma.empty())
            for (const store::Child& text : cx.store().children("PA", {firma, "60"}))
                rows.push_back(objects::window_form(text.subscript) + "|" +
                               objects::window_form(text.value.value_or("")));
        return Value::number(std::to_string(cx.new_list(std::move(rows))));
    })
        .writes_when([](CallContext&, const Arguments&) { return false; })
        .company_in_arg(0);
    malvorin::header_position_methods(c);
    add_output_methods(c);
    return c;
}

}  // namespace orbisk::classes
