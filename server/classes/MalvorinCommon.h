#pragma once
// What the return-document classes (MALVORIN.Kopf, .Pos, .Beleg, .Art, .Typ) share: where they
// keep their data, reading and writing a stored object by its class's layout, the user bound to
// the session, dates and the small text rules. docs/returns-server.md describes the layout.

#include "server/objects/CallContext.h"
#include "server/objects/Class.h"
#include "server/store/Store.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::classes::malvorin {

// ^MALVK(id) headers, ^MALVP(id,pos) positions, ^MALVB(id,subnr) sub-documents,
// ^MALVI counters and the number index, ^MALVA / ^MALVT return kinds and types.
inline constexpr std::string_view kopf_global = "MALVK";
inline constexpr std::string_view pos_global = "MALVP";
inline constexpr std::string_view beleg_global = "MALVB";
inline constexpr std::string_view index_global = "MALVI";
inline constexpr std::string_view art_global = "MALVA";
inline constexpr std::string_view typ_global = "MALVT";

// The company of a return document's header, position or sub-document ("200", "200||1"): field
// Firma of header 200; "" when there is no such header. Their classes' company_of_stored_id.
std::string company_of_document(store::Connection& store, std::string_view id);

// Index node of a document number: ^MALVI("BNR",company,branch,number) = header id.
store::Subscripts number_index(std::string_view company, std::string_view branch, std::string_view number);

// A stored object read or written straight from its globals, by its class's property layout.
// Methods use it where they work on objects the client has not opened, so that nothing stays
// open in the session and nothing cached goes stale.
class Record {
public:
    // nullopt when no object of that id is stored.
    static std::optional<Record> load(store::Connection& store, const objects::ClassDef& c, std::string id);
    // A record not yet stored, every property empty.
    static Record fresh(const objects::ClassDef& c, std::string id);

    const std::string& id() const { return id_; }
    const std::string& get(std::string_view property) const;
    void set(std::string_view property, std::string value);
    // Writes every property's node, keeping pieces no property names.
    void store(store::Connection& store) const;

private:
    Record(const objects::ClassDef& c, std::string id) : class_(&c), id_(std::move(id)) {}
    const objects::ClassDef* class_;
    std::string id_;
    std::map<std::string, std::string, std::less<>> values_;  // by upper-case property name
};

// The user bound to the calling session (the login binding). An unbound program session is no
// expert; an administrator session counts as one.
struct Caller {
    bool bound = false;
    std::string company;
    std::string user;  // 7-bit, upper case
    bool expert = false;
};
Caller caller(objects::CallContext& cx);
// Raises <PROTECT> unless the bound user is an expert.
void require_expert(objects::CallContext& cx, std::string_view action);

// Refuses a value that holds the delimiter of the stored pieces: it would shift the fields.
void check_piece_value(const objects::ClassDef& c, const objects::Object& o);

// Day counts (day 0 = 31 December 1840).
int day_count(int year, int month, int day);
int today();
// "dd.mm.yyyy" or "dd.mm.yy" (00-69 are 20xx, 70-99 19xx); nullopt when unreadable.
std::optional<int> read_date_text(std::string_view text);

// A new position whose number another session has stored since it was inserted is refused
// (MALVORIN.Kopf knows the header being saved).
void check_new_position(objects::CallContext& cx, const objects::Object& pos);

// The rows of a return-kind or return-type table ^G(company,branch,code) = description [` flags],
// by code: row id company||branch||code, code, description and extra_pieces further pieces.
std::vector<objects::Row> code_table(objects::CallContext& cx, std::string_view global,
                                     const std::vector<std::string>& args, int extra_pieces);
// Speich of such a table (experts only): (company, branch, code, description[, seven flags]).
// Code, description and flags all empty clear the company's and branch's table; otherwise one
// row is stored under its code. A bad row (no code, a "|" in the code, a grave accent, flags
// that are not seven "0"/"1") answers 0 and stores nothing; a stored row answers 1.
objects::MethodFunction code_table_speich(std::string global, bool with_flags);

bool all_digits(std::string_view s);
// Digits as the numeric subscript they name ("0012" is 12); "" when s is not all digits.
std::string digits_subscript(std::string_view s);
// Window-form text in upper case: a-z and the Latin-1 small letters; ß and ÿ stay.
std::string upper_window(std::string_view s);
std::vector<std::string> split(std::string_view s, char delimiter);

}  // namespace orbisk::classes::malvorin
