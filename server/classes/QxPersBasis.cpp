// QX.PersBasis: the personnel master record (fax, e-mail), keyed by company and personnel number.
// Read only for the programs.
#include "Classes.h"
#include "Personnel.h"

#include "server/login/Personnel.h"
#include "server/objects/CallContext.h"
#include "server/objects/Values.h"

namespace orbisk::classes {

objects::ClassDef qx_pers_basis() {
    objects::ClassDef c;
    c.name = "QX.PersBasis";
    c.global = std::string(login::personnel_global);  // ^PERS(F,"B",pnr) = fax ` e-mail
    c.node_of = [](std::string_view id) { return company_node(id, "B"); };
    c.property("fax", objects::Type::Text, {{}, 1})
        .property("email", objects::Type::Text, {{}, 2}, objects::window_form);
    c.before_save = [](objects::CallContext& cx, objects::Object&) { refuse_personnel_write(cx, "QX.PersBasis"); };
    c.company_of_id = objects::company_first_part;
    c.program_deletes = objects::Deleting::Never;
    return c;
}

}  // namespace orbisk::classes
