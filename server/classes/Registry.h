#pragma once
// Every server class, registered by name in one place.

#include "server/objects/Class.h"

namespace orbisk::classes {

void register_classes(objects::ClassRegistry& registry);

}  // namespace orbisk::classes
