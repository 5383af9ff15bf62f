#pragma once
// The login binding of a program session: which user logged in (through QX.ParPersEdv.Anmelden
// or a token presented with D ^%XTT("<token>")), in which company, with which permission group.
// Permission checks read the binding, never FIRMA, FIL or PERSONAL, which the client sets.
//
// A session's login state lives in mumps::Session::server_data(); the server installs it when the
// session starts (attach). Administrator sessions carry it too, but are never gated and may be
// unbound.

#include "Clock.h"
#include "Slots.h"
#include "Throttle.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::mumps { class Session; }
namespace orbisk::store { class Connection; }

namespace orbisk::login {

// What every session shares with the server for logins.
// A token stays valid until this long after its last use.
constexpr std::chrono::hours token_lifetime{12};

struct LoginServices {
    // The contents of the data folder's server.key (64 hex digits): the key of the password index.
    std::string server_key;
    // The wait after a password lookup or a login that finds nothing (orbisk-server
    // --lookup-delay-ms); 0 in tests.
    std::chrono::milliseconds lookup_delay{1000};
    // Argon2id limits for passwords set through the server; tests use the minimum.
    unsigned long long pwhash_opslimit = 0;  // 0: crypto_pwhash_OPSLIMIT_INTERACTIVE
    std::size_t pwhash_memlimit = 0;         // 0: crypto_pwhash_MEMLIMIT_INTERACTIVE
    Clock* clock = &system_clock();
    // The limit on guesses across connections, shared by every session (off while lookup_delay
    // is 0), and where it reports an address that reaches it (the server's log).
    std::shared_ptr<Throttle> throttle = std::make_shared<Throttle>();
    std::function<void(const std::string&)> log;
    // The slots of every login, shared by the sessions of the server.
    std::shared_ptr<LoginSlots> login_slots = std::make_shared<LoginSlots>(token_lifetime);
};

struct Binding {
    std::string company;  // canonical digits: "1"
    std::string user;     // the user code, 7-bit, upper case: the key of ^PERS(company,"E",...)
    std::string bergrp;   // BERGRP at binding time
    bool expert = false;  // bergrp >= BerCodeExpert of MALVORIN.Para(company); 9 without a record
    std::string token_key;  // the ^%TOK subscript of the binding's token
};

// Installs the login state in a new session. services must outlive the session. peer: the
// client's address ("127.0.0.1:40312"; the port is not kept), for the limit on guesses.
void attach(mumps::Session& session, const LoginServices& services, bool program_session,
            std::string_view peer = {});

// What a job takes over from the session that starts it: the same services, kind of session and
// binding, so that it works for the same user in the same company as its starter.
struct JobLogin {
    const LoginServices* services = nullptr;
    bool program = false;
    std::optional<Binding> binding;
};
// nullopt when the starter has no login state.
std::optional<JobLogin> login_for_job(mumps::Session& starter);
void attach_job(mumps::Session& job, const JobLogin& login);

// The binding of the session; null while unbound (and in a session without login state).
const Binding* binding(mumps::Session& session);
inline bool is_bound(mumps::Session& session) { return binding(session) != nullptr; }
// True for a bound expert (BERGRP >= BerCodeExpert).
bool is_expert(mumps::Session& session);
// A program session (gated); false for administrator sessions and sessions without login state.
bool is_program_session(mumps::Session& session);

// Named state that lives with the binding: a reconnect that presents the token finds it again
// (the article-search cursor, the own-consumption list cursor). Kept in the server's memory
// (LoginSlots) under the token while bound, with the session otherwise (administrator sessions);
// a new login starts without any, and they go when the binding ends. Neither call touches the
// store, so a routine that only reads may use them in a read transaction. Values are any byte
// strings. A read of a name never set gives an empty vector.
SlotValues slot(mumps::Session& session, std::string_view name);
// An empty vector removes the slot.
void set_slot(mumps::Session& session, std::string_view name, const SlotValues& values);

// ---- for the login's own code (QX.ParPersEdv, ^%XTT, the gate) --------------------------------

// The services of the session; throws std::logic_error in a session without login state.
const LoginServices& services(mumps::Session& session);

// A login that succeeded: binds the session to (company, user) with a new token and answers the
// token (32 hex digits). Reads BERGRP and the expert level from the store. Sets FIRMA to the
// company: the session's lines work in it from now on.
std::string bind_new(mumps::Session& session, std::string_view company, std::string_view user);
// D ^%XTT("<token>"): binds the session when the token is valid and FIRMA and PERSONAL (the
// session's locals, PERSONAL normalised) name its company and user. Never raises; an invalid
// token leaves the session as it was.
void bind_with_token(mumps::Session& session, std::string_view token);
// A changed password, a deactivated or deleted user: every token of the user is removed, and
// every session bound with one of them is unbound at its next request.
void end_tokens_of(store::Connection& store, const LoginServices& services, std::string_view company,
                   std::string_view user);
// A bound session's work counts as a use of its token (renewed every few minutes). Call it
// outside any transaction: it writes in one of its own.
void renew_token(mumps::Session& session);
// Checks the binding before every request: a user gone or no longer active, a password changed
// since the login, or a token gone or expired, ends the binding; a changed BERGRP changes the
// binding's group and expert flag. The user and token are read again whenever the store has
// changed since the last read (by any connection); otherwise only the token's age is checked.
// Outside any transaction.
void refresh_binding(mumps::Session& session);

// A password lookup or a login is about to test a password: waits this peer address's turn and
// the turn of all addresses (Throttle), outside any transaction. Raises <PROTECT> when the turn
// is too far away.
void begin_attempt(mumps::Session& session);
// Once its answer is ready: an attempt that found its user gives its turn back.
void end_attempt(mumps::Session& session, bool failed_call);

// After a lookup or a login that found nothing: the session waits lookup_delay before its answer
// is sent (outside the call's transaction, so other sessions are not held up).
void delay_answer(mumps::Session& session);
// The wait asked for by delay_answer, taken (and cleared) once the reply is ready.
void take_delay(mumps::Session& session);

}  // namespace orbisk::login
