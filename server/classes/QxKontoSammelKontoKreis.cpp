// QX.KontoSammelKontoKreis: the collective accounts, for the supplier search's filter. No objects.

#include "Classes.h"
#include "QueryArguments.h"

#include "server/objects/CallContext.h"
#include "server/store/Store.h"

namespace orbisk::classes {

objects::ClassDef qx_konto_sammel_konto_kreis() {
    objects::ClassDef c;
    c.name = "QX.KontoSammelKontoKreis";
    // SaKontoBez(company, kind, -, -): code and text (7-bit) of ^KS(company,kind,code), by code.
    c.query_def("SaKontoBez", {"Code", "Bezeichnung"},
                [](objects::CallContext& cx, const std::vector<std::string>& args) {
                    store::Subscripts at{company_argument(query_argument(args, 0)), query_argument(args, 1), ""};
                    std::vector<objects::Row> rows;
                    if (at[0].empty() || at[1].empty()) return rows;
                    while (!(at.back() = cx.store().order("KS", at, 1)).empty())
                        rows.push_back({wire::Value::text(at.back()),
                                        wire::Value::text(cx.store().get("KS", at).value_or(""))});
                    return rows;
                })
        .company_in_arg(0);
    return c;
}

}  // namespace orbisk::classes
