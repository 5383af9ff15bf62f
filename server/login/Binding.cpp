// The login binding, its tokens and its slots.
#include "Binding.h"

#include "Personnel.h"

#include "number/Errors.h"
#include "server/mumps/Evaluator.h"
#include "server/mumps/Session.h"

#include <sodium.h>

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace orbisk::login {
namespace {

// A bound session renews its token's last use at most this often.
constexpr std::chrono::minutes touch_interval{5};
constexpr std::size_t token_bytes = 16;

struct SessionLogin {
    const LoginServices* services = nullptr;
    bool program = false;
    std::optional<Binding> binding;
    std::map<std::string, SlotValues, std::less<>> session_slots;  // while unbound
    bool delay_pending = false;
    Clock::time_point last_touch;
    std::string address;  // the peer's, without its port
    bool attempt_pending = false;
    bool took_overall = false;  // the pending attempt waited for the turn of all addresses
    // What the binding's last full check read, and the store's mark from before it: while the
    // mark is the same, what it read is unchanged and only the token's age can end the binding.
    struct Checked {
        std::pair<std::int64_t, std::int64_t> mark;
        std::string token_key;
        std::string token;
    };
    std::optional<Checked> checked;
};

SessionLogin* state(mumps::Session& session) {
    auto* p = std::any_cast<std::shared_ptr<SessionLogin>>(&session.server_data());
    return p ? p->get() : nullptr;
}

SessionLogin& need_state(mumps::Session& session) {
    SessionLogin* s = state(session);
    if (!s) throw std::logic_error("the session has no login state");
    return *s;
}

std::string field(std::string_view record, int n) { return mumps::detail::piece(record, "`", n, n); }

long long seconds(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

bool expired(std::string_view token_record, Clock::time_point now) {
    const std::string last = field(token_record, 3);
    if (last.empty() || last.find_first_not_of("0123456789") != std::string::npos) return true;
    return seconds(now) - std::stoll(last) > std::chrono::duration_cast<std::chrono::seconds>(token_lifetime).count();
}

bool is_token(std::string_view token) {
    return token.size() == token_bytes * 2 &&
           token.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Tokens are stored by their hash only: the store never holds one that could be presented.
std::string token_key(std::string_view token) {
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return to_hex(out, sizeof out);
}

// The token is gone: so are its binding's slots.
void remove_token(const LoginServices& services, store::Connection& store, const std::string& key) {
    store.kill(token_global, {key});
    services.login_slots->drop(key);
}

void sweep_expired_tokens(const LoginServices& services, store::Connection& store, Clock::time_point now) {
    store::Subscripts subs{""};
    for (;;) {
        subs[0] = store.order(token_global, subs, 1);
        if (subs[0].empty()) return;
        if (expired(store.get(token_global, subs).value_or(""), now)) remove_token(services, store, subs[0]);
    }
}

bool is_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// What a token keeps of the password it was given for: a hash of the stored password hash, so
// that a changed password ends the token wherever the change was made.
std::string password_mark(store::Connection& store, std::string_view company, std::string_view user) {
    const auto hash = store.get(personnel_global, {std::string(company), "E", std::string(user), "H"});
    unsigned char out[16];
    const std::string h = hash.value_or("");
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(h.data()), h.size(), nullptr, 0);
    return to_hex(out, sizeof out);
}

// The binding of (company, user) from the stored record; nullopt when the user is gone or
// inactive, or when the token record names another password than the user's.
std::optional<Binding> make_binding(store::Connection& store, std::string_view company, std::string_view user,
                                    const std::string* token_record = nullptr) {
    const auto record = store.get(personnel_global, {std::string(company), "E", std::string(user)});
    if (!record || field(*record, 6) != "J") return std::nullopt;
    if (token_record && field(*token_record, 4) != password_mark(store, company, user)) return std::nullopt;
    Binding b;
    b.company = std::string(company);
    b.user = std::string(user);
    b.bergrp = field(*record, 5);
    b.expert = is_digits(b.bergrp) && b.bergrp.size() < 10 && std::stoi(b.bergrp) >= expert_level(store, company);
    return b;
}

void touch(SessionLogin& s, store::Connection& store) {
    const Clock::time_point now = s.services->clock->now();
    const store::Subscripts node{s.binding->token_key};
    const auto record = store.get(token_global, node);
    if (!record) return;  // swept: the session keeps its binding, the token is gone
    store.set(token_global, node, mumps::detail::set_piece(*record, "`", 3, 3, std::to_string(seconds(now))));
    s.last_touch = now;
}

}  // namespace

int expert_level(store::Connection& store, std::string_view company) {
    const auto record = store.get(para_global, {std::string(company)});
    if (!record) return 9;
    const std::string code = field(*record, 2);
    return code.size() == 1 && is_digits(code) ? code[0] - '0' : 9;
}

void attach(mumps::Session& session, const LoginServices& services, bool program_session,
            std::string_view peer) {
    auto s = std::make_shared<SessionLogin>();
    s->services = &services;
    s->program = program_session;
    s->address = std::string(peer.substr(0, peer.rfind(':')));
    session.server_data() = std::move(s);
}

std::optional<JobLogin> login_for_job(mumps::Session& starter) {
    const SessionLogin* s = state(starter);
    if (!s) return std::nullopt;
    return JobLogin{s->services, s->program, s->binding};
}

void attach_job(mumps::Session& job, const JobLogin& login) {
    auto s = std::make_shared<SessionLogin>();
    s->services = login.services;
    s->program = login.program;
    s->binding = login.binding;
    job.server_data() = std::move(s);
}

const Binding* binding(mumps::Session& session) {
    SessionLogin* s = state(session);
    return s && s->binding ? &*s->binding : nullptr;
}

bool is_expert(mumps::Session& session) {
    const Binding* b = binding(session);
    return b && b->expert;
}

bool is_program_session(mumps::Session& session) {
    SessionLogin* s = state(session);
    return s && s->program;
}

const LoginServices& services(mumps::Session& session) { return *need_state(session).services; }

SlotValues slot(mumps::Session& session, std::string_view name) {
    SessionLogin& s = need_state(session);
    if (!s.binding) {
        auto it = s.session_slots.find(name);
        return it == s.session_slots.end() ? SlotValues{} : it->second;
    }
    return s.services->login_slots->get(s.binding->token_key, name, s.services->clock->now());
}

void set_slot(mumps::Session& session, std::string_view name, const SlotValues& values) {
    SessionLogin& s = need_state(session);
    if (!s.binding) {
        if (values.empty())
            s.session_slots.erase(std::string(name));
        else
            s.session_slots[std::string(name)] = values;
        return;
    }
    s.services->login_slots->set(s.binding->token_key, name, values, s.services->clock->now());
}

std::string bind_new(mumps::Session& session, std::string_view company, std::string_view user) {
    SessionLogin& s = need_state(session);
    store::Connection& store = session.store();
    std::optional<Binding> b = make_binding(store, company, user);
    if (!b) throw std::logic_error("bind_new without an active user");
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    unsigned char random[token_bytes];
    randombytes_buf(random, sizeof random);
    const std::string token = to_hex(random, sizeof random);
    const Clock::time_point now = s.services->clock->now();
    sweep_expired_tokens(*s.services, store, now);
    b->token_key = token_key(token);
    store.set(token_global, {b->token_key},
              b->company + "`" + b->user + "`" + std::to_string(seconds(now)) + "`" +
                  password_mark(store, b->company, b->user));
    // From the login on, the lines that read FIRMA work in the login's company, whatever the
    // session set before (S1 cannot change it afterwards).
    session.locals().set("FIRMA", b->company);
    s.binding = std::move(b);
    s.last_touch = now;
    return token;
}

void bind_with_token(mumps::Session& session, std::string_view token) {
    SessionLogin* s = state(session);
    if (!s || !is_token(token)) return;
    try {
        store::Connection& store = session.store();
        const std::string key = token_key(token);
        const auto record = store.get(token_global, {key});
        if (!record) return;
        if (expired(*record, s->services->clock->now())) {
            remove_token(*s->services, store, key);
            return;
        }
        const std::string company = field(*record, 1), user = field(*record, 2);
        const mumps::Locals& locals = session.locals();
        if (canonical_company(locals.get("FIRMA").value_or("")) != company ||
            normalise_user(locals.get("PERSONAL").value_or("")) != user)
            return;
        std::optional<Binding> b = make_binding(store, company, user, &*record);
        if (!b) {
            remove_token(*s->services, store, key);
            return;
        }
        b->token_key = key;
        s->binding = std::move(b);
        touch(*s, store);
    } catch (const std::exception&) {
        // ^%XTT must not fail: a token that cannot be checked binds nothing.
    }
}

void end_tokens_of(store::Connection& store, const LoginServices& services, std::string_view company,
                   std::string_view user) {
    store::Subscripts subs{""};
    for (;;) {
        subs[0] = store.order(token_global, subs, 1);
        if (subs[0].empty()) return;
        const std::string record = store.get(token_global, subs).value_or("");
        if (field(record, 1) == company && field(record, 2) == user) remove_token(services, store, subs[0]);
    }
}

void renew_token(mumps::Session& session) {
    SessionLogin* s = state(session);
    if (!s || !s->binding) return;
    if (s->services->clock->now() - s->last_touch < touch_interval) return;
    touch(*s, session.store());
}

void refresh_binding(mumps::Session& session) {
    SessionLogin* s = state(session);
    if (!s || !s->binding) return;
    const Clock::time_point now = s->services->clock->now();
    store::Connection& store = session.store();
    // Taken before the reads: a commit while they run changes the next mark.
    const auto mark = store.change_mark();
    if (const auto& c = s->checked; c && c->mark == mark && c->token_key == s->binding->token_key && !expired(c->token, now))
        return;
    s->checked.reset();
    const auto token = store.get(token_global, {s->binding->token_key});
    std::optional<Binding> fresh;
    if (token && !expired(*token, now)) fresh = make_binding(store, s->binding->company, s->binding->user, &*token);
    if (!fresh) {
        // The token ends with the binding: a user made active again logs in again.
        remove_token(*s->services, store, s->binding->token_key);
        s->binding.reset();  // the session is as before its login
        return;
    }
    fresh->token_key = s->binding->token_key;
    s->binding = std::move(fresh);
    s->checked = SessionLogin::Checked{mark, s->binding->token_key, *token};
}

void begin_attempt(mumps::Session& session) {
    SessionLogin* s = state(session);
    if (!s || !s->program) return;
    const LoginServices& services = *s->services;
    if (services.lookup_delay.count() <= 0) return;
    Throttle& throttle = *services.throttle;
    auto refuse = [] {
        throw mumps::MError(mumps::ErrorCode::Protect,
                            "too many failed logins from this address: try again later");
    };
    const auto turn = throttle.address_turn(s->address, services.clock->now(), services.lookup_delay, services.log);
    if (!turn) refuse();
    services.clock->sleep_until(*turn);
    // Only addresses that failed lately wait for the turn of all: a correct password from an
    // address that made no guesses is not held up by the guesses of others.
    s->took_overall = throttle.failed_recently(s->address, services.clock->now());
    if (s->took_overall) {
        const auto overall = throttle.overall_turn(services.clock->now(), services.lookup_delay, services.log);
        if (!overall) refuse();
        services.clock->sleep_until(*overall);
    }
    s->attempt_pending = true;
}

void end_attempt(mumps::Session& session, bool failed_call) {
    SessionLogin* s = state(session);
    if (!s || !s->attempt_pending) return;
    s->attempt_pending = false;
    if (!failed_call && !s->delay_pending)
        s->services->throttle->succeeded(s->address, s->services->lookup_delay, s->took_overall);
    else
        s->services->throttle->failed(s->address, s->services->clock->now());
}

void delay_answer(mumps::Session& session) {
    if (SessionLogin* s = state(session)) s->delay_pending = true;
}

void take_delay(mumps::Session& session) {
    SessionLogin* s = state(session);
    if (!s || !s->delay_pending) return;
    s->delay_pending = false;
    if (s->services->lookup_delay.count() > 0) s->services->clock->sleep_for(s->services->lookup_delay);
}

}  // namespace orbisk::login
