// QX.ParPersEdv: the personnel login record, keyed by company and user code. Read only for the
// programs; the password is checked here and never read back.
#include "Classes.h"
#include "Personnel.h"

#include "server/login/Binding.h"
#include "server/login/Personnel.h"
#include "number/Errors.h"
#include "server/objects/CallContext.h"
#include "server/objects/Errors.h"
#include "server/objects/Object.h"
#include "server/objects/Values.h"

namespace orbisk::classes {
using objects::Arguments;
using objects::CallContext;
using objects::Object;
using objects::Type;

std::pair<std::string, std::string> company_and_key(std::string_view id) {
    const std::size_t bars = id.find("||");
    if (bars == std::string_view::npos) return {std::string(id), ""};
    return {std::string(id.substr(0, bars)), std::string(id.substr(bars + 2))};
}

store::Subscripts company_node(std::string_view id, std::string_view kind) {
    auto [company, key] = company_and_key(id);
    return {company, std::string(kind), key};
}

void refuse_personnel_write(CallContext& cx, std::string_view class_name) {
    if (cx.program_session())
        throw mumps::MError(mumps::ErrorCode::Protect, std::string(class_name) + " is read only");
}

objects::ClassDef qx_par_pers_edv() {
    objects::ClassDef c;
    c.name = "QX.ParPersEdv";
    c.global = std::string(login::personnel_global);  // ^PERS(F,"E",code) = PNAME`PNR`ABTNR`DW`BERGRP`AKTIV
    c.node_of = [](std::string_view id) { return company_node(id, "E"); };
    // The programs open the record of the code that the password lookup found: an empty code
    // means that no user has the password typed.
    c.missing_text = [](std::string_view id) {
        auto [company, code] = company_and_key(id);
        if (code.empty()) return std::string("Kein Benutzer mit diesem Passwort gefunden");
        return "Kein Benutzer mit dem Personalcode " + code + " in Firma " + company;
    };
    c.property("PNAME", Type::Text, {{}, 1}, objects::window_form)
        .property("PNR", Type::Number, {{}, 2})
        .property("ABTNR", Type::Number, {{}, 3})
        .property("DW", Type::Text, {{}, 4})
        .property("BERGRP", Type::Number, {{}, 5})
        .property("Aktiv", Type::Text, {{}, 6})
        // Never holds anything: a password written here is hashed at the save, and a read
        // answers "".
        .property("passwort", Type::Text, {{"P"}, 0});

    c.before_save = [](CallContext& cx, Object& o) {
        refuse_personnel_write(cx, "QX.ParPersEdv");
        auto [company, code] = company_and_key(o.id());
        // A new password or a deactivation ends the user's logins everywhere, at once.
        if (!code.empty() && o.get("Aktiv") != "J")
            login::end_tokens_of(cx.store(), login::services(cx.m()), company, code);
        const std::string password = o.get("passwort");
        if (password.empty()) return;
        o.set("passwort", "");
        if (code.empty()) throw objects::ObjectError(wire::error::bad_arguments, "a new QX.ParPersEdv has no id");
        try {
            login::set_password(cx.store(), login::services(cx.m()), company, code, password);
        } catch (const login::PasswordInUse& e) {
            throw objects::ObjectError(wire::error::bad_arguments, e.what());
        }
        login::end_tokens_of(cx.store(), login::services(cx.m()), company, code);
    };
    // Login lookups (UserViaPasswort, Anmelden) name any company: they are how a user logs in.
    c.company_of_id = objects::company_first_part;
    c.program_deletes = objects::Deleting::Never;
    c.before_delete = [](CallContext& cx, std::string_view id) {
        auto [company, code] = company_and_key(id);
        login::drop_password(cx.store(), company, code);
        login::end_tokens_of(cx.store(), login::services(cx.m()), company, code);
    };

    // Anmelden(id, password): a token when the user exists, is active and the password matches;
    // the session is then bound to that user. "" otherwise, after the lookup delay. The slow
    // check holds no transaction: only the token is written, in a short one, and only when the
    // user is still the one checked.
    c.class_method("Anmelden", 2, [](CallContext& cx, Object*, Arguments& args) {
        auto [company, code] = company_and_key(objects::argument(args, 0));
        company = login::canonical_company(company);
        const std::string password = objects::argument(args, 1);
        const std::string hash = login::active_password_hash(cx.store(), company, code);
        bool matches = false;
        cx.outside_transaction([&] { return matches = !password.empty() && login::verify_password(hash, password); });
        if (!matches || login::active_password_hash(cx.store(), company, code) != hash) {
            login::delay_answer(cx.m());
            return wire::Value::empty();
        }
        return wire::Value::text(login::bind_new(cx.m(), company, code));
    }).writes_when([](CallContext&, const Arguments&) { return false; });

    // UserViaPasswort(password, company, unused): the code of the company's user with that
    // password; no row (after the lookup delay) when there is none.
    c.query_def("UserViaPasswort", {"Personalcode"}, [](CallContext& cx, const std::vector<std::string>& args) {
        std::vector<objects::Row> rows;
        const std::string password = args.size() > 0 ? args[0] : "";
        const std::string company = login::canonical_company(args.size() > 1 ? args[1] : "");
        const std::string code =
            login::user_via_password(cx.store(), login::services(cx.m()).server_key, company, password);
        if (code.empty())
            login::delay_answer(cx.m());
        else
            rows.push_back({wire::Value::text(code)});
        return rows;
    });
    return c;
}

}  // namespace orbisk::classes
