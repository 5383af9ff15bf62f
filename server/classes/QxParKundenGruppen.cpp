// QX.ParKundenGruppen: the customer groups, for the customer search's filter. No objects.

#include "Classes.h"
#include "QueryArguments.h"

#include "server/routines/SearchIndex.h"
#include "server/objects/CallContext.h"
#include "server/store/Store.h"

namespace orbisk::classes {

objects::ClassDef qx_par_kunden_gruppen() {
    objects::ClassDef c;
    c.name = "QX.ParKundenGruppen";
    // Gruppen(company, -, active): code and text (7-bit) of ^KG(company,code) = text ` active,
    // by code; active "J" gives the active groups only.
    c.query_def("Gruppen", {"Code", "Bezeichnung"},
                [](objects::CallContext& cx, const std::vector<std::string>& args) {
                    store::Subscripts at{company_argument(query_argument(args, 0)), ""};
                    const bool active_only = query_argument(args, 2) == "J";
                    std::vector<objects::Row> rows;
                    if (at[0].empty()) return rows;
                    while (!(at.back() = cx.store().order("KG", at, 1)).empty()) {
                        std::string group = cx.store().get("KG", at).value_or("");
                        if (active_only && routines::search::field(group, 2) != "J") continue;
                        rows.push_back({wire::Value::text(at.back()),
                                        wire::Value::text(routines::search::field(group, 1))});
                    }
                    return rows;
                })
        .company_in_arg(0);
    return c;
}

}  // namespace orbisk::classes
