#pragma once
// Internal: the demo's personnel, departments, branches, server list and returns parameters.

#include "Demo.h"

namespace orbisk::demo {

void write_personnel(store::Connection& connection, const Options& options);

}  // namespace orbisk::demo
