// MALVORIN.Pos: one position of a return document, a member of the header's relationship pos
// (id = header id || position number); the company's units.

#include "Classes.h"
#include "MalvorinCommon.h"
#include "MalvorinOutput.h"

#include "number/Number.h"
#include "server/objects/CallContext.h"
#include "server/objects/Errors.h"
#include "server/objects/ObjectSession.h"
#include "server/objects/Object.h"
#include "server/objects/Stored.h"
#include "server/objects/Values.h"

namespace orbisk::classes {

using objects::CallContext;
using objects::Object;
using objects::Type;
using wire::Value;

namespace {

bool at_least(const std::string& status, int n) {
    return mumps::Number::parse(status).compare(mumps::Number::from_int(n)) >= 0;
}

// A program's save of a booked position (stored status 3 or more) may change its behaviour
// flags and nothing else: the flag columns' menus write them at every status; quantities,
// article and status are the server's once booked. A settled document (5) takes no new
// position. The server's own methods write the store directly and are not bound by this.
void check_program_save(CallContext& cx, const Object* stored, const Object& pos) {
    const objects::ClassDef& c = pos.class_def();
    if (!stored) {
        const std::string& id = pos.id();
        const std::optional<Object> kopf = objects::read_stored(
            cx.store(), cx.session().classes().get("MALVORIN.Kopf"), id.substr(0, id.rfind("||")));
        if (kopf && at_least(kopf->get("STATUS"), 5))
            throw objects::ObjectError(wire::error::bad_arguments, "Beleg ist erledigt: keine neue Position");
        return;
    }
    if (!at_least(stored->get("STATUS"), 3)) return;
    for (std::size_t i = 0; i < c.properties.size(); ++i) {
        const objects::PropertyDef& p = c.properties[i];
        if (objects::same_name(p.name, "verhalten")) continue;
        const std::string& now = pos.values()[i];
        const std::string& was = stored->values()[i];
        const bool same = p.type == Type::Number ? mumps::canonical(now) == mumps::canonical(was) : now == was;
        if (!same)
            throw objects::ObjectError(wire::error::bad_arguments,
                                       "Position " + stored->get("pos") + " hat Status " +
                                           mumps::canonical(stored->get("STATUS")) + ": nur das Verhalten kann " +
                                           "gespeichert werden (" + p.name + ")");
    }
}

}  // namespace

objects::ClassDef malvorin_pos() {
    objects::ClassDef c;
    c.name = "MALVORIN.Pos";
    c.global = std::string(malvorin::pos_global);
    // ^MALVP(id,pos) = STATUS ` pos ` KNR ` ANR ` subnrkunde ` subnrlief ` epm ` vpm ` vpi ` vrm `
    //                  evm ` vke ` vpe ` vre ` ere ` MEVKE ` MEVPE ` MEVRE ` MEERE ` sammeljn `
    //                  nachkjn ` verhalten ` est ` bewart
    // The free texts have a node each, so that any character typed stays where it belongs.
    c.property("STATUS", Type::Number, {{}, 1})
        .property("pos", Type::Number, {{}, 2})
        .property("KNR", Type::Text, {{}, 3})
        .property("ANR", Type::Text, {{}, 4})
        .property("subnrkunde", Type::Text, {{}, 5})
        .property("subnrlief", Type::Text, {{}, 6})
        .property("epm", Type::Number, {{}, 7})
        .property("vpm", Type::Number, {{}, 8})
        .property("vpi", Type::Number, {{}, 9})
        .property("vrm", Type::Number, {{}, 10})
        .property("evm", Type::Number, {{}, 11})
        .property("vke", Type::Text, {{}, 12})
        .property("vpe", Type::Text, {{}, 13})
        .property("vre", Type::Text, {{}, 14})
        .property("ere", Type::Text, {{}, 15})
        .property("MEVKE", Type::Number, {{}, 16})
        .property("MEVPE", Type::Number, {{}, 17})
        .property("MEVRE", Type::Number, {{}, 18})
        .property("MEERE", Type::Number, {{}, 19})
        .property("sammeljn", Type::Boolean, {{}, 20})
        .property("nachkjn", Type::Boolean, {{}, 21})
        .property("verhalten", Type::Text, {{}, 22})
        .property("est", Type::Number, {{}, 23})
        .property("bewart", Type::Text, {{}, 24})
        .property("KBEZ", Type::Text, {{"KBEZ"}, 0})
        .property("Bez1", Type::Text, {{"BEZ1"}, 0})
        .property("bez2", Type::Text, {{"BEZ2"}, 0})
        .property("notiz", Type::Text, {{"NOTIZ"}, 0})
        .property("kommrenr", Type::Text, {{"KRE"}, 0})
        .property("kommaunr", Type::Text, {{"KAU"}, 0})
        .property("kommbnr", Type::Text, {{"KBN"}, 0})
        .property("kommlsnr", Type::Text, {{"KLS"}, 0})
        .property("kommlirenr", Type::Text, {{"KLIRE"}, 0});
    c.company_of_stored_id = malvorin::company_of_document;
    c.id_property("pos", -1);
    c.program_save = check_program_save;
    c.before_save = [](CallContext& cx, Object& pos) {
        malvorin::check_piece_value(pos.class_def(), pos);
        malvorin::remember_booking(cx, pos);
    };
    c.after_save = malvorin::keep_values;
    // A position that is booked (status 3 and above), or of a settled document (5), stays. A
    // delete books the position's quantity back in the same transaction: a refused delete books
    // nothing, and no deleted position keeps its booking.
    c.program_deletes = objects::Deleting::Anyone;
    c.before_delete = [](CallContext& cx, std::string_view id) {
        const objects::ClassDef& pos_class = cx.session().classes().get("MALVORIN.Pos");
        const objects::ClassDef& kopf_class = cx.session().classes().get("MALVORIN.Kopf");
        const std::optional<objects::Object> pos = objects::read_stored(cx.store(), pos_class, id);
        const std::optional<objects::Object> kopf = objects::read_stored(cx.store(), kopf_class, id.substr(0, id.find("||")));
        if (pos && at_least(pos->get("STATUS"), 3))
            throw objects::ObjectError(wire::error::bad_arguments,
                                       "Position " + pos->get("pos") + " hat Status " + pos->get("STATUS"));
        if (kopf && at_least(kopf->get("STATUS"), 5))
            throw objects::ObjectError(wire::error::bad_arguments, "Beleg ist erledigt");
        if (pos && kopf) malvorin::book_back(cx, *kopf, *pos);
    };
    // New with the position number (by reference): the number is the new position's key.
    c.on_new = [](CallContext&, Object& pos, Value& initial) {
        if (!initial.bytes.empty()) pos.set("pos", mumps::canonical(objects::to_m(initial)));
    };
    malvorin::position_class_methods(c);
    malvorin::sale_search_methods(c);

    // ListeEinheiten(company): the company's units, code and text in the server's 7-bit form.
    c.query_def("ListeEinheiten", {"Code", "Text"}, [](CallContext& cx, const std::vector<std::string>& args) {
        std::vector<objects::Row> rows;
        const std::string firma = malvorin::digits_subscript(args.empty() ? std::string() : args[0]);
        if (firma.empty()) return rows;
        for (const store::Child& unit : cx.store().children("PA", {firma, "40"}))
            rows.push_back({Value::text(unit.subscript), Value::text(unit.value.value_or(""))});
        return rows;
    }).company_in_arg(0);
    add_output_pos_methods(c);
    return c;
}

}  // namespace orbisk::classes
