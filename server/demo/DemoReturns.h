#pragma once
// Internal: the demo's return documents with their master tables: units, head texts, return
// kinds and types per branch, and documents with positions and sub-documents in every status.
// Written by write_demo_data after the articles and partners, inside its transaction.

#include "server/store/Store.h"

#include <string_view>

namespace orbisk::demo {

// today: the day count the newest documents are dated by (day 0 = 31 December 1840).
void write_returns(store::Connection& c, std::string_view firma, int size, int today);

// Today's day count by the system date.
int today_day_count();

}  // namespace orbisk::demo
