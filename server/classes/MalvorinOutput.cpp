// The output side of a return document on MALVORIN.Kopf and MALVORIN.Pos: the workstation's
// printers, printing and faxing sub-documents, booking supplier sub-documents, the document
// rule that follows each of them, and the information lists. Printouts go to the spool
// (Spool.h); docs/printing-server.md describes where.

#include "MalvorinOutput.h"

#include "MalvorinCommon.h"
#include "Spool.h"
#include "SpoolQueue.h"

#include "server/mumps/Evaluator.h"
#include "number/Number.h"
#include "server/objects/CallContext.h"
#include "server/objects/Object.h"
#include "server/objects/Stored.h"
#include "server/objects/ObjectSession.h"
#include "server/objects/Values.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>
#include <stdexcept>

namespace orbisk::classes {

using objects::Arguments;
using objects::CallContext;
using objects::Object;
using wire::Value;

namespace {

using namespace malvorin;
using mumps::Number;

const objects::ClassDef& class_named(CallContext& cx, std::string_view name) { return cx.session().classes().get(name); }

std::string arg(const Arguments& args, std::size_t i) { return objects::argument(args, i); }

// The header of (company, branch, number), by the number index.
std::optional<objects::Object> kopf_by_number(CallContext& cx, const std::string& firma, const std::string& fil,
                                     const std::string& belnr) {
    const std::string f = digits_subscript(firma), b = digits_subscript(fil), n = digits_subscript(belnr);
    if (f.empty() || b.empty() || n.empty()) return std::nullopt;
    const std::string id = cx.store().get(index_global, number_index(f, b, n)).value_or("");
    if (!all_digits(id)) return std::nullopt;
    return objects::read_stored(cx.store(), class_named(cx, "MALVORIN.Kopf"), id);
}

// The header of an id, when it belongs to the company the call names.
std::optional<objects::Object> kopf_of_company(CallContext& cx, const std::string& id, const std::string& firma) {
    if (!all_digits(id)) return std::nullopt;
    std::optional<objects::Object> k = objects::read_stored(cx.store(), class_named(cx, "MALVORIN.Kopf"), id);
    if (k && k->get("Firma") != digits_subscript(firma)) return std::nullopt;
    return k;
}

// The stored members of a document, in key order: one range scan of their subtrees.
std::vector<objects::Object> members(CallContext& cx, std::string_view class_name, const std::string& id) {
    std::vector<objects::Object> out;
    for (auto& [key, member] : objects::read_stored_members(cx.store(), class_named(cx, class_name), id, {}, {}))
        out.push_back(std::move(member));
    return out;
}
std::vector<objects::Object> positions(CallContext& cx, const std::string& id) {
    return members(cx, "MALVORIN.Pos", id);
}
std::vector<objects::Object> sub_documents(CallContext& cx, const std::string& id) {
    return members(cx, "MALVORIN.Beleg", id);
}

int as_int(const std::string& s) { return static_cast<int>(Number::parse(s).to_int()); }

// Where a position's properties lie, found once per call: a read by name looks the name up among
// all of the class's properties, which a reprint of 200 positions did some 3,000 times.
struct PosAt {
    explicit PosAt(const objects::ClassDef& c)
        : pos(at(c, "pos")), anr(at(c, "ANR")), bez1(at(c, "Bez1")), knr(at(c, "KNR")), status(at(c, "STATUS")),
          mevke(at(c, "MEVKE")), nachkjn(at(c, "nachkjn")), vke(at(c, "vke")), est(at(c, "est")),
          mevre(at(c, "MEVRE")), vpm(at(c, "vpm")), verhalten(at(c, "verhalten")),
          subnrkunde(at(c, "subnrkunde")), subnrlief(at(c, "subnrlief")) {}
    static std::size_t at(const objects::ClassDef& c, std::string_view name) {
        const std::size_t i = c.property_index(name);
        if (i >= c.properties.size()) throw std::logic_error("a position has no " + std::string(name));
        return i;
    }
    std::size_t sub(char kind) const { return kind == 'K' ? subnrkunde : subnrlief; }
    std::size_t pos, anr, bez1, knr, status, mevke, nachkjn, vke, est, mevre, vpm, verhalten, subnrkunde, subnrlief;
};
PosAt pos_at(CallContext& cx) { return PosAt(class_named(cx, "MALVORIN.Pos")); }
const std::string& value_at(const objects::Object& o, std::size_t i) { return o.values()[i]; }

bool flag(const objects::Object& pos, const PosAt& at, std::size_t i) {
    const std::string& v = value_at(pos, at.verhalten);
    return v.size() > i && v[i] == '1';
}
// A position waits for a customer (kind "K") or supplier ("L") sub-document.
bool waits_for(const objects::Object& pos, const PosAt& at, char kind) {
    return flag(pos, at, kind == 'K' ? 4 : 5) && value_at(pos, at.sub(kind)).empty();
}
const char* sub_property(char kind) { return kind == 'K' ? "subnrkunde" : "subnrlief"; }
std::string customer_of(const objects::Object& pos, const PosAt& at, const objects::Object& kopf) {
    const std::string& knr = value_at(pos, at.knr);
    return knr.empty() ? kopf.get("Knr") : knr;
}

// The value of a position: -est * MEVRE / vpm; a vpm of 0 adds 0.
Number position_value(const objects::Object& pos, const PosAt& at) {
    const Number vpm = Number::parse(value_at(pos, at.vpm));
    if (vpm == Number()) return Number();
    return Number() - Number::parse(value_at(pos, at.est)) * Number::parse(value_at(pos, at.mevre)) / vpm;
}

// The document's status after its sub-documents changed; 5 stays 5.
int document_status(const objects::Object& kopf, const std::vector<objects::Object>& subs,
                    const std::vector<objects::Object>& pos, const PosAt& at) {
    if (as_int(kopf.get("STATUS")) == 5) return 5;
    bool any_l = false, all_l_booked = true, some_l_booked = false, all_printed = !subs.empty();
    for (const objects::Object& s : subs) {
        const int st = as_int(s.get("STATUS"));
        if (s.get("kkr") == "L") {
            any_l = true;
            all_l_booked = all_l_booked && st >= 4;
            some_l_booked = some_l_booked || st >= 4;
        }
        all_printed = all_printed && st >= 2;
    }
    bool waits_l = false, waits_any = false;
    for (const objects::Object& p : pos) {
        waits_l = waits_l || waits_for(p, at, 'L');
        waits_any = waits_any || waits_for(p, at, 'L') || waits_for(p, at, 'K');
    }
    if (any_l && all_l_booked && !waits_l) return 4;
    if (some_l_booked) return 3;
    if (all_printed && !waits_any) return 2;
    return 1;
}

// The document rule over sub-documents and positions already read; the header is written only
// when its status changes.
void apply_document_rule(CallContext& cx, objects::Object& kopf, const std::vector<objects::Object>& subs,
                         const std::vector<objects::Object>& pos, const PosAt& at) {
    const std::string status = std::to_string(document_status(kopf, subs, pos, at));
    if (kopf.get("STATUS") == status) return;
    kopf.set("STATUS", status);
    objects::write_stored(cx.store(), kopf);
}
void apply_document_rule(CallContext& cx, objects::Object& kopf) {
    const std::string id = kopf.id();
    apply_document_rule(cx, kopf, sub_documents(cx, id), positions(cx, id), pos_at(cx));
}

// Writes an object whose values differ from what was read.
void write_if_changed(CallContext& cx, const objects::Object& o, const std::vector<std::string>& read) {
    if (o.values() != read) objects::write_stored(cx.store(), o);
}

using spool::date_text;
using spool::money;

// "dd.mm.yyyy hh:mm" of now.
std::string now_text() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char out[8];
    std::snprintf(out, sizeof out, "%02d:%02d", t.tm_hour, t.tm_min);
    return date_text(today()) + " " + out;
}

// The user a call acts for: the login's, not what the client passes.
std::string acting_user(CallContext& cx, const std::string& sent) {
    const Caller who = caller(cx);
    return who.bound ? who.user : sent;
}

// A print or fax of one sub-document, its fields read from the arguments.
struct PrintJob {
    std::string firma, fil, belnr, printer, user, head_text, kind, sub, customer;
    bool existing = false;
    int return_date = 0;
};

// Where a printout goes: a printer's spool folder, or the fax outbox.
struct Destination {
    std::filesystem::path folder;
    std::string label;  // the printer's name, for the printing text
};

// A sub-document made or reprinted by a call, its printout written under its unfinished name
// until the call has committed (spool::unfinished).
struct Printed {
    objects::Object sub;
    std::filesystem::path file;  // empty when the store has no data folder
};

// The quantity in sales units with the decimals the position editor shows for the article: three
// when it takes decimals, none when it does not (unless a stored quantity has some all the same).
std::string quantity_text(const objects::Object& pos, const PosAt& at) {
    const Number quantity = Number::parse(value_at(pos, at.mevke));
    const bool decimals = !Number::parse(value_at(pos, at.nachkjn)).is_zero() || !quantity.is_integer();
    return spool::decimal_text(quantity, decimals ? 3 : 0);
}

spool::Printout make_printout(CallContext& cx, const objects::Object& kopf, const objects::Object& sub,
                              const std::vector<objects::Object*>& lines, const PosAt& at, const PrintJob& job) {
    spool::Printout p;
    const std::string fa = cx.store().get("FA", {kopf.get("Firma")}).value_or("");
    for (int i = 1; i <= 3; ++i)
        if (std::string f = mumps::detail::piece(fa, "`", i, i); !f.empty()) p.company.push_back(objects::window_form(f));
    const char kind = sub.get("kkr") == "K" ? 'K' : 'L';
    p.heading = std::string(kind == 'K' ? "Kundenbeleg " : "Lieferantenbeleg ") + kopf.get("Belnr") + "/" + kind +
                sub.get("subnr");
    if (!job.head_text.empty() && all_digits(kopf.get("Firma")))
        p.head_text = objects::window_form(
            cx.store().get("PA", {kopf.get("Firma"), "60", job.head_text}).value_or(job.head_text));
    p.details.push_back("Belegdatum: " + date_text(as_int(kopf.get("Datum"))) +
                        "    Retour-Datum: " + date_text(as_int(sub.get("retourdatum"))));
    const std::string partner_kind = kind == 'K' ? "K" : "L";
    const std::string partner = kind == 'K' ? sub.get("KNR") : kopf.get("Lnr");
    std::string name;
    if (const std::string n = digits_subscript(partner); !n.empty())
        name = objects::window_form(mumps::detail::piece(
            cx.store().get("B", {kopf.get("Firma"), partner_kind, n, "1"}).value_or(""), "`", 2, 2));
    p.details.push_back(std::string(kind == 'K' ? "Kunde: " : "Lieferant: ") + partner + "  " + name);
    p.details.push_back(sub.get("infodruck"));
    p.lines.reserve(lines.size());
    for (const objects::Object* pos : lines)
        p.lines.push_back({value_at(*pos, at.pos), value_at(*pos, at.anr), value_at(*pos, at.bez1),
                           quantity_text(*pos, at) + " " + value_at(*pos, at.vke), position_value(*pos, at)});
    return p;
}

// Makes or reprints the sub-document, raises it and its positions to printed, applies the
// document rule, and writes the printout under its unfinished name. Reads the document once and
// writes only what changes (a reprint writes the sub-document alone). nullopt, with nothing
// written, when there is nothing to print.
std::optional<Printed> print_sub_document(CallContext& cx, const PrintJob& job, const Destination& to) {
    std::optional<objects::Object> kopf = kopf_by_number(cx, job.firma, job.fil, job.belnr);
    if (!kopf || as_int(kopf->get("STATUS")) == 5) return std::nullopt;
    if (job.kind != "K" && job.kind != "L") return std::nullopt;
    const char kind = job.kind[0];
    const std::string id = kopf->id();
    std::vector<objects::Object> pos = positions(cx, id);
    std::vector<objects::Object> subs = sub_documents(cx, id);
    const objects::ClassDef& beleg_class = class_named(cx, "MALVORIN.Beleg");
    const PosAt at = pos_at(cx);

    objects::Object* sub = nullptr;
    std::vector<std::string> sub_read;
    std::vector<objects::Object*> lines;
    if (job.existing) {
        const std::string n = digits_subscript(job.sub);
        if (n.empty()) return std::nullopt;
        for (objects::Object& s : subs)
            if (s.id() == id + "||" + n) sub = &s;
        if (!sub || sub->get("kkr") != job.kind) return std::nullopt;
        sub_read = sub->values();
        const std::string& subnr = sub->get("subnr");
        for (objects::Object& p : pos)
            if (value_at(p, at.sub(kind)) == subnr) lines.push_back(&p);
    } else {
        for (objects::Object& p : pos)
            if (waits_for(p, at, kind) && (kind == 'L' || customer_of(p, at, *kopf) == job.customer)) lines.push_back(&p);
        if (lines.empty()) return std::nullopt;
        int last = 0;
        for (const objects::Object& s : subs) last = std::max(last, as_int(s.id().substr(s.id().rfind('|') + 1)));
        const std::string n = std::to_string(last + 1);
        sub = &subs.emplace_back(objects::fresh_object(beleg_class, id + "||" + n));
        sub->set("subnr", n);
        sub->set("kkr", job.kind);
        sub->set("KNR", kind == 'K' ? job.customer : "");
        sub->set("STATUS", "2");
        Number value;
        for (objects::Object* p : lines) value = value + position_value(*p, at);
        sub->set("Wert", value.to_string());
    }
    sub->set("retourdatum", std::to_string(job.return_date));
    sub->set("notnr", job.head_text);
    sub->set("STATUS", std::to_string(std::max(as_int(sub->get("STATUS")), 2)));
    sub->set("infodruck", "gedruckt " + now_text() + " " + job.user + " " + to.label);
    write_if_changed(cx, *sub, sub_read);
    // A position that names the sub-document and is printed already (a reprint's) stays as it is.
    const std::string& subnr = sub->get("subnr");
    for (objects::Object* p : lines) {
        const std::string status = std::to_string(std::max(as_int(value_at(*p, at.status)), 2));
        if (value_at(*p, at.sub(kind)) == subnr && value_at(*p, at.status) == status) continue;
        p->set(sub_property(kind), subnr);
        p->set("STATUS", status);
        objects::write_stored(cx.store(), *p);
    }
    apply_document_rule(cx, *kopf, subs, pos, at);

    Printed out{*sub, {}};
    if (!to.folder.empty()) {
        const std::string count = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
        out.file = to.folder / (kopf->get("Firma") + "-" + kopf->get("Belnr") + "-" + job.kind + sub->get("subnr") +
                                "-" + count + ".pdf");
        spool::write_pdf(make_printout(cx, *kopf, *sub, lines, at, job), spool::unfinished(out.file));
    }
    return out;
}

// After the commit: the printout under its own name. False when it cannot be renamed.
bool finish_printout(const std::filesystem::path& file) {
    if (file.empty()) return true;
    std::error_code failed;
    std::filesystem::rename(spool::unfinished(file), file, failed);
    return !failed;
}

// The next number under a queue node of ^DRU, written back.
std::string next_in(CallContext& cx, const store::Subscripts& node) {
    const std::string n = std::to_string(as_int(cx.store().get("DRU", node).value_or("0")) + 1);
    cx.store().set("DRU", node, n);
    return n;
}

std::filesystem::path data_dir(CallContext& cx) { return spool::data_folder(cx.store().file()); }

// ---- drucken --------------------------------------------------------------------------------

// The answers of drucken: the sub-document is printed; printed and kept as printed, but the
// print queue did not take it (its printout stays in the spool for a reprint); 0 nothing printed.
constexpr const char* printed = "1";
constexpr const char* printed_not_taken = "2";


// drucken(company R, branch R, number, printer R, user R, head text R, kind R, false R,
// existing R, sub number R, return date D, customer R): 1 printed, 2 printed but not taken by
// the print queue, 0 refused.
Value drucken(CallContext& cx, Arguments& args) {
    const std::string printer = arg(args, 3);
    if (!spool::valid_printer_id(printer)) return Value::number("0");
    const std::optional<std::string> name = cx.store().get("DRU", {"SYS", printer});
    if (!name) return Value::number("0");
    PrintJob job{arg(args, 0), arg(args, 1), arg(args, 2), printer, acting_user(cx, arg(args, 4)), arg(args, 5),
                 arg(args, 6), arg(args, 9), arg(args, 11), arg(args, 8) == "1", as_int(arg(args, 10))};
    if (job.return_date <= 0) job.return_date = today();
    const std::filesystem::path dir = data_dir(cx);
    // A printer whose line in printers.conf was refused prints nothing, and nothing changes.
    const spool::Route route =
        dir.empty() ? spool::Route{} : spool::route(dir, printer, [&] { return spool::server_printers(cx.store()); });
    if (route.kind == spool::Route::Kind::refused) {
        spool::log(dir, "print " + printer + " refused: " + route.why);
        return Value::number("0");
    }
    const Destination to{dir.empty() ? dir : spool::printer_folder(dir, printer), objects::window_form(*name)};
    const std::optional<Printed> done = print_sub_document(cx, job, to);
    if (!done) return Value::number("0");
    const std::string n = next_in(cx, {"Q", printer});
    cx.store().set("DRU", {"Q", printer, n},
                   std::to_string(today()) + "`" + job.user + "`" + digits_subscript(job.firma) + "`" +
                       job.belnr + "`" + job.kind + done->sub.get("subnr") + "`" + done->file.filename().string());
    // Committed first: the print command runs outside every transaction, and a queue that fails
    // or hangs leaves the sub-document printed, its printout in the spool for a reprint.
    bool taken = true;
    cx.outside_transaction([&] {
        taken = finish_printout(done->file);
        if (!taken) spool::log(dir, "print " + printer + ": " + done->file.string() + " cannot be renamed");
        if (taken && route.kind == spool::Route::Kind::queue)
            taken = spool::hand_to_queue(dir,
                                         {printer, route.queue,
                                          "company " + digits_subscript(job.firma) + " document " + job.belnr + " " +
                                              job.kind + done->sub.get("subnr"),
                                          job.user},
                                         done->file);
        return false;
    });
    return Value::number(taken ? printed : printed_not_taken);
}

// ---- Faxen ------------------------------------------------------------------------------------

// The fields of the print expression:
// $$DruckenLi^QXTLUtils(firma,fil,belnr,54,"user","text",0,existing,"sub",day) or
// $$DruckenKu^QXTLUtils(... ,customer). Read, never run: anything else is no expression.
struct FaxExpression {
    char kind = 0;
    std::vector<std::string> fields;
};

std::optional<FaxExpression> parse_fax_expression(std::string_view s) {
    FaxExpression e;
    constexpr std::string_view li = "$$DruckenLi^QXTLUtils(", ku = "$$DruckenKu^QXTLUtils(";
    if (s.starts_with(li)) e.kind = 'L';
    else if (s.starts_with(ku)) e.kind = 'K';
    else return std::nullopt;
    std::size_t at = li.size();
    const std::size_t count = e.kind == 'L' ? 10 : 11;
    for (std::size_t i = 0; i < count; ++i) {
        const bool quoted = i == 4 || i == 5 || i == 8;
        std::string field;
        if (quoted) {
            if (at >= s.size() || s[at] != '"') return std::nullopt;
            for (++at;; ++at) {
                if (at >= s.size()) return std::nullopt;
                if (s[at] == '"') {
                    if (at + 1 < s.size() && s[at + 1] == '"') {
                        field += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += s[at];
            }
        } else {
            while (at < s.size() && s[at] >= '0' && s[at] <= '9') field += s[at++];
            if (field.empty() || field.size() > 15) return std::nullopt;
        }
        e.fields.push_back(std::move(field));
        if (at >= s.size()) return std::nullopt;
        const char expected = i + 1 == count ? ')' : ',';
        if (s[at++] != expected) return std::nullopt;
    }
    if (at != s.size() || e.fields[3] != "54" || e.fields[6] != "0" || (e.fields[7] != "0" && e.fields[7] != "1"))
        return std::nullopt;
    return e;
}

bool fax_number_ok(std::string_view n) {
    bool digit = false;
    for (char c : n) {
        if (c >= '0' && c <= '9') digit = true;
        else if (std::string_view(" +-/()").find(c) == std::string_view::npos) return false;
    }
    return digit;
}

// Faxen(company R, branch R, expression R, kind R, partner R, fax number, subject, recipient,
// contact, user R, "TL" R, number R, return date D R): 1 queued, 0 not.
Value faxen(CallContext& cx, Arguments& args) {
    const std::optional<FaxExpression> e = parse_fax_expression(arg(args, 2));
    if (!e || std::string(1, e->kind) != arg(args, 3) || !fax_number_ok(arg(args, 5))) return Value::number("0");
    // The expression names the same company, branch and document as the call.
    if (e->fields[0] != digits_subscript(arg(args, 0)) || e->fields[1] != digits_subscript(arg(args, 1)) ||
        digits_subscript(e->fields[2]) != digits_subscript(arg(args, 11)))
        return Value::number("0");
    PrintJob job{e->fields[0], e->fields[1], e->fields[2], "54", acting_user(cx, arg(args, 9)), e->fields[5],
                 std::string(1, e->kind), e->fields[8], e->kind == 'K' ? e->fields[10] : "", e->fields[7] == "1",
                 as_int(e->fields[9])};
    const std::filesystem::path dir = data_dir(cx);
    const std::optional<Printed> done =
        print_sub_document(cx, job, {dir.empty() ? dir : spool::fax_folder(dir), "Fax"});
    if (!done) return Value::number("0");
    const std::string n = next_in(cx, {"FAX"});
    const std::vector<std::pair<const char*, std::string>> fields{
        {"NR", arg(args, 5)},      {"BETREFF", arg(args, 6)},   {"EMPF", arg(args, 7)},
        {"KONTAKT", arg(args, 8)}, {"USER", job.user},          {"ART", arg(args, 10)},
        {"BELNR", job.belnr},      {"RETDAT", e->fields[9]},    {"SUB", job.kind + done->sub.get("subnr")},
        {"FIRMA", job.firma},      {"DATEI", done->file.filename().string()}};
    for (const auto& [node, value] : fields) cx.store().set("DRU", {"FAX", n, node}, value);
    cx.store().set("DRU", {"FAX", n}, std::to_string(today()));
    cx.outside_transaction([&] {
        if (!finish_printout(done->file)) spool::log(dir, "fax " + n + ": " + done->file.string() + " cannot be renamed");
        return false;
    });
    return Value::number("1");
}

// ---- Verbuch --------------------------------------------------------------------------------

// Verbuch(company R, branch R, number, sub number R, user, option): the document's new status
// 1-5, or -1 no document, -2 no such supplier sub-document, -3 not printed, -4 no expert.
Value verbuch(CallContext& cx, Arguments& args) {
    std::optional<objects::Object> kopf = kopf_by_number(cx, arg(args, 0), arg(args, 1), arg(args, 2));
    if (!kopf) return Value::number("-1");
    const std::string n = digits_subscript(arg(args, 3));
    std::optional<objects::Object> sub;
    if (!n.empty()) sub = objects::read_stored(cx.store(), class_named(cx, "MALVORIN.Beleg"), kopf->id() + "||" + n);
    if (!sub || sub->get("kkr") != "L") return Value::number("-2");
    if (as_int(sub->get("STATUS")) != 2) return Value::number("-3");
    if (!caller(cx).expert) return Value::number("-4");

    const std::string user = acting_user(cx, arg(args, 4));
    const std::string firma = kopf->get("Firma"), fil = kopf->get("Fil");
    sub->set("STATUS", "4");
    sub->set("infoverb", "gebucht " + date_text(today()) + " " + user + (arg(args, 5) == "1" ? " W\xDCS" : ""));
    const std::string lsnr = std::to_string(as_int(cx.store().get(index_global, {"LSNR", firma}).value_or("0")) + 1);
    cx.store().set(index_global, {"LSNR", firma}, lsnr);
    sub->set("lsnr", lsnr);
    objects::write_stored(cx.store(), *sub);
    int journal = as_int(cx.store().order("MALVJ", {firma, fil, ""}, -1));
    for (objects::Object& p : positions(cx, kopf->id())) {
        if (p.get("subnrlief") != sub->get("subnr")) continue;
        p.set("STATUS", "4");
        objects::write_stored(cx.store(), p);
        cx.store().set("MALVJ", {firma, fil, std::to_string(++journal)},
                       std::to_string(today()) + "`" + kopf->get("Belnr") + "`" + p.get("pos") + "`" + p.get("ANR") +
                           "`" + p.get("MEVKE") + "`" + user + "`V" + sub->get("subnr"));
    }
    apply_document_rule(cx, *kopf);
    return Value::number(kopf->get("STATUS"));
}

// ---- lists ----------------------------------------------------------------------------------

// A field of a "|" record: a literal "|" would split it.
std::string field_text(std::string s) {
    for (char& c : s)
        if (c == '|') c = '/';
    return s;
}

// GetInfo(company R, branch R, id R, "" R | sub number R, kind R): the positions, all or those
// of one sub-document, ten "|" fields each.
Value get_info(CallContext& cx, Arguments& args) {
    std::vector<std::string> rows;
    const std::string sub = arg(args, 3), kind = arg(args, 4);
    if (std::optional<objects::Object> kopf = kopf_of_company(cx, arg(args, 2), arg(args, 0))) {
        for (const objects::Object& p : positions(cx, kopf->id())) {
            if (!sub.empty() && (kind != "K" && kind != "L")) continue;
            if (!sub.empty() && !(Number::parse(p.get(sub_property(kind[0]))) == Number::parse(sub) &&
                                  !p.get(sub_property(kind[0])).empty()))
                continue;
            std::string row;
            for (const char* f : {"pos", "Bez1", "MEVKE", "vke", "kommlsnr", "kommlirenr", "STATUS", "subnrkunde",
                                  "subnrlief", "KNR"})
                row += field_text(p.get(f)) + "|";
            row.pop_back();
            rows.push_back(std::move(row));
        }
    }
    return Value::number(std::to_string(cx.new_list(std::move(rows))));
}

// TestKL(id R): "k|l", whether a new customer / supplier sub-document can be made.
Value test_kl(CallContext& cx, Arguments& args) {
    bool k = false, l = false;
    const std::string id = arg(args, 0);
    if (all_digits(id)) {
        const PosAt at = pos_at(cx);
        for (const objects::Object& p : positions(cx, id)) {
            if (as_int(p.get("STATUS")) >= 3) continue;
            k = k || waits_for(p, at, 'K');
            l = l || waits_for(p, at, 'L');
        }
    }
    return Value::text(std::string(k ? "1" : "0") + "|" + (l ? "1" : "0"));
}

// GetKunden(company, id R): the distinct customers of the positions a new customer
// sub-document would take, "number|name".
Value get_kunden(CallContext& cx, Arguments& args) {
    std::vector<std::string> rows;
    std::set<std::string> seen;
    if (std::optional<objects::Object> kopf = kopf_of_company(cx, arg(args, 1), arg(args, 0))) {
        const PosAt at = pos_at(cx);
        for (const objects::Object& p : positions(cx, kopf->id())) {
            if (as_int(p.get("STATUS")) >= 3 || !waits_for(p, at, 'K')) continue;
            const std::string knr = customer_of(p, at, *kopf);
            if (knr.empty() || !seen.insert(knr).second) continue;
            std::string name;
            if (const std::string n = digits_subscript(knr); !n.empty())
                name = objects::window_form(mumps::detail::piece(
                    cx.store().get("B", {kopf->get("Firma"), "K", n, "1"}).value_or(""), "`", 2, 2));
            rows.push_back(field_text(knr) + "|" + field_text(name));
        }
    }
    return Value::number(std::to_string(cx.new_list(std::move(rows))));
}

// GetPrinter(host name, workstation R): the printers of the workstation, else of the host,
// else the default.
Value get_printer(CallContext& cx, Arguments& args) {
    for (const std::string& key : {arg(args, 1), arg(args, 0), std::string("*")}) {
        if (key.empty() || key.size() > 64) continue;
        if (std::optional<std::string> answer = cx.store().get("DRU", {"WS", key})) return Value::text(*answer);
    }
    return Value::text("");
}

// GetFaxdat(company R, kind R, partner R): "fax number|recipient firm|contact person".
Value get_faxdat(CallContext& cx, Arguments& args) {
    const std::string f = digits_subscript(arg(args, 0)), kind = arg(args, 1), n = digits_subscript(arg(args, 2));
    if (f.empty() || n.empty() || (kind != "K" && kind != "L")) return Value::text("||");
    const std::string record = cx.store().get("B", {f, kind, n, "1"}).value_or("");
    std::string out;
    for (int i : {7, 2, 8}) out += field_text(objects::window_form(mumps::detail::piece(record, "`", i, i))) + "|";
    out.pop_back();
    return Value::text(out);
}

bool never_writes(CallContext&, const Arguments&) { return false; }

// GetText(company R): the company's head texts, "code|description".
Value get_text(CallContext& cx, Arguments& args) {
    std::vector<std::string> rows;
    if (const std::string f = digits_subscript(arg(args, 0)); !f.empty())
        for (const store::Child& t : cx.store().children("PA", {f, "60"}))
            rows.push_back(field_text(t.subscript) + "|" + field_text(objects::window_form(t.value.value_or(""))));
    return Value::number(std::to_string(cx.new_list(std::move(rows))));
}

}  // namespace

void add_output_methods(objects::ClassDef& kopf) {
    // The head texts are also the parameter window's; whoever comes first defines them.
    if (!kopf.method("GetText"))
        kopf.class_method("GetText", 1, [](CallContext& cx, Object*, Arguments& a) { return get_text(cx, a); })
            .writes_when(never_writes)
            .company_in_arg(0);
    kopf.class_method("GetPrinter", 2, [](CallContext& cx, Object*, Arguments& a) { return get_printer(cx, a); })
        .writes_when(never_writes);
    kopf.class_method("GetFaxdat", 3, [](CallContext& cx, Object*, Arguments& a) { return get_faxdat(cx, a); })
        .writes_when(never_writes)
        .company_in_arg(0);
    kopf.class_method("drucken", 12, [](CallContext& cx, Object*, Arguments& a) { return drucken(cx, a); })
        .company_in_arg(0);
    kopf.class_method("Faxen", 13, [](CallContext& cx, Object*, Arguments& a) { return faxen(cx, a); })
        .company_in_arg(0);
    kopf.class_method("Verbuch", 6, [](CallContext& cx, Object*, Arguments& a) { return verbuch(cx, a); })
        .company_in_arg(0);
    kopf.class_method("GetInfo", 5, [](CallContext& cx, Object*, Arguments& a) { return get_info(cx, a); })
        .writes_when(never_writes)
        .company_in_arg(0)
        .id_in_arg(2);
}

void add_output_pos_methods(objects::ClassDef& pos) {
    pos.class_method("TestKL", 1, [](CallContext& cx, Object*, Arguments& a) { return test_kl(cx, a); })
        .writes_when(never_writes)
        .id_in_arg(0, "MALVORIN.Kopf");
    pos.class_method("GetKunden", 2, [](CallContext& cx, Object*, Arguments& a) { return get_kunden(cx, a); })
        .writes_when(never_writes)
        .company_in_arg(0)
        .id_in_arg(1, "MALVORIN.Kopf");
}

}  // namespace orbisk::classes
