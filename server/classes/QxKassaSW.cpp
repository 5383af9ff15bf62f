// QX.KassaSW: the list of database servers the server dialog offers (ids 0-254). Texts in window
// form, as the dialog writes them.
#include "Classes.h"

#include "server/login/Binding.h"
#include "number/Errors.h"
#include "server/mumps/Evaluator.h"
#include "number/Number.h"
#include "server/objects/CallContext.h"
#include "server/objects/Errors.h"
#include "server/objects/Object.h"
#include "server/objects/Values.h"

namespace orbisk::classes {
namespace {

using objects::Type;

// The dialog holds an entry's id in a byte, 255 meaning none.
constexpr int last_id = 254;

bool is_entry_id(std::string_view id) {
    if (id.empty() || id.size() > 3 || id.find_first_not_of("0123456789") != std::string_view::npos) return false;
    return (id.size() == 1 || id[0] != '0') && std::stoi(std::string(id)) <= last_id;
}

}  // namespace

objects::ClassDef qx_kassa_sw() {
    objects::ClassDef c;
    c.name = "QX.KassaSW";
    c.global = "KASSA";  // ^KASSA(id) = Name ` Firma ` FIL ` ip ` PORT ` NAMESPACE ` Type
    c.property("Name", Type::Text, {{}, 1})
        .property("Firma", Type::Text, {{}, 2})
        .property("FIL", Type::Text, {{}, 3})
        .property("ip", Type::Text, {{}, 4})
        .property("PORT", Type::Text, {{}, 5})
        .property("NAMESPACE", Type::Text, {{}, 6})
        .property("Type", Type::Number, {{}, 7});

    // Anyone may read the list before logging in; changing it takes an expert.
    c.before_save = [](objects::CallContext& cx, objects::Object& o) {
        if (cx.program_session() && !login::is_expert(cx.m()))
            throw mumps::MError(mumps::ErrorCode::Protect, "changing the server list needs an expert's login");
        if (o.stored() && !is_entry_id(o.id()))
            throw objects::ObjectError(wire::error::bad_arguments, "server list ids are 0 to 254");
    };
    // Every company's users see the whole list, before their login too; an entry is changed
    // (saved, deleted) only by an expert of the company it names.
    c.program_deletes = objects::Deleting::Experts;
    c.owner_property = "Firma";
    // A new entry takes the lowest free id.
    c.new_id = [](objects::CallContext& cx, objects::Object&) {
        for (int id = 0; id <= last_id; ++id)
            if (cx.store().data("KASSA", {std::to_string(id)}) == 0) return std::to_string(id);
        throw objects::ObjectError(wire::error::bad_arguments, "the server list is full (ids 0 to 254)");
    };

    // ConnStrg(type, unused): id and name of every entry of that type (every entry when type is
    // ""), by id.
    c.query_def("ConnStrg", {"ID", "Name"}, [](objects::CallContext& cx, const std::vector<std::string>& args) {
        std::vector<objects::Row> rows;
        const std::string type = args.empty() ? "" : args[0];
        store::Subscripts subs{""};
        for (;;) {
            subs[0] = cx.store().order("KASSA", subs, 1);
            if (subs[0].empty()) return rows;
            const std::string record = cx.store().get("KASSA", subs).value_or("");
            const std::string entry_type = mumps::detail::piece(record, "`", 7, 7);
            if (!type.empty() && mumps::Number::parse(entry_type).compare(mumps::Number::parse(type)) != 0)
                continue;
            rows.push_back({objects::key_value(subs[0]), wire::Value::text(mumps::detail::piece(record, "`", 1, 1))});
        }
    });
    return c;
}

}  // namespace orbisk::classes
