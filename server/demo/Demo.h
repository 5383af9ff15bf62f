#pragma once
// The demo data set: deterministic, so that every run and every test sees the same data.
// Texts are in the server's 7-bit form (Ü is "]", ü is "}", ß is "~"), fields at the grave accent.

#include "server/store/Store.h"

#include <string>

namespace orbisk::demo {

struct Options {
    // Scale of the bulk data (articles, customers ...); the fixed records do not depend on it.
    int size = 10000;
    // The data folder's server.key: the key of the password index.
    std::string server_key;
    // Hash the demo users' passwords with libsodium's minimum limits (test fixtures).
    bool minimum_hash_limits = false;
};

// Writes the data set in one transaction.
void write_demo_data(store::Connection& connection, const Options& options);

}  // namespace orbisk::demo
