// What the position editor asks of the server: the article lookup and the cost prices
// (MALVORIN.Pos), the quantity bookings, the goods value and the matching of sub-documents
// (MALVORIN.Kopf).

#include "MalvorinCommon.h"

#include "server/login/Binding.h"
#include "server/mumps/Evaluator.h"
#include "number/Number.h"
#include "server/objects/CallContext.h"
#include "server/objects/Errors.h"
#include "server/objects/Object.h"
#include "server/objects/ObjectSession.h"
#include "server/objects/Stored.h"
#include "server/objects/Values.h"

#include <algorithm>
#include <any>
#include <cstdint>
#include <map>
#include <stdexcept>

namespace orbisk::classes::malvorin {
namespace {

using mumps::Number;
using objects::Arguments;
using objects::CallContext;
using objects::Object;
using wire::Value;

std::string field(const std::string& record, int n) { return mumps::detail::piece(record, "`", n, n); }

const objects::ClassDef& class_named(CallContext& cx, std::string_view name) {
    return cx.session().classes().get(name);
}

// ---- articles -------------------------------------------------------------------------------

// The article a typed number or EAN names, "" when none. Longer than six characters is an EAN:
// an in-store EAN ("20" and 13 digits) names the article in its characters 3 to 8, else the
// EAN indexes ^AM(company,4) and ^AM(company,2) are asked.
std::string article_of(CallContext& cx, const std::string& firma, const std::string& typed, bool& ean_unknown) {
    ean_unknown = false;
    if (typed.size() <= 6) return digits_subscript(typed);
    if (!all_digits(typed)) {
        ean_unknown = true;
        return {};
    }
    if (typed.size() == 13 && typed.starts_with("20")) {
        const std::string anr = digits_subscript(typed.substr(2, 6));
        if (cx.store().data("AA", {firma, anr, "1"}) != 0) return anr;
    }
    for (const char* index : {"4", "2"})
        if (std::optional<std::string> anr = cx.store().get("AM", {firma, index, typed}); anr && !anr->empty())
            return *anr;
    ean_unknown = true;
    return {};
}

// The cost price of part 2 by valuation kind: "A" current (field 2), "L" last (3), "D" average (4).
std::string cost_price(const std::string& part2, const std::string& kind) {
    const int n = kind == "D" ? 4 : kind == "L" ? 3 : 2;
    return mumps::canonical(field(part2, n));
}

// The bound user's permission group; an administrator session may do everything.
Number permission_group(CallContext& cx) {
    if (const login::Binding* b = login::binding(cx.m())) return Number::parse(b->bergrp);
    return Number::from_int(cx.program_session() ? 0 : 9);
}

// One digit of the company parameters (3 BerCodeLS, 4 BerCodeB); 9 while there is none.
Number parameter_code(CallContext& cx, const std::string& firma, int n) {
    const std::string code = field(cx.store().get("MALVPARA", {firma}).value_or(""), n);
    return code.size() == 1 && code[0] >= '0' && code[0] <= '9' ? Number::parse(code) : Number::from_int(9);
}

// A field of the answer in window form; a "|" would split the record.
std::string answer_field(std::string_view seven_bit) {
    std::string s = objects::window_form(seven_bit);
    for (char& ch : s)
        if (ch == '|') ch = '/';
    return s;
}

// GetArtikel(company R, branch R, number or EAN, supplier, date, quantity, valuation kind R,
// user code, switch R): "3" permission too low, "2" EAN unknown, "0" not stored, else the
// sixteen fields. The permission is the bound user's, never the user code sent.
Value get_artikel(CallContext& cx, Arguments& args) {
    const std::string firma = digits_subscript(objects::argument(args, 0));
    const std::string kind = objects::argument(args, 6);
    bool ean_unknown = false;
    const std::string anr = firma.empty() ? std::string() : article_of(cx, firma, objects::argument(args, 2), ean_unknown);
    if (ean_unknown) return Value::text("2");
    const std::optional<std::string> part1 =
        anr.empty() ? std::nullopt : cx.store().get("AA", {firma, anr, "1"});
    if (!part1) return Value::text("0");
    const std::string type = field(*part1, 5);
    const Number group = permission_group(cx);
    if ((type == "LS" && group.compare(parameter_code(cx, firma, 3)) < 0) ||
        (type.starts_with("B") && group.compare(parameter_code(cx, firma, 4)) < 0))
        return Value::text("3");
    const std::string part2 = cx.store().get("AA", {firma, anr, "2"}).value_or("");
    std::string part2_field = part2;
    for (char& ch : part2_field)
        if (ch == '|') ch = '/';
    const std::vector<std::string> fields = {
        anr,
        answer_field(field(*part1, 1)),
        answer_field(field(*part1, 7)),
        answer_field(field(*part1, 8)),
        part2_field,
        answer_field(field(*part1, 12)),
        answer_field(field(*part1, 11)),
        answer_field(field(*part1, 10)),
        answer_field(field(*part1, 15)),
        answer_field(field(*part1, 14)),
        answer_field(field(*part1, 13)),
        answer_field(field(*part1, 16)),
        answer_field(field(*part1, 17)),
        answer_field(field(*part1, 18)),
        cost_price(part2, kind),
        field(*part1, 6) == "J" ? "J" : "N",
    };
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i) record += (i ? "|" : "") + fields[i];
    return Value::text(record);
}

// ---- bookings -------------------------------------------------------------------------------

// What SetBeauf has booked for a position: ^MALVI("BEAUF",id,pos) = article ` quantity.
store::Subscripts booked_node(const std::string& id, const std::string& pos) { return {"BEAUF", id, pos}; }

// One journal entry ^MALVI("J",company,n) = day ` branch ` number ` position ` article ` quantity ` user.
void journal(CallContext& cx, const std::string& firma, const std::string& fil, const std::string& number,
             const std::string& pos, const std::string& article, const Number& quantity) {
    const std::string n =
        (Number::parse(cx.store().get(index_global, {"J", firma}).value_or("0")) + Number::from_int(1)).to_string();
    cx.store().set(index_global, {"J", firma}, n);
    cx.store().set(index_global, {"J", firma, n},
                   std::to_string(today()) + "`" + fil + "`" + number + "`" + pos + "`" + article + "`" +
                       quantity.to_string() + "`" + caller(cx).user);
}

bool from_status(const std::string& status, int n) { return Number::parse(status).compare(Number::from_int(n)) >= 0; }

// Books a position's new quantity in sales units: the change against what was booked for it
// before (kept per position), or the change given when nothing was; a changed article books -old
// for the old one and +new for the new one.
void book(CallContext& cx, const std::string& firma, const std::string& fil, const std::string& number,
          const std::string& pos_id, const std::string& article, const Number& change, const Number& now) {
    const std::size_t bars = pos_id.rfind("||");
    const std::string id = pos_id.substr(0, bars), pos = pos_id.substr(bars + 2);
    std::string old_article = article;
    Number old_quantity = now - change;
    const std::optional<std::string> booked = cx.store().get(index_global, booked_node(id, pos));
    if (booked) {
        old_article = field(*booked, 1);
        old_quantity = Number::parse(field(*booked, 2));
    }
    if (old_article == article) {
        if (!(now - old_quantity).is_zero()) journal(cx, firma, fil, number, pos, article, now - old_quantity);
    } else {
        if (!old_article.empty() && !old_quantity.is_zero())
            journal(cx, firma, fil, number, pos, old_article, old_quantity.negated());
        if (!now.is_zero()) journal(cx, firma, fil, number, pos, article, now);
    }
    // A save that leaves the quantity as it was writes nothing: its commit has nothing to sync.
    if (now.is_zero()) {
        if (booked) cx.store().kill(index_global, booked_node(id, pos));
    } else if (const std::string kept = article + "`" + now.to_string(); booked != kept) {
        cx.store().set(index_global, booked_node(id, pos), kept);
    }
}

// Whether rows are kept for the document as what is stored now (value_rows below).
bool kept_rows_current(CallContext& cx, const std::string& id);
// The kept rows as of now: for a caller whose writes since they were current changed no position.
void keep_rows_current(CallContext& cx);

// SetBeauf(company R, branch R, number, article, change R, new quantity, position R): books what
// the position's quantity in sales units changed. The booking kept per position makes a changed
// article book -old for the old one and +new for the new one. 0 for a position of status 3 or
// more, or a document that does not exist.
Value set_beauf(CallContext& cx, Arguments& args) {
    const std::string firma = digits_subscript(objects::argument(args, 0));
    const std::string fil = digits_subscript(objects::argument(args, 1));
    const std::string number = digits_subscript(objects::argument(args, 2));
    const std::string article = objects::argument(args, 3);
    const std::string pos = digits_subscript(objects::argument(args, 6));
    if (firma.empty() || fil.empty() || number.empty() || pos.empty()) return Value::number("0");
    if (article.find('`') != std::string::npos)
        throw objects::ObjectError(wire::error::bad_arguments, "SetBeauf: the article may not hold the character `");
    const std::string id = cx.store().get(index_global, number_index(firma, fil, number)).value_or("");
    if (id.empty()) return Value::number("0");
    const std::optional<Object> position = objects::read_stored(cx.store(), class_named(cx, "MALVORIN.Pos"), id + "||" + pos);
    if (position && from_status(position->get("STATUS"), 3)) return Value::number("0");

    // A booking writes no position: rows kept for the SetWert that follows stay what is stored.
    const bool rows_current = kept_rows_current(cx, id);
    book(cx, firma, fil, number, id + "||" + pos, article, Number::parse(objects::argument(args, 4)),
         Number::parse(objects::argument(args, 5)));
    if (rows_current) keep_rows_current(cx);
    return Value::number("1");
}

// ---- goods value and matching -----------------------------------------------------------------

// Where the goods value and the matching find what they read of a position: pieces of its own
// node, looked up once for all positions.
struct ValuePieces {
    explicit ValuePieces(const objects::ClassDef& pc)
        : est(piece_of(pc, "est")), mevre(piece_of(pc, "MEVRE")), vpm(piece_of(pc, "vpm")),
          verhalten(piece_of(pc, "verhalten")), subnrkunde(piece_of(pc, "subnrkunde")),
          subnrlief(piece_of(pc, "subnrlief")),
          last(std::max({est, mevre, vpm, verhalten, subnrkunde, subnrlief})) {}
    static int piece_of(const objects::ClassDef& pc, const char* property) {
        const objects::Field& f = pc.properties.at(pc.property_index(property)).field;
        if (!f.below.empty() || f.piece <= 0) throw std::logic_error(std::string(property) + " is no piece of a position");
        return f.piece;
    }
    int est, mevre, vpm, verhalten, subnrkunde, subnrlief, last;
};

// A position's share of the goods value: -(est x MEVRE / vpm); a vpm of 0 adds 0.
Number position_value(std::string_view est, std::string_view mevre, std::string_view vpm) {
    static const Number one = Number::from_int(1);
    const Number per = Number::parse(vpm);
    if (per.is_zero() || est.empty() || mevre.empty()) return {};
    const Number v = Number::parse(est) * Number::parse(mevre);
    // Dividing by 1 gives the product as it is: most positions are priced per one.
    return (per == one ? v : v / per).negated();
}

// What the goods value and the matching need of one position.
struct ValueRow {
    std::string id;
    Number value;
    std::string verhalten, subnrkunde, subnrlief;
};

// The rows SetWert read, kept for the Match that follows it in the same session (a position's
// save calls both): taken only while nothing stored has changed since, so that the two read the
// positions once. One document's rows at most, replaced or dropped at the next read.
struct KeptValueRows {
    std::string document;
    std::pair<std::int64_t, std::int64_t> mark;
    std::vector<ValueRow> rows;
};

// The positions of a document with only what the goods value and the matching read (one scan,
// the other pieces left unsplit), or the rows kept for it when nothing has changed since.
std::vector<ValueRow> value_rows(CallContext& cx, const std::string& id) {
    std::any& kept = cx.kept();
    if (auto* k = std::any_cast<KeptValueRows>(&kept); k && k->document == id && k->mark == cx.store().change_mark()) {
        std::vector<ValueRow> rows = std::move(k->rows);
        kept.reset();
        return rows;
    }
    kept.reset();
    // One scan of the positions' subtree: only each position's own node is split, up to the last
    // piece read; its description and other sub-nodes are stepped over.
    const objects::ClassDef& pc = class_named(cx, "MALVORIN.Pos");
    const ValuePieces at(pc);
    const std::string prefix = id + "||";
    store::Subscripts under = pc.node(prefix);
    under.pop_back();
    std::vector<ValueRow> rows;
    std::vector<std::string_view> pieces(std::size_t(at.last) + 1);
    if (pc.delimiter.size() != 1) throw std::logic_error("a position's pieces have a one-character delimiter");
    const char delimiter = pc.delimiter[0];
    cx.store().scan(pc.global, under, {}, {}, [&](const store::Subscripts& below, std::string_view value) {
        if (below.size() != 1) return true;
        std::size_t start = 0;
        for (int n = 1; n <= at.last; ++n) {
            if (start > value.size()) {
                pieces[n] = {};
                continue;
            }
            const std::size_t end = std::min(value.find(delimiter, start), value.size());
            pieces[n] = value.substr(start, end - start);
            start = end + 1;
        }
        rows.push_back({prefix + below[0], position_value(pieces[at.est], pieces[at.mevre], pieces[at.vpm]),
                        std::string(pieces[at.verhalten]), std::string(pieces[at.subnrkunde]),
                        std::string(pieces[at.subnrlief])});
        return true;
    });
    return rows;
}

bool kept_rows_current(CallContext& cx, const std::string& id) {
    const auto* k = std::any_cast<KeptValueRows>(&cx.kept());
    return k && k->document == id && k->mark == cx.store().change_mark();
}

void keep_rows_current(CallContext& cx) {
    if (auto* k = std::any_cast<KeptValueRows>(&cx.kept())) k->mark = cx.store().change_mark();
}

// Keeps the rows for the next read of the same document, as of now (after the caller's writes).
void keep_value_rows(CallContext& cx, const std::string& id, std::vector<ValueRow> rows) {
    cx.kept() = KeptValueRows{id, cx.store().change_mark(), std::move(rows)};
}

std::optional<Object> header(CallContext& cx, const std::string& id) {
    if (!all_digits(id)) return std::nullopt;
    return objects::read_stored(cx.store(), class_named(cx, "MALVORIN.Kopf"), id);
}

// Stores the value when it differs from the stored one.
void store_value(CallContext& cx, Object& o, const Number& value) {
    const std::string v = money(value).to_string();
    if (o.get("Wert") == v) return;
    o.set("Wert", v);
    objects::write_stored(cx.store(), o);
}

// Each sub-document's value (of the positions that name it) and the document's, stored where
// they differ from what is stored; the document's value.
Number store_values(CallContext& cx, Object& kopf, const std::vector<ValueRow>& rows) {
    std::map<std::string, Number> sub_values;
    Number sum;
    for (const ValueRow& r : rows) {
        for (const std::string* sub : {&r.subnrkunde, &r.subnrlief})
            if (!sub->empty()) {
                Number& sub_value = sub_values[mumps::canonical(*sub)];
                sub_value = sub_value + r.value;
            }
        sum = sum + r.value;
    }
    const objects::ClassDef& bc = class_named(cx, "MALVORIN.Beleg");
    for (const store::Child& key : cx.store().children(beleg_global, {kopf.id()}))
        if (std::optional<Object> beleg = objects::read_stored(cx.store(), bc, kopf.id() + "||" + key.subscript))
            store_value(cx, *beleg, sub_values[key.subscript]);
    store_value(cx, kopf, sum);
    return sum;
}

// SetWert(id R): the document's goods value, stored in its Wert.
Value set_wert(CallContext& cx, Arguments& args) {
    std::optional<Object> kopf = header(cx, objects::argument(args, 0));
    if (!kopf) return Value::number("0");
    Number sum;
    std::vector<ValueRow> rows = value_rows(cx, kopf->id());
    for (const ValueRow& r : rows) sum = sum + r.value;
    store_value(cx, *kopf, sum);
    keep_value_rows(cx, kopf->id(), std::move(rows));
    return Value::number(money(sum).to_string());
}

// Match(id): a position that no longer wants its customer (supplier) sub-document, which is not
// booked yet, lets go of it; each sub-document's value and the document's are computed anew.
Value match(CallContext& cx, Arguments& args) {
    std::optional<Object> kopf = header(cx, objects::argument(args, 0));
    if (!kopf) return Value::number("0");
    const objects::ClassDef& bc = class_named(cx, "MALVORIN.Beleg");
    const objects::ClassDef& pc = class_named(cx, "MALVORIN.Pos");
    // Each sub-document number with its flag in "verhalten".
    const struct {
        const char* property;
        std::string ValueRow::*number;
        std::size_t flag;
    } subs[] = {{"subnrkunde", &ValueRow::subnrkunde, 4}, {"subnrlief", &ValueRow::subnrlief, 5}};
    std::vector<ValueRow> rows = value_rows(cx, kopf->id());
    for (ValueRow& r : rows) {
        std::vector<const char*> let_go;
        for (const auto& [property, number, flag] : subs) {
            const std::string& sub = r.*number;
            if (sub.empty() || (r.verhalten.size() > flag && r.verhalten[flag] == '1')) continue;
            const std::optional<Object> beleg = objects::read_stored(cx.store(), bc, kopf->id() + "||" + sub);
            if (beleg && from_status(beleg->get("STATUS"), 4)) continue;
            (r.*number).clear();
            let_go.push_back(property);
        }
        // Written back whole: the row holds only some of the position's pieces.
        if (!let_go.empty())
            if (std::optional<Object> whole = objects::read_stored(cx.store(), pc, r.id)) {
                for (const char* property : let_go) whole->set(property, "");
                objects::write_stored(cx.store(), *whole);
            }
    }
    store_values(cx, *kopf, rows);
    return Value::number("1");
}

}  // namespace

Number money(const Number& value) { return round_half_even(value, 2); }

Number round_half_even(const Number& value, int digits) {
    Number scale = Number::from_int(1);
    for (int i = 0; i < digits; ++i) scale = scale * Number::from_int(10);
    const Number scaled = value * scale;
    Number whole = scaled.truncated();
    const Number rest = scaled - whole;
    const Number half = Number::parse(".5");
    const int beyond = (rest.is_negative() ? rest.negated() : rest).compare(half);
    const Number step = Number::from_int(scaled.is_negative() ? -1 : 1);
    if (beyond > 0 || (beyond == 0 && modulo(whole, Number::from_int(2)).compare(Number()) != 0)) whole = whole + step;
    return whole / scale;
}

void position_class_methods(objects::ClassDef& pos) {
    pos.class_method("GetArtikel", 9, [](CallContext& cx, Object*, Arguments& args) { return get_artikel(cx, args); })
        .writes_when([](CallContext&, const Arguments&) { return false; })
        .company_in_arg(0);
    // GetEst(company R, branch R, article, supplier, kind, date, quantity): the cost price of
    // that kind; 0 for an article that is not stored.
    pos.class_method("GetEst", 7, [](CallContext& cx, Object*, Arguments& args) {
           const std::string firma = digits_subscript(objects::argument(args, 0));
           const std::string anr = digits_subscript(objects::argument(args, 2));
           if (firma.empty() || anr.empty()) return Value::number("0");
           const std::optional<std::string> part2 = cx.store().get("AA", {firma, anr, "2"});
           return Value::number(part2 ? cost_price(*part2, objects::argument(args, 4)) : "0");
       })
        .writes_when([](CallContext&, const Arguments&) { return false; })
        .company_in_arg(0);
}

void header_position_methods(objects::ClassDef& kopf) {
    kopf.class_method("SetBeauf", 7, [](CallContext& cx, Object*, Arguments& args) { return set_beauf(cx, args); })
        .company_in_arg(0);
    kopf.class_method("SetWert", 1, [](CallContext& cx, Object*, Arguments& args) { return set_wert(cx, args); })
        .id_in_arg(0);
    kopf.class_method("Match", 1, [](CallContext& cx, Object*, Arguments& args) { return match(cx, args); })
        .id_in_arg(0);
}

// Whether a position's save changes what the values are computed from: a new position, another
// price, quantity or price unit, another sub-document.
bool changes_values(const objects::SavedObject& saved) {
    if (!saved.before) return true;
    for (const char* property : {"est", "MEVRE", "vpm", "subnrkunde", "subnrlief"})
        if (saved.object->get(property) != saved.before->get(property)) return true;
    return false;
}

// Kept with the positions, so that the SetWert and Match of a position's save find the values
// stored and write nothing: the save's commit is the only one that syncs. A save that changes no
// position's value or sub-document (the flags alone, which no SetWert or Match follows) stores no
// values and reads no positions: what is stored stays as it was. The rows are kept for the calls
// after it as well.
void keep_values(CallContext& cx, const std::vector<objects::SavedObject>& saved) {
    std::vector<std::string> documents;
    for (const objects::SavedObject& s : saved) {
        const std::string id = s.object->id().substr(0, s.object->id().rfind("||"));
        if (std::find(documents.begin(), documents.end(), id) != documents.end()) continue;
        documents.push_back(id);
        const bool changed = std::any_of(saved.begin(), saved.end(), [&](const objects::SavedObject& other) {
            const std::string& pos = other.object->id();
            return pos.substr(0, pos.rfind("||")) == id && changes_values(other);
        });
        if (!changed) continue;
        std::optional<Object> kopf = header(cx, id);
        if (!kopf) continue;
        std::vector<ValueRow> rows = value_rows(cx, id);
        store_values(cx, *kopf, rows);
        keep_value_rows(cx, id, std::move(rows));
    }
}

void book_back(CallContext& cx, const Object& kopf, const Object& pos) {
    book(cx, digits_subscript(kopf.get("Firma")), digits_subscript(kopf.get("Fil")), kopf.get("Belnr"), pos.id(),
         pos.get("ANR"), Number::parse(pos.get("MEVKE")).negated(), Number());
}

void remember_booking(CallContext& cx, const Object& pos) {
    if (!pos.stored()) return;
    const std::size_t bars = pos.id().rfind("||");
    if (bars == std::string::npos) return;
    const store::Subscripts node = booked_node(pos.id().substr(0, bars), pos.id().substr(bars + 2));
    if (cx.store().data(index_global, node) != 0) return;
    const std::optional<Object> stored = objects::read_stored(cx.store(), pos.class_def(), pos.id());
    if (stored && !stored->get("ANR").empty() && !Number::parse(stored->get("MEVKE")).is_zero())
        cx.store().set(index_global, node, stored->get("ANR") + "`" + mumps::canonical(stored->get("MEVKE")));
}

}  // namespace orbisk::classes::malvorin
