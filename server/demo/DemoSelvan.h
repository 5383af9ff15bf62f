#pragma once
// Internal: the own-consumption program's demo data (correction types, personnel codes, records).
// Written by write_demo_data after the articles and the personnel, inside its transaction.

#include "server/store/Store.h"

#include <string_view>

namespace orbisk::demo {

// today: the day count the newest records are dated by.
void write_own_consumption(store::Connection& c, std::string_view firma, int size, int today);

}  // namespace orbisk::demo
