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
    });
    c.company_in_arg(0);
    // Speich(company, branch, code, description): 1 stored or cleared, 0 a bad row.
    c.class_method("Speich", 4, malvorin::code_table_speich(std::string(malvorin::art_global), false))
        .company_in_arg(0);
    return c;
}

}  // namespace orbisk::classes
