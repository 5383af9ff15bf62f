#pragma once
// Internal: the demo's sales, cash receipts ("B") and orders ("A") with their lines, which the
// position editor's sale search finds. Written by write_demo_data after the articles and the
// partners, inside its transaction.

#include "server/store/Store.h"

#include <string_view>

namespace orbisk::demo {

// today: the day count the newest sales are dated by; the oldest lie 400 days back.
void write_sales(store::Connection& c, std::string_view firma, int size, int today);

}  // namespace orbisk::demo
