// QX.ParPersAbt: a department of a company, with its head department. Read only for the programs.
#include "Classes.h"
#include "Personnel.h"

#include "server/objects/CallContext.h"
#include "server/objects/Values.h"

namespace orbisk::classes {

objects::ClassDef qx_par_pers_abt() {
    objects::ClassDef c;
    c.name = "QX.ParPersAbt";
    c.global = "PA";  // ^PA(F,30,abt) = name ` head department ` number
    c.node_of = [](std::string_view id) { return company_node(id, "30"); };
    c.property("abtbez", objects::Type::Text, {{}, 1}, objects::window_form)
        .property("HAbtNr", objects::Type::Number, {{}, 2})
        .property("ABTNR", objects::Type::Number, {{}, 3});
    c.before_save = [](objects::CallContext& cx, objects::Object&) { refuse_personnel_write(cx, "QX.ParPersAbt"); };
    c.company_of_id = objects::company_first_part;
    c.program_deletes = objects::Deleting::Never;
    return c;
}

}  // namespace orbisk::classes
