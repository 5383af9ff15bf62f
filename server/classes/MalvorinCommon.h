#pragma once
// What the return-document classes (MALVORIN.Kopf, .Pos, .Beleg, .Art, .Typ) share: where they
// keep their data, the user bound to the session, dates and the small text rules.
// docs/returns-server.md describes the layout.

#include "server/objects/CallContext.h"
#include "number/Number.h"
#include "server/objects/Class.h"
#include "server/store/Store.h"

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

// ---- the position editor's server side (MalvorinPositionen.cpp) ----
// Rounded to that many digits after the point, a half going to the even neighbour.
mumps::Number round_half_even(const mumps::Number& value, int digits);
// A goods value as stored: two digits after the point.
mumps::Number money(const mumps::Number& value);
// GetArtikel and GetEst of MALVORIN.Pos.
void position_class_methods(objects::ClassDef& pos);
// SetBeauf, SetWert and Match of MALVORIN.Kopf.
void header_position_methods(objects::ClassDef& kopf);
// Before a stored position is saved for the first time after the bookings began: what it held
// is what has been booked for it, so that SetBeauf can book a changed article back.
void remember_booking(objects::CallContext& cx, const objects::Object& pos);
// After positions are saved: the goods values of the documents whose positions' values or
// sub-documents changed, and their sub-documents' values, as SetWert and Match compute them,
// stored where they change, in the save's transaction.
void keep_values(objects::CallContext& cx, const std::vector<objects::SavedObject>& saved);
// Books a stored position's quantity back as its delete does: what was booked for it, negated.
void book_back(objects::CallContext& cx, const objects::Object& kopf, const objects::Object& pos);

// ---- the sale search (MalvorinVerkauf.cpp) ----
// A field of a "|" record in window form: a "|" left in it would split the record, so it is
// written "/".
std::string record_field(std::string_view seven_bit);
// GetAuftrag of MALVORIN.Pos.
void sale_search_methods(objects::ClassDef& pos);

}  // namespace orbisk::classes::malvorin
