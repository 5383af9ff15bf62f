#pragma once
// Internal: what the personnel classes (QX.ParPersEdv, QX.ParPersAbt, QX.PersBasis) share.

#include "server/objects/CallContext.h"
#include "server/store/Store.h"

#include <string>
#include <string_view>
#include <utility>

namespace orbisk::classes {

// "1||ABC" is ("1", "ABC"); an id without "||" has an empty key.
std::pair<std::string, std::string> company_and_key(std::string_view id);
// The node of company || key: (company, kind, key).
store::Subscripts company_node(std::string_view id, std::string_view kind);
// Personnel is kept by the administrator: a program session may only read it (<PROTECT>).
void refuse_personnel_write(objects::CallContext& cx, std::string_view class_name);

}  // namespace orbisk::classes
