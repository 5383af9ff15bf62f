// QX.XW: reads the lists that methods leave in the session (list handles). No objects.

#include "Classes.h"

#include "number/Number.h"
#include "server/objects/CallContext.h"

namespace orbisk::classes {

objects::ClassDef qx_xw() {
    objects::ClassDef c;
    c.name = "QX.XW";
    // Liste(handle): one record per row, in the order the method made them. The list is freed
    // when this result set is closed; an unknown handle gives no rows.
    c.query_def("Liste", {"Satz"},
                [](objects::CallContext& cx, const std::vector<std::string>& args) {
                    std::vector<objects::Row> rows;
                    if (args.empty()) return rows;
                    const auto number = mumps::Number::parse(args[0]).to_int();
                    if (number <= 0 || number > UINT32_MAX) return rows;
                    const auto handle = static_cast<std::uint32_t>(number);
                    if (const auto* list = cx.list(handle)) {
                        for (const std::string& record : *list) rows.push_back({wire::Value::text(record)});
                        cx.free_list_at_close(handle);
                    }
                    return rows;
                });
    return c;
}

}  // namespace orbisk::classes
