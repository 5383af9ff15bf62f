#pragma once
// Where the server keeps personnel, passwords and login tokens (7-bit texts, fields at the grave
// accent):
//
//   ^PERS(F,"E",<code>)        login record: PNAME ` PNR ` ABTNR ` DW ` BERGRP ` AKTIV
//   ^PERS(F,"E",<code>,"H")    the password's Argon2id hash (crypto_pwhash_str)
//   ^PERS(F,"E",<code>,"K")    its key in the password index
//   ^PERS(F,"PW",<key>)        = code: the password index, a keyed hash of the password
//   ^PERS(F,"B",<pnr>)         master record: fax ` e-mail
//   ^%TOK(<token hash>)        company ` user ` last use (seconds since 1970) ` a hash of the
//                              password hash at the login (a changed password ends the token)
//
// No password is ever stored in clear; the index finds a user by password without one.

#include "Binding.h"

#include "server/store/Store.h"

#include <string>
#include <string_view>

namespace orbisk::login {

inline constexpr std::string_view personnel_global = "PERS";
inline constexpr std::string_view token_global = "%TOK";
// MALVORIN.Para: ^MALVPARA(F) = Firma ` BerCodeExpert ` BerCodeLS ` BerCodeB ` bewart ` KopfText `
// KopfTexthg ` KopfTextlief
inline constexpr std::string_view para_global = "MALVPARA";

// The permission group from which a user of the company is an expert: BerCodeExpert, and 9 when
// the company has no parameters or the code is not one digit (an empty code must not make
// everyone an expert).
int expert_level(store::Connection& store, std::string_view company);

struct HashLimits {
    unsigned long long opslimit;
    std::size_t memlimit;
};
HashLimits interactive_limits();
HashLimits minimum_limits();
HashLimits limits_of(const LoginServices& services);

// crypto_pwhash_str of the password.
std::string hash_password(std::string_view password, HashLimits limits);
bool verify_password(std::string_view hash, std::string_view password);
// The password's key in the company's index: BLAKE2b keyed with the server key, as hex.
std::string index_key(std::string_view server_key_hex, std::string_view password);

class PasswordInUse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sets the password of ^PERS(company,"E",code): hash, index entry, the old entry removed.
// Raises PasswordInUse when another user of the company has it; an empty password is refused
// (std::invalid_argument).
void set_password(store::Connection& store, const LoginServices& services, std::string_view company,
                  std::string_view code, std::string_view password);
// Removes the user's entry from the password index (before the record is deleted).
void drop_password(store::Connection& store, std::string_view company, std::string_view code);
// The code of the company's user with that password, "" when none.
std::string user_via_password(store::Connection& store, std::string_view server_key_hex,
                              std::string_view company, std::string_view password);
// The stored password hash of an active user ("" when the record is missing or not active).
std::string active_password_hash(store::Connection& store, std::string_view company, std::string_view code);

// A user code as the server keys it: German letters in their 7-bit form, a-z upper case.
std::string normalise_user(std::string_view code);
// Lower-case hex digits of the bytes.
std::string to_hex(const unsigned char* bytes, std::size_t size);

// Digits without leading zeros ("01" is "1"); "" when not all digits.
std::string canonical_company(std::string_view company);

}  // namespace orbisk::login
