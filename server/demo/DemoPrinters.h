#pragma once
// Demo printers: ^DRU("SYS",id) server printers, ^DRU("WS","*") the default workstation's buttons.

#include "server/store/Store.h"

namespace orbisk::demo {

void write_printers(store::Connection& c);

}  // namespace orbisk::demo
