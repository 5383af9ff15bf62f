// MALVORIN.Typ: the return types (warranty, repair ...) of a company and branch with their seven
// flags (stock, repair, warranty, exchange, customer document, supplier document, delivery
// note required). No objects.

#include "Classes.h"
#include "MalvorinCommon.h"

#include "server/objects/CallContext.h"

namespace orbisk::classes {

objects::ClassDef malvorin_typ() {
    objects::ClassDef c;
    c.name = "MALVORIN.Typ";
    // Typ(company, branch): row id, code, description (window form), flags.
    c.query_def("Typ", {"ID", "Code", "Bez", "Flags"},
                [](objects::CallContext& cx, const std::vector<std::string>& args) {
                    return malvorin::code_table(cx, malvorin::typ_global, args, 1);
                })
        .company_in_arg(0);
    return c;
}

}  // namespace orbisk::classes
