// MALVORIN.Pos: one position of a return document, a member of the header's relationship pos
// (id = header id || position number); the company's units.

#include "Classes.h"
#include "MalvorinCommon.h"
#include "MalvorinOutput.h"

#include "server/objects/CallContext.h"
#include "server/objects/Object.h"
#include "server/objects/Values.h"

namespace orbisk::classes {

using objects::CallContext;
using objects::Object;
using objects::Type;
using wire::Value;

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
    c.before_save = [](CallContext& cx, Object& pos) {
        malvorin::check_piece_value(pos.class_def(), pos);
        malvorin::check_new_position(cx, pos);
    };

    // ListeEinheiten(company): the company's units, code and text in the server's 7-bit form.
    c.query_def("ListeEinheiten", {"Code", "Text"}, [](CallContext& cx, const std::vector<std::string>& args) {
        std::vector<objects::Row> rows;
        const std::string firma = malvorin::digits_subscript(args.empty() ? std::string() : args[0]);
        if (firma.empty()) return rows;
        for (const store::Child& unit : cx.store().children("PA", {firma, "40"}))
            rows.push_back({Value::text(unit.subscript), Value::text(unit.value.value_or(""))});
        return rows;
    });
    add_output_pos_methods(c);
    return c;
}

}  // namespace orbisk::classes
