#pragma once
// A program session of company 1, branch 1 on the test server, logged in as the returns program
// does it.

#include "wire/Client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace orbisk::classes {

inline std::unique_ptr<wire::Client> program_session(std::uint16_t port, const char* user, const char* password) {
    auto c = std::make_unique<wire::Client>("127.0.0.1", port, "ORBISK", "");
    c->xecute(R"(S FIRMA=1,FIL=1,PERSONAL="")");
    auto token = std::get<wire::CallReply>(c->call(wire::ClassCall{
        "QX.ParPersEdv", "Anmelden",
        {{wire::Value::text(std::string("1||") + user)}, {wire::Value::text(password)}}}));
    EXPECT_NE(token.answer.bytes, "") << user << " could not log in";
    c->xecute(std::string(R"(S FIRMA=1,FIL=1,PERSONAL=")") + user + "\"");
    return c;
}

}  // namespace orbisk::classes
