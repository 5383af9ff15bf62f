// QX.Windows: the class through which the programs send their M lines. No objects.

#include "Classes.h"

#include "QueryArguments.h"

#include "server/objects/CallContext.h"
#include "server/objects/Values.h"
#include "server/routines/SearchIndex.h"

namespace orbisk::classes {

using objects::Arguments;
using objects::CallContext;

objects::ClassDef qx_windows() {
    objects::ClassDef c;
    c.name = "QX.Windows";
    // Xecute(line): runs the line in the caller's session and answers P0, as the wire's Xecute.
    c.class_method("Xecute", 1,
                   [](CallContext& cx, objects::Object*, Arguments& args) {
                       return wire::Value::text(cx.xecute(objects::argument(args, 0)));
                   })
        .writes_when([](CallContext& cx, const Arguments& args) {
            return cx.line_may_write(objects::argument(args, 0));
        });
    // KkrSuche(company, kind, text, group): the suppliers ("L") or customers ("K") whose short
    // name begins with text, of the collective account or customer group `group` ("" any), by
    // short name, then number. Name and street stay 7-bit: the client converts them.
    c.query_def("KkrSuche", {"Nr", "KBez", "Name", "PLZ", "Strasse"},
                [](CallContext& cx, const std::vector<std::string>& args) {
                    const std::string firma = company_argument(query_argument(args, 0));
                    const std::string kind = query_argument(args, 1);
                    const std::string group = query_argument(args, 3);
                    std::vector<objects::Row> rows;
                    if (firma.empty() || (kind != "L" && kind != "K")) return rows;
                    routines::search::walk(cx.store(), firma, kind, query_argument(args, 2), {},
                                           [&](const routines::search::Position& at) {
                        std::string record = cx.store().get("B", {firma, kind, at.nr, "1"}).value_or("");
                        auto field = [&](int n) { return routines::search::field(record, n); };
                        if (!group.empty() && field(6) != group) return true;
                        rows.push_back({objects::key_value(at.nr), wire::Value::text(field(1)),
                                        wire::Value::text(field(2)), wire::Value::text(field(4)),
                                        wire::Value::text(field(3))});
                        return true;
                    });
                    return rows;
                })
        .company_in_arg(0);
    return c;
}

}  // namespace orbisk::classes
