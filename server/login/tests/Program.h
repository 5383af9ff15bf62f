/*
 * Drives one client session against a test server for the login tests, over the same calls the
 * client library makes. A Program connects to the loopback port of a TestServer in namespace
 * ORBISK with an empty key; it sends requests and turns failures into error numbers. It also runs
 * M lines and chains these into the login of the returns program: set-up lines, then a password
 * lookup, then Anmelden, then set-up again with the found code. ClockedServerTest builds the
 * server from options that point at the fixture's own FakeClock and shared Throttle, so a test can
 * move time and inspect throttling.
 */
#pragma once
// A program's session over TCP, as the client library drives it, for the login tests.

#include "server/login/Clock.h"
#include "number/Errors.h"
#include "server/testing/TestServer.h"
#include "wire/Client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orbisk::login {

using wire::CallError;
using wire::Value;

// The error number of Protect in the error table, for comparing with what error_of returns.
inline const int protect = mumps::error_info(mumps::ErrorCode::Protect).number;

inline constexpr const char* expert_password = "Retouren-Exp1";  // 1||EXP, group 7 = BerCodeExpert
inline constexpr const char* clerk_password = "Verkauf-Sab1";    // 1||SAB, group 6
inline constexpr const char* inactive_password = "Ehemalig-Alt1";  // 1||ALT, not active

// Builds an M SET line: ("1","0","EXP") gives S FIRMA=1,FIL=0,PERSONAL="EXP". Company and branch
// go in unquoted, so they must be valid M values as written. The user goes in quotes as is, so it
// must not contain a double quote.
inline std::string setup_line(const std::string& company, const std::string& branch, const std::string& user) {
    return "S FIRMA=" + company + ",FIL=" + branch + ",PERSONAL=\"" + user + "\"";
}

// Returns the first property with that name. On a miss it records a non-fatal test failure and
// returns a default Value, so the test goes on.
inline Value property(const wire::ObjectState& state, const std::string& name) {
    for (const wire::Property& p : state.properties)
        if (p.name == name) return p.value;
    ADD_FAILURE() << "no property " << name;
    return {};
}

// A program's session, as the client library drives it.
class Program {
public:
    explicit Program(const testing::TestServer& server) : c_("127.0.0.1", server.port(), "ORBISK", "") {}

    // CallError and any other exception from the client reach the caller.
    wire::Message call(const wire::Message& request) { return c_.call(request); }
    // 0 when the request is served, else the error number.
    int error_of(const wire::Message& request) {
        // Only CallError becomes a number; any other exception still propagates.
        try {
            c_.call(request);
            return 0;
        } catch (const CallError& e) {
            return e.number();
        }
    }
    std::string xecute(const std::string& line) { return c_.xecute(line); }
    // The set-up after a connect.
    void connect_lines(const std::string& company, const std::string& user, const std::string& token = "") {
        xecute(setup_line(company, "0", user));
        // The token is placed inside quotes without doubling, so it must not contain a double
        // quote.
        xecute(token.empty() ? "D ^%XTT" : "D ^%XTT(\"" + token + "\")");
    }
    wire::ObjectState open(const std::string& class_name, const std::string& id) {
        // std::get throws std::bad_variant_access when the server answers with anything other than
        // an ObjectReply.
        return std::get<wire::ObjectReply>(call(wire::OpenId{class_name, id})).object;
    }
    std::string anmelden(const std::string& id, const std::string& password) {
        const auto reply = std::get<wire::CallReply>(
            call(wire::ClassCall{"QX.ParPersEdv", "Anmelden", {{Value::text(id)}, {Value::text(password)}}}));
        return reply.answer.bytes;
    }
    std::vector<std::vector<Value>> query(const std::string& class_name, const std::string& query,
                                          std::vector<Value> args) {
        // Opens the query, runs it once with the arguments, then closes the handle before
        // returning the rows.
        const auto rs = std::get<wire::HandleReply>(call(wire::ResultSetOpen{class_name, query})).handle;
        auto rows = std::get<wire::Rows>(call(wire::ResultSetExecute{rs, std::move(args), 0}));
        call(wire::Close{rs});
        return rows.rows;
    }
    std::string user_via_passwort(const std::string& password, const std::string& company) {
        const auto rows = query("QX.ParPersEdv", "UserViaPasswort",
                                {Value::text(password), Value::text(company), Value::text("")});
        // The first column of the first row, or "" when the query found nobody.
        return rows.empty() ? "" : rows[0][0].bytes;
    }
    // The login of the returns program: a token when it succeeded.
    std::string login(const std::string& company, const std::string& password) {
        // The order matters: the session is set up with no user before the password lookup. The
        // found code then forms the id company||code for Anmelden.
        connect_lines(company, "");
        const std::string code = user_via_passwort(password, company);
        const std::string token = anmelden(company + "||" + code, password);
        // Only a successful login binds the session to the found user code; on an empty token the
        // set-up from connect_lines stays.
        if (!token.empty()) xecute(setup_line(company, "0", code));
        return token;
    }
    // A class method's reply.
    wire::CallReply class_call(const std::string& class_name, const std::string& method, std::vector<Value> args) {
        std::vector<wire::Argument> arguments;
        for (Value& v : args) arguments.push_back({std::move(v)});
        return std::get<wire::CallReply>(call(wire::ClassCall{class_name, method, std::move(arguments)}));
    }
    // Probes with an open that needs a bound user: any CallError counts as not bound.
    bool bound() { return error_of(wire::OpenId{"QX.ParPersAbt", "1||1"}) == 0; }
    // Saves entry 2 of the server list unchanged: needs an expert.
    int save_server_entry() {
        const auto entry = open("QX.KassaSW", "2");
        // Saves the opened object's own handle with Type set to "0" and returns the error number,
        // 0 when the save was accepted.
        return error_of(wire::Save{entry.handle, {{entry.handle, {{"Type", Value::number("0")}}}}});
    }

private:
    wire::Client c_;
};

// The test server on a clock the test sets, with the given lookup delay.
class ClockedServerTest : public ::testing::Test {
protected:
    // The defaults give no lookup delay and a zero max_unbound_per_address.
    explicit ClockedServerTest(std::chrono::milliseconds lookup_delay = std::chrono::milliseconds(0),
                               std::size_t max_unbound_per_address = 0)
        : server(options(lookup_delay, max_unbound_per_address)) {}

    // clock and throttle are declared before server, so they exist when the server's initializer
    // calls options(); moving server above them would hand it an unconstructed clock and a null
    // throttle.
    FakeClock clock;
    std::shared_ptr<Throttle> throttle = std::make_shared<Throttle>();
    testing::TestServer server;

private:
    // Fills only the fields these tests vary; the rest keep TestServer's defaults.
    testing::TestServer::Options options(std::chrono::milliseconds lookup_delay, std::size_t max_unbound_per_address) {
        testing::TestServer::Options o;
        o.max_unbound_per_address = max_unbound_per_address;
        o.throttle = throttle;
        o.clock = &clock;
        o.lookup_delay = lookup_delay;
        return o;
    }
};

}  // namespace orbisk::login
