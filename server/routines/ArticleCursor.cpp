#include "ArticleCursor.h"

#include "server/login/Binding.h"

#include <stdexcept>

namespace orbisk::routines {

namespace {

constexpr std::string_view slot_name = "QXCLSU";
// Slot values: company, text, the six filters, key, number.
constexpr std::size_t slot_size = 10;

// The server gives every session its login state; a session without one (a bare interpreter)
// keeps no cursor, so its searches end after the first page.
bool has_login_state(mumps::Session& session) {
    try {
        login::services(session);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

}  // namespace

std::optional<ArticleCursor> load_article_cursor(mumps::Session& session) {
    if (!has_login_state(session)) return std::nullopt;
    login::SlotValues v = login::slot(session, slot_name);
    if (v.size() != slot_size) return std::nullopt;
    ArticleCursor c;
    c.firma = v[0];
    c.text = v[1];
    for (std::size_t i = 0; i < c.filters.size(); ++i) c.filters[i] = v[2 + i];
    c.at = {v[8], v[9]};
    return c;
}

void store_article_cursor(mumps::Session& session, const std::optional<ArticleCursor>& cursor) {
    if (!has_login_state(session)) return;
    if (!cursor) {
        login::set_slot(session, slot_name, {});
        return;
    }
    login::SlotValues v{cursor->firma, cursor->text};
    v.insert(v.end(), cursor->filters.begin(), cursor->filters.end());
    v.push_back(cursor->at.key);
    v.push_back(cursor->at.nr);
    login::set_slot(session, slot_name, v);
}

}  // namespace orbisk::routines
