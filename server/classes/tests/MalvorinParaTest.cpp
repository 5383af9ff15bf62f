// The company parameters: who may save them and which codes are taken.

#include "server/classes/Registry.h"

#include "server/login/Binding.h"
#include "server/login/Gate.h"
#include "number/Errors.h"
#include "server/objects/tests/ObjectsFixture.h"

namespace orbisk::classes {
namespace {

using wire::Value;

class MalvorinParaTest : public objects::testing::ObjectsTest {
protected:
    // Company 1's record carries 7, 5 and 3 in pieces 2 to 4; company 2's record exists to be
    // refused to a company 1 user.
    MalvorinParaTest() {
        register_classes(classes_);
        login_.server_key = std::string(64, '0');
        set_global("MALVPARA", {"1"}, "1`7`5`3`A`KT1``");
        set_global("MALVPARA", {"2"}, "2`1`1`1`D```");
    }

    // Piece 5 of the PERS record is the user's group. Each call makes a fresh session and binding,
    // so a test can switch user partway through.
    void bind(const std::string& user, const std::string& bergrp) {
        set_global("PERS", {"1", "E", user}, "Name`1`1`1`" + bergrp + "`J");
        session_ = std::make_unique<objects::ObjectSession>(classes_, *m_, true);
        login::attach(*m_, login_, true);
        login::bind_new(*m_, "1", user);
        session_->set_gate(login::request_gate(*m_));
    }

    std::int32_t save_error(const std::string& id, std::vector<wire::Property> writes) {
        const wire::Handle para = open_id("MALVORIN.Para", id).handle;
        return error_of(wire::Save{para, {{para, std::move(writes)}}});
    }

    login::LoginServices login_;
};

TEST_F(MalvorinParaTest, OnlyAnExpertOfTheCompanySavesOneDigitCodes) {
    bind("HELFER", "6");
    // Group 6 gets the Protect error.
    EXPECT_EQ(save_error("1", {{"bewart", Value::text("L")}}), mumps::error_info(mumps::ErrorCode::Protect).number);

    bind("CHEF", "7");
    EXPECT_EQ(error_of(wire::OpenId{"MALVORIN.Para", "2"}), wire::error::no_object);  // another company's
    // Only one-digit codes are accepted; the record stays unchanged.
    for (const char* bad : {"", "10", "x"})
        EXPECT_EQ(save_error("1", {{"BerCodeExpert", Value::text(bad)}}), wire::error::bad_arguments) << bad;
    EXPECT_EQ(global("MALVPARA", {"1"}), "1`7`5`3`A`KT1``");

    const wire::Handle para = open_id("MALVORIN.Para", "1").handle;
    // BerCodeExpert writes piece 2, BerCodeLS piece 3 and bewart piece 5, so "1`7`5`3`A`KT1``"
    // becomes "1`7`4`3`Lx`KT1``".
    save(para, {{para, {{"BerCodeExpert", Value::text("7")}, {"BerCodeLS", Value::text("4")}, {"bewart", Value::text("Lx")}}}});
    EXPECT_EQ(global("MALVPARA", {"1"}), "1`7`4`3`Lx`KT1``");
}

}  // namespace
}  // namespace orbisk::classes
