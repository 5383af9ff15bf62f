// QX.SYSDru: the server's printers, for the own-consumption booking. No objects.

#include "Classes.h"

#include "server/objects/CallContext.h"
#include "server/objects/Values.h"
#include "server/store/Store.h"

namespace orbisk::classes {

objects::ClassDef qx_sys_dru() {
    objects::ClassDef c;
    c.name = "QX.SYSDru";
    // Liste(): printer id and name (window form) of every ^DRU("SYS",id), by id. The printers
    // serve every company.
    c.query_def("Liste", {"ID", "Name"}, [](objects::CallContext& cx, const std::vector<std::string>&) {
        std::vector<objects::Row> rows;
        cx.store().each_child("DRU", {"SYS"}, [&](std::string_view id, std::optional<std::string_view> name) {
            if (name)
                rows.push_back({wire::Value::text(std::string(id)), wire::Value::text(objects::window_form(*name))});
            return true;
        });
        return rows;
    });
    return c;
}

}  // namespace orbisk::classes
