// The demo's return documents: per company the units and head texts, per company and branch the
// return kinds and types and about forty documents from 2000 to today in every status, with
// positions of every valuation kind and sub-documents printed, booked and settled. The layout
// is the one of server/classes/MalvorinCommon.h (docs/returns-server.md); the return documents
// keep window-form texts, the master tables 7-bit ones.

#include "DemoReturns.h"
#include "DemoSearch.h"

#include "server/mumps/Evaluator.h"
#include "number/Number.h"
#include "server/objects/Values.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace orbisk::demo {
namespace {

using mumps::Number;

constexpr int first_day_2000 = 58074;  // 1 January 2000
// Forty per branch is what the date spread below assumes: sixteen recent documents and twenty-four
// older ones, with the last of those landing exactly on first_day_2000.
constexpr int documents_per_branch = 40;
constexpr int first_article = 100001;
constexpr int first_supplier = 70001;
constexpr int first_customer = 10001;
// Each branch gets its own return kinds, return types, document numbers and ^MALVI("NR") count,
// while document ids come from one counter.
constexpr const char* branches[] = {"0", "1", "2"};

struct Code {
    const char* code;
    const char* text;
};

constexpr Code units[] = {{"ST", "St}ck"},  {"KG", "Kilogramm"}, {"KAR", "Karton"}, {"PAK", "Paket"},
                          {"L", "Liter"},   {"M", "Meter"},      {"DS", "Dose"},    {"FL", "Flasche"},
                          {"BTL", "Beutel"}, {"PAL", "Palette"}};
constexpr Code head_texts[] = {{"1", "Retoure an Lieferant"}, {"2", "R}cksendung Hauptlieferant"},
                               {"3", "Kundenretoure"},        {"4", "Garantieabwicklung"},
                               {"5", "Reparaturauftrag"}};
// Window form: the client's editors store what they show.
constexpr Code return_kinds[] = {{"P", "Paket"}, {"B", "Bahn"}, {"S", "Spedition"}, {"A", "Abholung"}};
// One character per flag, '0' or '1', in the order given. make_position copies the first six into
// each position and reads index 6 for the delivery-note field. write_sub_documents reads index 4
// (customer document) and index 5 (supplier document).
struct ReturnType {
    const char* code;
    const char* text;
    const char* flags;  // stock, repair, warranty, exchange, customer doc, supplier doc, delivery note
};
// "G" = "0010110", for example, is warranty with customer and supplier documents and no delivery
// note.
constexpr ReturnType return_types[] = {{"G", "Garantie", "0010110"},
                                       {"R", "Reparatur", "0100110"},
                                       {"L", "Lagerr\xfc" "ckgabe", "1000011"},
                                       {"T", "Austausch", "0001110"}};
// Who enters the documents: the demo personnel of each company.
constexpr const char* entered_by_1[] = {"EXP", "ADM", "SAB"};
// write_document picks by k % 3. Company "1" uses entered_by_1; any other company uses this list.
constexpr const char* entered_by_2[] = {"EXP", "ADM", "LAG"};

// Returns the n-th backquote-separated piece, counting from 1.
std::string field(const std::string& record, int n) { return mumps::detail::piece(record, "`", n, n); }

// Day 1 is 1 January 1841, so first_day_2000 gives "01.01.2000".
std::string date_text(int day_count) {
    using namespace std::chrono;
    const year_month_day d{sys_days{year{1840} / December / 31} + days{day_count}};
    char out[16];
    std::snprintf(out, sizeof out, "%02u.%02u.%04d", static_cast<unsigned>(d.day()),
                  static_cast<unsigned>(d.month()), static_cast<int>(d.year()));
    return out;
}

// Numbers go through Number so that sums, products and rounding stay decimal; text gives the
// string form to store.
Number num(std::string_view s) { return Number::parse(s); }
std::string text(const Number& n) { return n.to_string(); }
// A factor of 0 would divide by nothing; such an article counts 1.
std::string positive(std::string_view s) { return num(s).is_zero() ? "1" : std::string(s); }

// What a position takes from its article (^AA parts 1 and 2).
struct Article {
    // Kept as the stored strings. Only cost[0..2] are normalized through Number, and make_position
    // picks one of them by valuation kind.
    std::string anr, kbez, bez1, bez2, vke, vpe, vre, ere, vpi, vrm, evm, vpm, epm, cost[3], supplier;
    bool decimals = false, collective = false;
};

// A missing article reads as empty records: its texts come back empty and every factor passed
// through positive becomes "1".
Article read_article(store::Connection& c, const std::string& f, int anr) {
    Article a;
    a.anr = std::to_string(anr);
    const std::string p1 = c.get("AA", {f, a.anr, "1"}).value_or("");
    const std::string p2 = c.get("AA", {f, a.anr, "2"}).value_or("");
    // The short text is the first 20 characters of the description.
    a.kbez = objects::window_form(field(p1, 7)).substr(0, 20);
    a.bez1 = objects::window_form(field(p1, 7));
    a.bez2 = objects::window_form(field(p1, 8));
    a.vpe = field(p1, 10);
    a.vke = field(p1, 11);
    a.vre = field(p1, 12);
    a.vpi = positive(field(p1, 13));
    a.vrm = positive(field(p1, 14));
    a.ere = field(p1, 15);
    a.evm = positive(field(p1, 16));
    a.vpm = positive(field(p1, 17));
    a.epm = positive(field(p1, 18));
    a.supplier = field(p2, 1);
    // Pieces 2 to 4 of part 2 are the three costs.
    for (int k = 0; k < 3; ++k) a.cost[k] = text(num(field(p2, 2 + k)));
    a.decimals = field(p2, 7) == "V";
    a.collective = field(p2, 15) == "N";
    return a;
}

struct Document {
    int date = 0;
    int status = 1;
    // The status runs 1 to 5, as write_returns assigns it.
    int kind = 0;  // index into return_kinds / return_types
};

// value is the position's negative cost value. verhalten holds the six flags it was given. pieces
// is the whole ^MALVP record, joined with backquotes.
struct Position {
    std::string number;
    Number value;
    std::string verhalten;
    std::vector<std::string> pieces;  // of ^MALVP(id,pos): [0] status, [4] and [5] the sub-documents
};

// number runs 1, 2, … within one return document: customer documents ('K') first, then supplier
// documents ('L').
struct SubDocument {
    int number;
    char kkr;
    int status;
    Number value;
};

// Writes one branch's documents. It shares the caller's Random, so the order of its calls fixes
// what every later branch and company receives.
class BranchWriter {
public:
    BranchWriter(store::Connection& c, std::string_view firma, std::string branch, int articles, int suppliers,
                 int customers, int today, Random& r)
        : c_(c), f_(firma), b_(std::move(branch)), articles_(articles), suppliers_(suppliers),
          customers_(customers), today_(today), r_(r) {}

    // Document k gets number k + 1. The ids come from ^MALVI("ID"), which keeps counting over
    // branches and companies.
    void write(const std::vector<Document>& docs) {
        for (std::size_t k = 0; k < docs.size(); ++k) write_document(static_cast<int>(k), docs[k]);
        c_.set("MALVI", {"NR", f_, b_}, std::to_string(docs.size()));
    }

private:
    // Read, add one, store. The first call returns start + 1: the ID counter starts at 1 and LSNR
    // at 50001.
    std::string next_counter(const store::Subscripts& node, int start) {
        const int n = std::stoi(c_.get("MALVI", node).value_or(std::to_string(start))) + 1;
        c_.set("MALVI", node, std::to_string(n));
        return std::to_string(n);
    }

    // Every ninth article sells with decimals, every fiftieth is a collective article.
    int pick_article(int k, int j) {
        // The first position of documents 1, 7, 13, … takes one of 100014, 100064, …. The second
        // position of documents 2, 6, 10, … takes one of 100005, 100014, …. std::max keeps the
        // bound at least 1 for small article counts.
        if (j == 0 && k % 6 == 1) return first_article + 13 + 50 * r_.below(std::max(1, articles_ / 50));
        if (j == 1 && k % 4 == 2) return first_article + 4 + 9 * r_.below(std::max(1, articles_ / 9));
        return first_article + r_.below(articles_);
    }

    // lnr is in-out: the first position's article supplier, if any, replaces the supplier drawn
    // for the document.
    Position make_position(const std::string& id, int k, int j, int pos, const ReturnType& type,
                           char document_kind, const std::string& knr, std::string& lnr) {
        const Article a = read_article(c_, f_, pick_article(k, j));
        if (j == 0 && !a.supplier.empty()) lnr = a.supplier;
        // The valuation kind is 'K' for a collective article, empty for every fourth position
        // (which then follows the document's kind), and otherwise 'A', 'L' or 'D' rotating with k
        // + j.
        const std::string bewart = a.collective ? "K" : j % 4 == 3 ? "" : std::string(1, "ALD"[(k + j) % 3]);
        const char kind = bewart.empty() ? document_kind : bewart[0];
        // 'L' takes cost[1], 'D' takes cost[2], and 'A' or 'K' take cost[0].
        const std::string est = a.cost[kind == 'L' ? 1 : kind == 'D' ? 2 : 0];
        // Decimal articles get quarters from 0.25 to 10; the others get whole counts from 1 to 6.
        const Number mevke = a.decimals ? num(std::to_string(1 + r_.below(40))) / num("4")
                                        : num(std::to_string(1 + r_.below(6)));
        const Number mevre = mevke * num(a.vrm);
        std::string flags = std::string(type.flags).substr(0, 6);
        // Every fifth position is additionally marked as an exchange.
        if (j % 5 == 4) flags[3] = '1';
        const std::string p = std::to_string(pos);
        // In documents 2, 7, 12, … the odd positions name a customer of their own.
        const std::string pknr = k % 5 == 2 && j % 2 ? std::to_string(first_customer + r_.below(customers_)) : knr;

        // k * 20 + j stays distinct within a branch because j stays below 15. For k = 2 and j = 3
        // it is 43, which gives "LS810043", "R520043" and so on.
        const int line = k * 20 + j;
        c_.set("MALVP", {id, p, "KBEZ"}, a.kbez);
        c_.set("MALVP", {id, p, "BEZ1"}, a.bez1);
        if (!a.bez2.empty()) c_.set("MALVP", {id, p, "BEZ2"}, a.bez2);
        if (j % 3 == 1) c_.set("MALVP", {id, p, "NOTIZ"}, j % 2 ? "Verpackung besch\xe4" "digt" : "Kunde reklamiert Funktion");
        if (type.flags[6] == '1' || j % 4 == 0) c_.set("MALVP", {id, p, "KLS"}, "LS" + std::to_string(810000 + line));
        if (j % 3 == 0) c_.set("MALVP", {id, p, "KAU"}, std::to_string(300000 + line));
        if (j % 4 == 1) c_.set("MALVP", {id, p, "KRE"}, "R" + std::to_string(520000 + line));
        if (j % 4 == 2) c_.set("MALVP", {id, p, "KLIRE"}, "ER-" + std::to_string(91000 + line));
        // The value is -(cost × quantity × vrm / vpm) rounded to 2 places. For example, cost 12,
        // quantity 3, vrm 2 and vpm 1 give -72.00. Pieces [4] and [5] stay empty until
        // write_sub_documents fills them.
        return {p, (num(est) * mevre / num(a.vpm)).negated().rounded(2), flags,
                {"1", p, pknr, a.anr, "", "", a.epm, a.vpm, a.vpi, a.vrm, a.evm, a.vke, a.vpe, a.vre, a.ere,
                 text(mevke), text((mevke / num(a.vpi)).rounded(3)), text(mevre),
                 text((mevre / num(a.evm)).rounded(3)), a.collective ? "1" : "0", a.decimals ? "1" : "0", flags,
                 est, bewart}};
    }

    void write_document(int k, const Document& d) {
        const std::string id = next_counter({"ID"}, 0);
        const std::string number = std::to_string(k + 1);
        const ReturnType& type = return_types[d.kind];
        // The document kind rotates 'A', 'L', 'D' with k. Only every third document (k % 3 == 0)
        // has a drawn customer; the others use "99999".
        const char kind = "ALD"[k % 3];
        const std::string knr = k % 3 ? "99999" : std::to_string(first_customer + r_.below(customers_));
        const std::string user = (f_ == "1" ? entered_by_1 : entered_by_2)[k % 3];
        std::string lnr = std::to_string(first_supplier + r_.below(suppliers_));

        // Document 3 has no positions; every other document has 1 to 15.
        const int lines = k == 3 ? 0 : 1 + r_.below(15);
        std::vector<Position> positions;
        int pos = 0;
        for (int j = 0; j < lines; ++j) {
            // This happens for documents 10, 17, 24, 31 and 38, which number their positions 1, 3,
            // 4, …. After the loop, pos is the highest number, stored in the head.
            if (j == 1 && k % 7 == 3) ++pos;  // a deleted position: its number is never given again
            positions.push_back(make_position(id, k, j, ++pos, type, kind, knr, lnr));
        }
        // This must run before the records are joined, since it sets pieces [0], [4] and [5].
        write_sub_documents(id, d, knr, user, positions);
        Number total;
        for (const Position& q : positions) {
            std::string record;
            for (std::size_t i = 0; i < q.pieces.size(); ++i) record += (i ? "`" : "") + q.pieces[i];
            c_.set("MALVP", {id, q.number}, record);
            total = total + q.value;
        }

        // Entry is 0 to 2 days after the document date, but never after today.
        const int entered = std::min(d.date + r_.below(3), today_);
        std::string paket;
        // Even documents get one parcel number, and every sixth gets a second one after "|". Odd
        // documents store an empty string.
        if (k % 2 == 0) paket = "JJD00" + std::to_string(340000000 + k * 7919);
        if (k % 6 == 0) paket += "|JJD00" + std::to_string(340000001 + k * 7919);
        // Piece 9 of the supplier's ^B record decides; a missing supplier gives "0".
        const std::string hg = field(c_.get("B", {f_, "L", lnr, "1"}).value_or(""), 9) == "1" ? "1" : "0";
        // The return kind and the type both rotate by k % 4, since write_returns sets kind = k %
        // 4. The supplier is stored twice.
        c_.set("MALVK", {id},
               join_fields({f_, b_, number, std::to_string(d.date), user, std::to_string(entered), lnr, lnr, knr,
                            return_kinds[k % 4].code, type.code, std::string(1, kind), hg,
                            std::to_string(d.status), std::to_string(pos), text(total)}));
        c_.set("MALVK", {id, "P"}, paket);
        // This indexes the document id by branch and document number.
        c_.set("MALVI", {"BNR", f_, b_, number}, id);
    }

    // The status a document's sub-documents have: printed (2), booked in part (3: the first
    // supplier document booked, the second printed), booked (4), settled (5); in a document of
    // status 1 a position was saved after its customer document was printed, which took that
    // back to 1, and no supplier document was made yet.
    static int sub_status(int document_status, char kkr, int part) {
        // 0 means no sub-document is made. In status 3, part 0 is the booked supplier document and
        // part 1 the printed one.
        switch (document_status) {
        case 1: return kkr == 'K' ? 1 : 0;
        case 2: return 2;
        case 3: return kkr == 'L' && part == 0 ? 4 : 2;
        case 4: return kkr == 'L' ? 4 : 2;
        default: return 5;
        }
    }

    // The positions that want a customer (flag 5) or supplier (flag 6) document get one; they
    // name it and take its status.
    void write_sub_documents(const std::string& id, const Document& d, const std::string& knr,
                             const std::string& user, std::vector<Position>& positions) {
        std::vector<SubDocument> subs;
        for (char kkr : {'K', 'L'}) {
            const std::size_t flag = kkr == 'K' ? 4 : 5;
            std::vector<Position*> wanting;
            for (Position& q : positions)
                if (q.verhalten[flag] == '1') wanting.push_back(&q);
            if (wanting.empty()) continue;
            // Status 3 splits more than one supplier-wanting position into two documents. For five
            // positions, the first two go to part 0 (booked) and the other three to part 1
            // (printed).
            const int parts = d.status == 3 && kkr == 'L' && wanting.size() > 1 ? 2 : 1;
            for (int part = 0; part < parts; ++part) {
                const int status = sub_status(d.status, kkr, part);
                // Skipped supplier documents leave the positions' piece [5] empty.
                if (status == 0) continue;
                SubDocument sub{static_cast<int>(subs.size()) + 1, kkr, status, {}};
                for (std::size_t w = 0; w < wanting.size(); ++w) {
                    if (parts == 2 && (w < wanting.size() / 2 ? 0 : 1) != part) continue;
                    Position& q = *wanting[w];
                    q.pieces[flag] = std::to_string(sub.number);
                    // A position takes the highest status among the sub-documents that name it,
                    // starting from "1".
                    q.pieces[0] = std::to_string(std::max(std::stoi(q.pieces[0]), status));
                    sub.value = sub.value + q.value;
                }
                subs.push_back(sub);
            }
        }
        // Settled documents set every position to 5, including those with no sub-document.
        if (d.status == 5)
            for (Position& q : positions) q.pieces[0] = "5";

        for (const SubDocument& s : subs) {
            const std::string n = std::to_string(s.number);
            // Printing is the day after the document date, capped at today.
            const int printed = std::min(d.date + 1, today_);
            // Only supplier documents in status 4 or 5 count as booked. They draw a number from
            // the per-company LSNR counter.
            const bool booked = s.status >= 4 && s.kkr == 'L';
            c_.set("MALVB", {id, n},
                   join_fields({std::to_string(s.status), std::string(1, s.kkr), n, std::to_string(printed),
                                text(s.value), s.kkr == 'K' ? knr : "", "1",
                                booked ? next_counter({"LSNR", f_}, 50000) : ""}));
            // The minute is "1" followed by the sub-document number, so document 2 is printed at
            // "10:12".
            c_.set("MALVB", {id, n, "D"},
                   "gedruckt " + date_text(printed) + " 10:1" + n + " " + user + " Laser Einkauf");
            // Booked supplier documents and every settled sub-document get a booking line two days
            // after printing, capped at today.
            if (booked || s.status == 5)
                c_.set("MALVB", {id, n, "V"}, "gebucht " + date_text(std::min(printed + 2, today_)) + " " + user);
        }
    }

    store::Connection& c_;
    std::string f_, b_;
    int articles_, suppliers_, customers_, today_;
    Random& r_;
};

}  // namespace

// localtime_r makes this the local calendar date, not the UTC one.
int today_day_count() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    const sys_days d{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                     day{static_cast<unsigned>(local.tm_mday)}};
    // The result is the number of days since 31 December 1840.
    return static_cast<int>((d - sys_days{year{1840} / December / 31}).count());
}

// Units go to ^PA(f,40) and head texts to ^PA(f,60) once per company. Kinds and types are written
// per branch.
void write_returns(store::Connection& c, std::string_view firma, int size, int today) {
    const std::string f(firma);
    for (const Code& u : units) c.set("PA", {f, "40", u.code}, u.text);
    for (const Code& h : head_texts) c.set("PA", {f, "60", h.code}, h.text);

    const int articles = article_count(firma, size);
    // There are at least 20 suppliers and 40 customers, even for small sizes.
    const int suppliers = std::max(20, size / 50), customers = std::max(40, size / 20);
    // One generator per company runs through all three branches, so branch 1's data depends on
    // branch 0's draws.
    Random r(firma == "1" ? 2001 : 2002);
    for (const char* b : branches) {
        for (const Code& k : return_kinds) c.set("MALVA", {f, b, k.code}, k.text);
        for (const ReturnType& t : return_types) c.set("MALVT", {f, b, t.code}, join_fields({t.text, t.flags}));

        // The newest sixteen within the last two years, the rest back to 2000; numbered by date.
        std::vector<Document> docs(documents_per_branch);
        // span is the number of days from 2000 to two years before today, at least 1.
        const int span = std::max(1, today - first_day_2000 - 730);
        for (int k = 0; k < documents_per_branch; ++k) {
            // The first sixteen documents lie 0 to about 714 days back. The others go from 730
            // days back (k = 16) to 730 + span (k = 39), which is first_day_2000.
            const int age = k < 16 ? k * 45 + r.below(40) : 730 + span * (k - 16) / (documents_per_branch - 17);
            docs[k].date = std::max(first_day_2000, today - age);
        }
        // Sorting makes document 1 the oldest. Status and kind are then assigned by position in
        // date order.
        std::sort(docs.begin(), docs.end(), [](const Document& a, const Document& b) { return a.date < b.date; });
        for (int k = 0; k < documents_per_branch; ++k) {
            // Statuses cycle 2, 5, 3, 1, 4 from k = 0. Document 3 is 1 either way, and it is also
            // the one without positions.
            docs[k].status = k == 3 ? 1 : 1 + (k * 3 + 1) % 5;
            docs[k].kind = k % 4;
        }
        BranchWriter(c, firma, b, articles, suppliers, customers, today, r).write(docs);
    }
}

}  // namespace orbisk::demo
