// Password hashes, the password index and the login check.
#include "Personnel.h"

#include "server/mumps/Evaluator.h"

#include <sodium.h>

#include <stdexcept>

namespace orbisk::login {
namespace {

// Gives the node ^PERS(company,"E",code). Callers append "H" or "K" to reach the hash and
// index-key subnodes.
store::Subscripts record_node(std::string_view company, std::string_view code) {
    return {std::string(company), "E", std::string(code)};
}

// Field n of a record split at the grave accent; for example, field 6 of a login record is AKTIV.
std::string field(const std::string& record, int n) { return mumps::detail::piece(record, "`", n, n); }

// Called before every libsodium use. sodium_init may be called repeatedly and returns a negative
// value only when it fails.
void need_sodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace

HashLimits interactive_limits() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashLimits minimum_limits() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

// A zero in the services means unset and falls back to the interactive limit, for each field
// separately.
HashLimits limits_of(const LoginServices& services) {
    const HashLimits interactive = interactive_limits();
    return {services.pwhash_opslimit ? services.pwhash_opslimit : interactive.opslimit,
            services.pwhash_memlimit ? services.pwhash_memlimit : interactive.memlimit};
}

std::string hash_password(std::string_view password, HashLimits limits) {
    need_sodium();
    // crypto_pwhash_str writes a NUL-terminated string within STRBYTES, and the return copies it
    // up to that terminator.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), limits.opslimit, limits.memlimit) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool verify_password(std::string_view hash, std::string_view password) {
    need_sodium();
    // A hash of STRBYTES or more could not have come from crypto_pwhash_str and is refused before
    // the copy. An empty hash, meaning no password is set, never verifies.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    // The copy supplies the NUL terminator that crypto_pwhash_str_verify needs and a string_view
    // may lack.
    const std::string terminated(hash);
    return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

std::string index_key(std::string_view server_key_hex, std::string_view password) {
    need_sodium();
    unsigned char key[crypto_generichash_KEYBYTES];
    std::size_t key_size = 0;
    // Decodes at most KEYBYTES bytes. Non-hex or over-long input fails, and fewer than
    // KEYBYTES_MIN decoded bytes is refused as well.
    if (sodium_hex2bin(key, sizeof key, server_key_hex.data(), server_key_hex.size(), nullptr, &key_size,
                       nullptr) != 0 ||
        key_size < crypto_generichash_KEYBYTES_MIN)
        throw std::runtime_error("the server key is missing or not hex");
    unsigned char out[crypto_generichash_BYTES];
    // Unlike the salted hash, this keyed hash is the same for the same key and password, which is
    // what lets the index find a user by password.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(password.data()),
                       password.size(), key, key_size);
    // The decoded key is wiped from the stack once it has been used.
    sodium_memzero(key, sizeof key);
    return to_hex(out, sizeof out);
}

void set_password(store::Connection& store, const LoginServices& services, std::string_view company,
                  std::string_view code, std::string_view password) {
    if (password.empty()) throw std::invalid_argument("an empty password is not allowed");
    const std::string key = index_key(services.server_key, password);
    const store::Subscripts index{std::string(company), "PW", key};
    // Passwords are unique within a company. If the index already maps this key to another code,
    // nothing is written; the same user setting the same password again passes.
    if (const auto owner = store.get(personnel_global, index); owner && *owner != code)
        throw PasswordInUse("another user of company " + std::string(company) + " has this password");
    // The user's old index entry is removed before the new one is written, so the old password no
    // longer finds this user.
    drop_password(store, company, code);
    store::Subscripts node = record_node(company, code);
    node.push_back("H");
    store.set(personnel_global, node, hash_password(password, limits_of(services)));
    node.back() = "K";
    store.set(personnel_global, node, key);
    store.set(personnel_global, index, code);
}

void drop_password(store::Connection& store, std::string_view company, std::string_view code) {
    store::Subscripts node = record_node(company, code);
    node.push_back("K");
    const auto key = store.get(personnel_global, node);
    // Without a key subnode there is no indexed password, so there is nothing to remove.
    if (!key || key->empty()) return;
    const store::Subscripts index{std::string(company), "PW", *key};
    // The index entry is killed only while it still points at this code, so an entry now owned by
    // another user is left alone.
    if (store.get(personnel_global, index) == std::string(code)) store.kill(personnel_global, index);
    store.kill(personnel_global, node);
}

std::string user_via_password(store::Connection& store, std::string_view server_key_hex,
                              std::string_view company, std::string_view password) {
    // An empty password or company finds no one, without computing a key.
    if (password.empty() || company.empty()) return "";
    const store::Subscripts index{std::string(company), "PW", index_key(server_key_hex, password)};
    return store.get(personnel_global, index).value_or("");
}

std::string active_password_hash(store::Connection& store, std::string_view company, std::string_view code) {
    if (company.empty() || code.empty()) return "";
    store::Subscripts node = record_node(company, code);
    const auto record = store.get(personnel_global, node);
    // Only records whose sixth field, AKTIV, is "J" count as active; any other record gives "" as
    // if no password were set.
    if (!record || field(*record, 6) != "J") return "";
    node.push_back("H");
    return store.get(personnel_global, node).value_or("");
}

std::string normalise_user(std::string_view code) {
    std::string out;
    for (unsigned char c : code) {
        // ASCII a-z becomes upper case by subtracting 32.
        if (c >= 'a' && c <= 'z') c -= 32;
        // Latin-1 small letters; not ß (223), the division sign (247) or ÿ (255).
        if (c >= 224 && c <= 254 && c != 247) c -= 32;
        // The switch sees letters that are already upper case: 'ä' (228) became 196 above and is
        // stored as '['.
        switch (c) {
            case 196: c = '['; break;   // Ä
            case 214: c = '\\'; break;  // Ö
            case 220: c = ']'; break;   // Ü
            case 223: c = '~'; break;   // ß
            case 167: c = 245; break;   // §
            default: break;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string to_hex(const unsigned char* bytes, std::size_t size) {
    // One extra byte holds the NUL that sodium_bin2hex writes, and it is popped afterwards; 32
    // bytes give 64 hex characters.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

std::string canonical_company(std::string_view company) {
    if (company.empty()) return "";
    for (char c : company)
        if (c < '0' || c > '9') return "";
    const std::size_t first = company.find_first_not_of('0');
    // All zeros collapse to "0": "000" gives "0" and "007" gives "7".
    return first == std::string_view::npos ? "0" : std::string(company.substr(first));
}

}  // namespace orbisk::login
