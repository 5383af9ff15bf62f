// QXCLSU: the lists and the paged search of the article search dialog. Answers are window form:
// records joined by byte 255, fields by the grave accent.

#include "ArticleCursor.h"
#include "Routines.h"
#include "SearchIndex.h"

#include "number/Errors.h"
#include "server/mumps/Session.h"
#include "server/objects/Values.h"
#include "server/store/Store.h"

#include <algorithm>

namespace orbisk::routines {

namespace {

constexpr std::string_view field_delimiter = "`";
constexpr char record_delimiter = '\xff';
constexpr int page_size = 4;

std::string company(mumps::Session& session) {
    std::optional<std::string> firma = session.locals().get("FIRMA");
    if (!firma) throw mumps::MError(mumps::ErrorCode::Undefined, "FIRMA");
    if (firma->empty()) throw mumps::MError(mumps::ErrorCode::Subscript, "FIRMA is empty");
    return *firma;
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Codes are whole numbers: "007" and "7" name the same group, department or supplier.
std::string canonical_code(std::string_view code) {
    if (!all_digits(code)) return std::string(code);
    std::size_t first = code.find_first_not_of('0');
    return first == std::string_view::npos ? "0" : std::string(code.substr(first));
}

void append_record(std::string& out, std::string_view code, std::string_view seven_bit_text) {
    if (!out.empty()) out += record_delimiter;
    out += code;
    out += field_delimiter;
    out += objects::window_form(seven_bit_text);
}

// code`text for every child of ^PA(FIRMA,table,...), the text being field 1 of its value.
std::string code_list(mumps::Session& session, store::Subscripts parent) {
    store::Connection& store = session.store();
    std::string out;
    parent.push_back("");
    for (;;) {
        parent.back() = store.order("PA", parent, 1);
        if (parent.back().empty()) return out;
        std::string value = store.get("PA", parent).value_or("");
        append_record(out, parent.back(), search::field(value, 1));
    }
}

std::optional<std::string> hgrp(mumps::Session& session, std::span<const std::string>) {
    session.locals().set("P0", code_list(session, {company(session), "20"}));
    return std::nullopt;
}

std::optional<std::string> abtnr(mumps::Session& session, std::span<const std::string>) {
    session.locals().set("P0", code_list(session, {company(session), "30"}));
    return std::nullopt;
}

// The code comes bare or as a literal; both name one group.
std::optional<std::string> ugrp(mumps::Session& session, std::span<const std::string> args) {
    std::string code = canonical_code(args.empty() ? "" : args[0]);
    session.locals().set("P0", code.empty() ? "" : code_list(session, {company(session), "21", code}));
    return std::nullopt;
}

bool matches(const ArticleCursor& c, const std::string& entry) {
    // The index field of each filter, in the order of GETARF's arguments 2 to 7.
    static constexpr int field_of_filter[] = {search::main_group, search::sub_group, search::supplier,
                                              search::department, search::active, search::listing};
    for (std::size_t i = 0; i < c.filters.size(); ++i) {
        if (c.filters[i].empty()) continue;
        std::string stored = search::field(entry, field_of_filter[i]);
        if (canonical_code(stored) != c.filters[i]) return false;
    }
    return true;
}

// Up to page_size hits after the cursor's place; the cursor moves to the last one, and is
// forgotten when the page ends the search.
std::string next_page(mumps::Session& session, ArticleCursor cursor) {
    store::Connection& store = session.store();
    std::string page;
    int hits = 0;
    search::walk(store, cursor.firma, "A", cursor.text, cursor.at, [&](const search::Position& at) {
        std::string entry = search::article_entry(store, cursor.firma, at);
        if (!matches(cursor, entry)) return true;
        append_record(page, at.nr, search::field(entry, search::description));
        page += field_delimiter;
        page += search::field(entry, search::department);
        cursor.at = at;
        return ++hits < page_size;
    });
    store_article_cursor(session, hits == page_size ? std::optional(cursor) : std::nullopt);
    return page;
}

// GETARF(text, main group, sub-group, supplier, department, active, listing): the first page.
std::optional<std::string> getarf(mumps::Session& session, std::span<const std::string> args) {
    ArticleCursor cursor;
    cursor.firma = company(session);
    cursor.text = args.empty() ? "" : args[0];
    for (std::size_t i = 0; i < cursor.filters.size(); ++i)
        cursor.filters[i] = i + 1 < args.size() ? canonical_code(args[i + 1]) : "";
    session.locals().set("P0", next_page(session, cursor));
    return std::nullopt;
}

std::optional<std::string> getarn(mumps::Session& session, std::span<const std::string>) {
    std::optional<ArticleCursor> cursor = load_article_cursor(session);
    session.locals().set("P0", cursor ? next_page(session, *cursor) : "");
    return std::nullopt;
}

}  // namespace

void register_qxclsu(mumps::RoutineRegistry& registry) {
    registry.add("HGRP^QXCLSU", 0, hgrp, mumps::RoutineAccess::ReadsOnly);
    registry.add("ABTNR^QXCLSU", 0, abtnr, mumps::RoutineAccess::ReadsOnly);
    registry.add("UGRP^QXCLSU", 1, ugrp, mumps::RoutineAccess::ReadsOnly);
    registry.add("GETARF^QXCLSU", 7, getarf, mumps::RoutineAccess::ReadsOnly);
    registry.add("GETARN^QXCLSU", 0, getarn, mumps::RoutineAccess::ReadsOnly);
}

}  // namespace orbisk::routines
