// MALVORIN.Art: the return kinds (parcel, rail ...) of a company and branch. No objects.

#include "Classes.h"
#include "MalvorinCommon.h"

#include "server/objects/CallContext.h"
#include "server/objects/Values.h"

namespace orbisk::classes {

using objects::CallContext;

objects::ClassDef malvorin_art() {
    objects::ClassDef c;
    c.name = "MALVORIN.Art";
    // Art(company, branch): row id, code, description (window form, as stored).
    c.query_def("Art", {"ID", "Code", "Bez"}, [](CallContext& cx, const std::vector<std::string>& args) {
        return malvorin::code_table(cx, malvorin::art_global, args, 0);
    }).company_in_arg(0);
    return c;
}

}  // namespace orbisk::classes
