// The binding's slots: state that a reconnect with the token finds again.

#include "server/login/Binding.h"
#include "server/login/Personnel.h"
#include "server/mumps/Session.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orbisk::login {
namespace {

// Tests the slots a login keeps, on a store file in the temp directory, with one active personnel
// record for user EXP of company 1 and a fake clock wired into the login services. Each test makes
// sessions through session(), binds them with bind_new or bind_with_token, and reads or writes
// slots, so what one session stores is seen by the next session of the same token. The last test
// drives LoginSlots directly to check its caps on logins and slots.
class BindingTest : public ::testing::Test {
protected:
    BindingTest() {
        store_ = store::Connection::open(std::filesystem::temp_directory_path() / "binding-test.db");
        // The same file path is reused by every fixture, so tokens and personnel left by an
        // earlier test would otherwise still be there.
        store_->kill(personnel_global, {});
        store_->kill(token_global, {});
        // SlotsGoWhenTheBindingEnds rewrites only the last backquote piece, from J to N, to make
        // this user leave.
        store_->set(personnel_global, {"1", "E", "EXP"}, "Bj|rn K|hler`102`3`231`7`J");
        // With clock_ in the services, clock_.advance moves token lifetimes without real waits.
        services_.clock = &clock_;
    }

    std::unique_ptr<mumps::Session> session(const char* firma = "", const char* personal = "") {
        auto s = std::make_unique<mumps::Session>(*store_, routines_);
        // Every session attaches the same services_, so all of them share one slot table.
        attach(*s, services_, true);
        // An empty argument leaves the local unset, which gives an unbound session with no company
        // or user.
        if (*firma) s->locals().set("FIRMA", firma);
        if (*personal) s->locals().set("PERSONAL", personal);
        return s;
    }

    FakeClock clock_;
    LoginServices services_;
    mumps::RoutineRegistry routines_;
    std::unique_ptr<store::Connection> store_;
};

TEST_F(BindingTest, SlotsLiveWithTheBindingAndReachTheNextSessionOfItsToken) {
    auto first = session();
    // A session has slots before any login; the check after bind_new shows they do not carry over
    // into the login.
    set_slot(*first, "cursor", {"before the login"});
    EXPECT_EQ(slot(*first, "cursor"), SlotValues{"before the login"});

    const std::string token = bind_new(*first, "1", "EXP");
    EXPECT_TRUE(slot(*first, "cursor").empty());  // a login starts without any
    const SlotValues cursor{"Schraube", "", "4711"};
    set_slot(*first, "cursor", cursor);

    // The user code is given in lower case, yet the binding reports EXP.
    auto second = session("1", "exp");
    bind_with_token(*second, token);
    ASSERT_TRUE(is_bound(*second));
    EXPECT_EQ(binding(*second)->user, "EXP");
    EXPECT_EQ(slot(*second, "cursor"), cursor);
    EXPECT_TRUE(slot(*second, "other").empty());

    // An empty value list clears the slot for every session bound with the token: first reads it
    // empty at once.
    set_slot(*second, "cursor", {});
    EXPECT_TRUE(slot(*first, "cursor").empty());

    // A new bind_new on first starts a new login with its own token and an empty table, so its
    // writes no longer reach second.
    const std::string next_login = bind_new(*first, "1", "EXP");
    set_slot(*first, "cursor", {"second login"});
    EXPECT_TRUE(slot(*second, "cursor").empty());
    EXPECT_NE(next_login, token);
}

TEST_F(BindingTest, UserCodesAreComparedInTheServersForm) {
    struct Case {
        const char* typed;
        const char* keyed;
    };
    const Case cases[] = {
        {"abc", "ABC"}, {"m\xfcl", "M]L"}, {"\xc4\xd6\xdc", "[\\]"}, {"stra\xdf" "e", "STRA~E"}, {"4711", "4711"},
    };
    // The cases cover lower case, single bytes above 127 and digits, which pass unchanged;
    // streaming c.typed names a failing case.
    for (const Case& c : cases) EXPECT_EQ(normalise_user(c.typed), c.keyed) << c.typed;
}

TEST_F(BindingTest, SlotsGoWhenTheBindingEnds) {
    auto first = session("1", "EXP");
    const std::string token = bind_new(*first, "1", "EXP");
    set_slot(*first, "cursor", {"page 3"});

    // The user leaves: the next check ends the binding, and its slots with it.
    store_->set(personnel_global, {"1", "E", "EXP"}, "Bj|rn K|hler`102`3`231`7`N");
    clock_.advance(std::chrono::minutes(2));
    // After the clock has moved on, refresh_binding rereads the record, finds the user inactive,
    // unbinds first and drops the login's slots.
    refresh_binding(*first);
    EXPECT_FALSE(is_bound(*first));
    EXPECT_EQ(services_.login_slots->logins(), 0u);

    // A token that expires takes its slots along, also for a session still bound with it.
    store_->set(personnel_global, {"1", "E", "EXP"}, "Bj|rn K|hler`102`3`231`7`J");
    const std::string second_token = bind_new(*first, "1", "EXP");
    set_slot(*first, "cursor", {"page 3"});
    // A minute past token_lifetime from the last use expires the token, so the slot already reads
    // empty and a new session cannot bind with it.
    clock_.advance(token_lifetime + std::chrono::minutes(1));
    EXPECT_TRUE(slot(*first, "cursor").empty());
    auto later = session("1", "EXP");
    bind_with_token(*later, second_token);
    EXPECT_FALSE(is_bound(*later));
    EXPECT_EQ(services_.login_slots->logins(), 0u);
    EXPECT_NE(token, second_token);
}

TEST(LoginSlotsTest, StayBoundedWhateverTheNumberOfLogins) {
    LoginSlots table(token_lifetime);
    const Clock::time_point start{};
    // Each login is set a second later than the one before, so max_logins + 1 logins force one
    // eviction, and login0 is the oldest.
    for (std::size_t i = 0; i <= LoginSlots::max_logins; ++i)
        table.set("login" + std::to_string(i), "cursor", {"x"}, start + std::chrono::seconds(i));
    EXPECT_EQ(table.logins(), LoginSlots::max_logins);
    EXPECT_TRUE(table.get("login0", "cursor", start).empty());  // the least recently used went
    EXPECT_EQ(table.get("login1", "cursor", start), SlotValues{"x"});

    // login1 already holds cursor, so these fill it to slots_per_login exactly; a further new slot
    // name throws std::logic_error rather than evicting.
    for (std::size_t i = 1; i < LoginSlots::slots_per_login; ++i)
        table.set("login1", "slot" + std::to_string(i), {"y"}, start);
    EXPECT_THROW(table.set("login1", "one too many", {"z"}, start), std::logic_error);
}

}  // namespace
}  // namespace orbisk::login
