/*
 * Enforces the login rules on a program session at three points: check_request before each
 * request, check_line before each program line, and finish_reply after the reply. For a bound
 * session, a request first refreshes the binding and renews the token. For an unbound one, only a
 * short list of request types, classes, queries and methods is admitted, and anything else raises
 * MError Protect. Requests that test a password or look up a user code start an attempt with
 * begin_attempt; finish_reply ends it, reporting whether the reply was an Error, and then takes
 * the delay. request_gate wraps these checks, plus the company, expert and hiding tests, as
 * lambdas that hold the session by reference, so the session must outlive the gate.
 */
#include "Gate.h"

#include "Binding.h"
#include "Personnel.h"

#include "number/Errors.h"
#include "server/mumps/Session.h"
#include "server/objects/Values.h"

namespace orbisk::login {
namespace {

using objects::same_name;

constexpr std::string_view login_class = "QX.ParPersEdv";
constexpr std::string_view server_list_class = "QX.KassaSW";

// Always throws. The message names what was refused: a request type's name from check_request, or
// "this line" from check_line.
[[noreturn]] void refuse(std::string_view what) {
    throw mumps::MError(mumps::ErrorCode::Protect, std::string(what) + " needs a login");
}

// Only program sessions without a binding are restricted. A non-program session is never gated,
// and a bound one is held to check_line's binding rules instead.
bool gated(mumps::Session& session) { return is_program_session(session) && !is_bound(session); }

// A null class, as class_of may give for an unknown handle, never matches, so such handles fail
// every class test below.
bool is_class(const objects::ClassDef* c, std::string_view name) { return c && same_name(c->name, name); }

// Judges a result set by its handle: its class and query must form one of the two allowed pairs,
// and a handle with no query definition is refused.
bool allowed_query(const objects::ObjectSession& objects, wire::Handle result_set) {
    const objects::ClassDef* c = objects.class_of(result_set);
    const objects::QueryDef* q = objects.query_of(result_set);
    return q && ((is_class(c, login_class) && same_name(q->name, "UserViaPasswort")) ||
                 (is_class(c, server_list_class) && same_name(q->name, "ConnStrg")));
}

// The same pair test by name, for ResultSetOpen, which has no handle yet.
bool allowed_query(std::string_view class_name, std::string_view query) {
    return (same_name(class_name, login_class) && same_name(query, "UserViaPasswort")) ||
           (same_name(class_name, server_list_class) && same_name(query, "ConnStrg"));
}

bool allowed_unbound(const objects::ObjectSession& objects, const wire::Message& request) {
    // Dispatches on the request's alternative at compile time. Any alternative not listed falls to
    // the final false, so a new message type stays refused before login until it is named here.
    return std::visit(
        [&](const auto& r) -> bool {
            using T = std::decay_t<decltype(r)>;
            // Xecute can pass because each line it runs still goes through check_line, which
            // admits only S1, S2 and S3 before login.
            if constexpr (std::is_same_v<T, wire::Xecute> || std::is_same_v<T, wire::ClassObject> ||
                          std::is_same_v<T, wire::Close> || std::is_same_v<T, wire::CloseMany>) {
                return true;  // lines are checked one by one; handles are only freed
            } else if constexpr (std::is_same_v<T, wire::OpenId>) {
                // OpenId is judged by class name alone; what may then be read from the object is
                // decided by the PropertyGet test.
                return same_name(r.class_name, login_class) || same_name(r.class_name, server_list_class);
            } else if constexpr (std::is_same_v<T, wire::PropertyGet>) {
                // Only QX.KassaSW objects expose properties before login, so the login record's
                // fields stay unreadable.
                return is_class(objects.class_of(r.object), server_list_class);
            } else if constexpr (std::is_same_v<T, wire::ClassCall>) {
                return (same_name(r.class_name, "QX.Windows") && same_name(r.method, "Xecute")) ||
                       (same_name(r.class_name, login_class) && same_name(r.method, "Anmelden"));
            } else if constexpr (std::is_same_v<T, wire::InstanceCall>) {
                // An instance Anmelden passes only when r.pending is empty and the object's class
                // is the login class.
                return r.pending.empty() && is_class(objects.class_of(r.object), login_class) &&
                       same_name(r.method, "Anmelden");
            } else if constexpr (std::is_same_v<T, wire::ResultSetOpen>) {
                return allowed_query(r.class_name, r.query);
            } else if constexpr (std::is_same_v<T, wire::ResultSetExecute> ||
                                 std::is_same_v<T, wire::ResultSetNext> ||
                                 std::is_same_v<T, wire::ResultSetGetData>) {
                return allowed_query(objects, r.result_set);
            } else {
                return false;
            }
        },
        request);
}

// True only for result sets of UserViaPasswort on the login class; the ConnStrg query on
// QX.KassaSW is not a password test.
bool tests_password(const objects::ObjectSession& objects, wire::Handle result_set) {
    const objects::QueryDef* q = objects.query_of(result_set);
    return q && is_class(objects.class_of(result_set), login_class) && same_name(q->name, "UserViaPasswort");
}

// A request that tests a password, or before the login whether a user code exists: it waits its
// turn (Throttle).
bool is_attempt(mumps::Session& session, const objects::ObjectSession& objects, const wire::Message& request) {
    // Once the session is bound, opening a login record is no longer throttled.
    if (const auto* r = std::get_if<wire::OpenId>(&request)) return gated(session) && same_name(r->class_name, login_class);
    // A password lookup counts as an attempt whether the session is bound or not.
    if (const auto* r = std::get_if<wire::ResultSetExecute>(&request)) return tests_password(objects, r->result_set);
    if (const auto* r = std::get_if<wire::ClassCall>(&request))
        return same_name(r->class_name, login_class) && same_name(r->method, "Anmelden");
    if (const auto* r = std::get_if<wire::InstanceCall>(&request))
        return is_class(objects.class_of(r->object), login_class) && same_name(r->method, "Anmelden");
    return false;
}

// Scans every SET argument in the line for a local (non-global) target of that name whose value is
// a number or string literal, and returns the first such value. For S FIRMA=1,PERSONAL="ABC" the
// name FIRMA gives "1". A computed value is skipped, so it can yield null.
const std::string* literal_assigned(const mumps::Line& line, std::string_view name) {
    for (const mumps::Command& c : line.commands)
        for (const mumps::SetArgument& a : c.set)
            for (const mumps::SetTarget& t : a.targets)
                if (!t.variable.global && t.variable.name == name && a.value) {
                    if (const auto* n = std::get_if<mumps::NumberLiteral>(&a.value->node)) return &n->value;
                    if (const auto* s = std::get_if<mumps::StringLiteral>(&a.value->node)) return &s->value;
                }
    return nullptr;
}

// The company a line names in a literal (O13: the first argument of $$VKPR^QXUSLVA); null for
// lines that take the company from FIRMA.
const std::string* company_literal(std::string_view shape, const mumps::Line& line) {
    // Only shape O13 carries a company literal. Other shapes, or a line whose first command has no
    // SET, give null.
    if (shape != "O13" || line.commands.empty() || line.commands[0].set.empty()) return nullptr;
    const mumps::ExprPtr& value = line.commands[0].set[0].value;
    const auto* call = value ? std::get_if<mumps::Extrinsic>(&value->node) : nullptr;
    // Also null when the first SET's value is not an extrinsic call, or when its first argument is
    // omitted.
    if (!call || call->entry.args.empty() || !call->entry.args[0]) return nullptr;
    const auto* n = std::get_if<mumps::NumberLiteral>(&call->entry.args[0]->node);
    // A string literal as the first argument is not taken as a company.
    return n ? &n->value : nullptr;
}

}  // namespace

void check_request(mumps::Session& session, const objects::ObjectSession& objects,
                   const wire::Message& request) {
    // The refresh comes before the gate test, so a binding ended by refresh_binding already makes
    // gated() below treat this same request as unbound.
    if (is_program_session(session) && is_bound(session)) {
        // Every call uses the token; a user gone or made inactive loses the binding here.
        refresh_binding(session);
        renew_token(session);
    }
    // Refused requests are named by their message type, for example the name that wire::name_of
    // gives for a PropertyGet.
    if (gated(session) && !allowed_unbound(objects, request)) refuse(wire::name_of(wire::type_of(request)));
    // A streamed answer leaves before the reply that ends it, and so before a failed test's delay.
    if (const auto* r = std::get_if<wire::ResultSetStream>(&request); r && tests_password(objects, r->result_set))
        throw mumps::MError(mumps::ErrorCode::Protect, "a password test is answered in one reply");
    // begin_attempt runs last, after every refusal above, so a refused request never takes a turn.
    if (is_attempt(session, objects, request)) begin_attempt(session);
}

void check_line(mumps::Session& session, std::string_view shape, const mumps::Line& line) {
    // Non-program sessions may run any line.
    if (!is_program_session(session)) return;
    const Binding* b = binding(session);
    if (!b) {
        // Unbound, only the set-up shapes S1, S2 and S3 may run; this check does not inspect their
        // content.
        if (shape != "S1" && shape != "S2" && shape != "S3") refuse("this line");
        return;
    }
    // Every line that names the company works in the login's, whatever FIRMA was before it.
    if (mumps::Locals& locals = session.locals(); locals.get("FIRMA") != b->company) locals.set("FIRMA", b->company);
    if (shape == "S1") {
        const std::string* firma = literal_assigned(line, "FIRMA");
        const std::string* personal = literal_assigned(line, "PERSONAL");
        // S1 must set both FIRMA and PERSONAL as literals, compared in canonical form: FIRMA="01"
        // matches company "1", and PERSONAL="abc" matches user "ABC". A missing or computed value
        // is refused.
        if (!firma || !personal || canonical_company(*firma) != b->company ||
            normalise_user(*personal) != b->user)
            throw mumps::MError(mumps::ErrorCode::Protect,
                                "the session is logged in for another company or user");
    }
    // This runs for every bound shape, but company_literal gives a value only for O13.
    if (const std::string* company = company_literal(shape, line); company && canonical_company(*company) != b->company)
        throw mumps::MError(mumps::ErrorCode::Protect, "the session is logged in for another company");
}

void finish_reply(mumps::Session& session, wire::Message& reply) {
    // The attempt counts as failed when the reply is a wire::Error; the reply itself is only read
    // here.
    end_attempt(session, std::holds_alternative<wire::Error>(reply));
    take_delay(session);
}

objects::RequestGate request_gate(mumps::Session& session) {
    return {
        [&session](const wire::Message& request, const objects::ObjectSession& objects) {
            check_request(session, objects, request);
        },
        [&session](std::string_view shape, const mumps::Line& line) { check_line(session, shape, line); },
        [&session](wire::Message& reply) { finish_reply(session, reply); },
        [&session]() -> std::optional<std::string> {
            // Only a bound program session reports a company; administrator and unbound sessions
            // get nullopt.
            const Binding* b = is_program_session(session) ? binding(session) : nullptr;
            return b ? std::optional(b->company) : std::nullopt;
        },
        [&session] { return is_expert(session); },
        // Before the login a login record shows nothing, whichever reply carries it.
        [&session](const objects::ClassDef& c) { return gated(session) && is_class(&c, login_class); },
    };
}

}  // namespace orbisk::login
