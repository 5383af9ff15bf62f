// QX.ParABTNR: the departments, for the list filter of the returns program. No objects.

#include "Classes.h"
#include "MalvorinCommon.h"

#include "server/objects/CallContext.h"
#include "server/store/Store.h"

namespace orbisk::classes {

objects::ClassDef qx_par_abtnr() {
    objects::ClassDef c;
    c.name = "QX.ParABTNR";
    // AbtnrAlle(): company, department number, name (7-bit) of ^PA(company,30,department), by
    // company and number. A program session gets its login's company only; an administrator
    // session every company's.
    c.query_def("AbtnrAlle", {"Firma", "ABTNR", "ABTBEZ"},
                [](objects::CallContext& cx, const std::vector<std::string>&) {
                    std::vector<objects::Row> rows;
                    const malvorin::Caller who = malvorin::caller(cx);
                    std::vector<std::string> companies;
                    if (who.bound) {
                        companies.push_back(who.company);
                    } else if (!cx.program_session()) {
                        for (const store::Child& f : cx.store().children("PA", {}))
                            companies.push_back(f.subscript);
                    }
                    for (const std::string& firma : companies)
                        for (const store::Child& abt : cx.store().children("PA", {firma, "30"}))
                            rows.push_back({wire::Value::text(firma), wire::Value::text(abt.subscript),
                                            wire::Value::text(malvorin::split(abt.value.value_or(""), '`')[0])});
                    return rows;
                });
    return c;
}

}  // namespace orbisk::classes
