#pragma once
// Arguments of the lookup queries.

#include "number/Errors.h"
#include "server/mumps/Session.h"
#include "server/objects/CallContext.h"

#include <string>
#include <vector>

namespace orbisk::classes {

// Argument i, "" when the caller passed fewer.
inline std::string query_argument(const std::vector<std::string>& args, std::size_t i) {
    return i < args.size() ? args[i] : std::string();
}

// The company argument as a subscript, "" when it names none (the runtime passes "" for
// another company than the login's): the query then has no rows.
inline std::string company_argument(const std::string& firma) {
    return firma.find_first_not_of("0123456789") == std::string::npos ? firma : std::string();
}

}  // namespace orbisk::classes
