// MALVORIN.Para: the returns parameters of one company (id = company): permission groups,
// default valuation and head texts.
#include "Classes.h"
#include "MalvorinCommon.h"

#include "server/login/Personnel.h"
#include "number/Errors.h"
#include "server/objects/CallContext.h"
#include "server/objects/Errors.h"
#include "server/objects/Object.h"

namespace orbisk::classes {

objects::ClassDef malvorin_para() {
    using objects::Type;
    objects::ClassDef c;
    c.name = "MALVORIN.Para";
    // ^MALVPARA(F) = Firma ` BerCodeExpert ` BerCodeLS ` BerCodeB ` bewart ` KopfText `
    // KopfTexthg ` KopfTextlief
    c.global = std::string(login::para_global);
    c.company_of_id = [](std::string_view id) { return std::string(id); };
    c.property("Firma", Type::Number, {{}, 1})
        .property("BerCodeExpert", Type::Text, {{}, 2})
        .property("BerCodeLS", Type::Text, {{}, 3})
        .property("BerCodeB", Type::Text, {{}, 4})
        .property("bewart", Type::Text, {{}, 5})
        .property("KopfText", Type::Text, {{}, 6})
        .property("KopfTexthg", Type::Text, {{}, 7})
        .property("KopfTextlief", Type::Text, {{}, 8});
    // The id is the company; only an expert of it removes the record.
    c.company_of_id = objects::company_first_part;
    c.program_deletes = objects::Deleting::Experts;
    c.id_property("Firma", 0);
    // A new record is made with New and its Firma set: the company is the id.
    c.new_id = [](objects::CallContext&, objects::Object& o) {
        const std::string company = login::canonical_company(o.get("Firma"));
        if (company.empty())
            throw objects::ObjectError(wire::error::bad_arguments, "MALVORIN.Para needs a company in Firma");
        return company;
    };
    // Saving is for experts of the company (the runtime holds the record to the login's company) (level 9 while it has no record), and each permission
    // code must be one digit: an empty code would read as 0 and make everyone an expert.
    c.before_save = [](objects::CallContext& cx, objects::Object& o) {
        malvorin::check_piece_value(o.class_def(), o);
        malvorin::require_expert(cx, "MALVORIN.Para");
        for (const char* code : {"BerCodeExpert", "BerCodeLS", "BerCodeB"})
            if (const std::string& v = o.get(code); v.size() != 1 || v[0] < '0' || v[0] > '9')
                throw objects::ObjectError(wire::error::bad_arguments,
                                           std::string("MALVORIN.Para.") + code + " must be one digit");
    };
    return c;
}

}  // namespace orbisk::classes
