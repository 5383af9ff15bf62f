#pragma once
// The server's own index of the search keys, so that a search reads only what it returns:
//
//   ^%SU(firma,"A",key,anr) = description ` department ` main group ` sub-group ` supplier
//                             ` active ` listing            (the fields GETARF filters and answers)
//   ^%SU(firma,"L",key,nr) = ""     suppliers, key = ^B(firma,"L",nr,1) field 1
//   ^%SU(firma,"K",key,nr) = ""     customers, key = ^B(firma,"K",nr,1) field 1
//   ^%SU(firma,"N",kind,nr) = key   where each record is filed, to move it when its key changes
//
// key is a blank followed by the search key, so that every key is a string subscript and keys
// collate in byte order: the keys beginning with a text are then one range (a numeric-looking key
// such as "12" would otherwise sort as a number, away from "120"). Every server routine that
// writes ^AA(firma,anr,1..2) or ^B(firma,kind,nr,1) calls index_article / index_partner after it.

#include "server/store/Store.h"

#include <functional>
#include <string>
#include <string_view>

namespace orbisk::routines::search {

// Fields of an article's index value, from 1.
enum ArticleField { description = 1, department, main_group, sub_group, supplier, active, listing };

inline constexpr std::string_view index_global = "%SU";

std::string key_subscript(std::string_view search_key);

// Field n (from 1) of a stored record at the grave accent, "" when it has fewer.
std::string field(std::string_view record, int n);

// Files the article under its current search key, or removes it when ^AA(firma,anr,1) is gone.
void index_article(store::Connection& store, std::string_view firma, std::string_view anr);
// The same for a supplier ("L") or customer ("K").
void index_partner(store::Connection& store, std::string_view firma, std::string_view kind,
                   std::string_view nr);

// A place in the index: the key subscript and the number filed under it.
struct Position {
    std::string key;
    std::string nr;
};

// Visits the entries of kind ("A", "L", "K") whose search key begins with text, in key order and
// by number within a key, starting after `after` (from the first such entry when after.key is
// empty). visit answers false to stop.
void walk(store::Connection& store, std::string_view firma, std::string_view kind,
          std::string_view text, const Position& after,
          const std::function<bool(const Position&)>& visit);

// The index value of an article entry ("" when there is none).
std::string article_entry(store::Connection& store, std::string_view firma, const Position& at);

}  // namespace orbisk::routines::search
