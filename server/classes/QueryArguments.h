#pragma once
// Arguments of the lookup queries.

#include "server/mumps/Errors.h"
#include "server/mumps/Session.h"
#include "server/objects/CallContext.h"

#include <string>
#include <vector>

namespace orbisk::classes {

// Argument i, "" when the caller passed fewer.
inline std::string query_argument(const std::vector<std::string>& args, std::size_t i) {
    return i < args.size() ? args[i] : std::string();
}

// The company argument. A program session reads only the company it set up (FIRMA, which a
// bound session must carry); an administrator session reads any.
inline std::string company_argument(objects::CallContext& cx, const std::string& firma) {
    if (firma.empty()) throw mumps::MError(mumps::ErrorCode::Subscript, "no company");
    if (cx.program_session() && cx.locals().get("FIRMA") != firma)
        throw mumps::MError(mumps::ErrorCode::Protect, "company " + firma);
    return firma;
}

}  // namespace orbisk::classes
