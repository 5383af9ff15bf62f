// MALVORIN.Beleg: a customer ("K") or supplier ("L") sub-document of a return document, a
// member of the header's relationship beleg (id = header id || sub-document number). Made
// only by the server when it prints or faxes.

#include "Classes.h"
#include "MalvorinCommon.h"

#include "number/Errors.h"
#include "number/Number.h"
#include "server/objects/CallContext.h"
#include "server/objects/Object.h"
#include "server/objects/Stored.h"
#include "server/objects/Values.h"
#include "server/store/Store.h"

namespace orbisk::classes {

using objects::CallContext;
using objects::Object;
using objects::Type;

objects::ClassDef malvorin_beleg() {
    objects::ClassDef c;
    c.name = "MALVORIN.Beleg";
    c.global = std::string(malvorin::beleg_global);
    // ^MALVB(id,subnr) = STATUS ` kkr ` subnr ` retourdatum ` Wert ` KNR ` notnr ` lsnr;
    // ^MALVB(id,subnr,"D") = printing text, ^MALVB(id,subnr,"V") = booking text
    c.property("STATUS", Type::Number, {{}, 1})
        .property("kkr", Type::Text, {{}, 2})
        .property("subnr", Type::Number, {{}, 3})
        .property("retourdatum", Type::Date, {{}, 4})
        .property("Wert", Type::Number, {{}, 5})
        .property("KNR", Type::Text, {{}, 6})
        .property("notnr", Type::Text, {{}, 7})
        .property("lsnr", Type::Text, {{}, 8})
        .property("infodruck", Type::Text, {{"D"}, 0})
        .property("infoverb", Type::Text, {{"V"}, 0});
    // Made and removed only by the server (drucken, Faxen).
    c.company_of_stored_id = malvorin::company_of_document;
    c.program_deletes = objects::Deleting::Never;
    c.id_property("subnr", -1);
    // Printing, faxing and booking are the server's own methods: a program may only set a
    // sub-document back (the position editor writes 1 when a position changes), never make one,
    // raise its status or write what those methods write.
    c.program_save = [](CallContext&, const Object* stored, const Object& beleg) {
        if (!stored)
            throw mumps::MError(mumps::ErrorCode::Protect, "Unterbelege entstehen nur beim Drucken oder Faxen");
        // A status the methods would read as another number than the programs do is no status.
        if (!store::is_canonical_number(beleg.get("STATUS")))
            throw mumps::MError(mumps::ErrorCode::Protect, "der Status eines Unterbelegs ist eine Zahl");
        if (mumps::Number::parse(beleg.get("STATUS")).compare(mumps::Number::parse(stored->get("STATUS"))) > 0)
            throw mumps::MError(mumps::ErrorCode::Protect,
                                "der Status eines Unterbelegs steigt nur beim Drucken, Faxen oder Verbuchen");
        const auto& properties = beleg.class_def().properties;
        for (std::size_t i = 0; i < properties.size(); ++i)
            if (properties[i].name != "STATUS" && beleg.values()[i] != stored->values()[i])
                throw mumps::MError(mumps::ErrorCode::Protect,
                                    "Unterbeleg: " + properties[i].name + " schreibt nur der Server");
    };
    // Booked stays booked: a write that would lower the status from 4 or 5 keeps the stored one.
    c.before_save = [](CallContext& cx, Object& beleg) {
        malvorin::check_piece_value(beleg.class_def(), beleg);
        const auto stored = objects::read_stored(cx.store(), beleg.class_def(), beleg.id());
        if (!stored) return;
        const mumps::Number was = mumps::Number::parse(stored->get("STATUS"));
        if (was.compare(mumps::Number::from_int(4)) >= 0 &&
            mumps::Number::parse(beleg.get("STATUS")).compare(was) < 0)
            beleg.set("STATUS", stored->get("STATUS"));
    };
    return c;
}

}  // namespace orbisk::classes
