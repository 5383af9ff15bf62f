#pragma once
// Where the article search (GETARF / GETARN of QXCLSU) keeps its place between pages. It lives
// with the session's login, so that paging goes on after a reconnect of the same user.

#include "SearchIndex.h"

#include <array>
#include <optional>
#include <string>

namespace orbisk::mumps { class Session; }

namespace orbisk::routines {

struct ArticleCursor {
    std::string firma;
    std::string text;                    // prefix of the search key
    std::array<std::string, 6> filters;  // main group, sub-group, supplier, department, active, listing
    search::Position at;                 // the last hit answered
};

std::optional<ArticleCursor> load_article_cursor(mumps::Session& session);
// nullopt forgets the search.
void store_article_cursor(mumps::Session& session, const std::optional<ArticleCursor>& cursor);

}  // namespace orbisk::routines
