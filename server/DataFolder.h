#pragma once
// The server's data folder: one SQLite file per namespace and two keys.
//
//   DIR/ORBISK.db    the namespace "ORBISK"
//   DIR/admin.key    the administrator key (64 hex digits), mode 0600
//   DIR/server.key   the server's own secret for keyed hashes, mode 0600
//
// Every file in it is private to its owner from the moment it is created.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orbisk::server {

inline constexpr std::string_view namespace_name = "ORBISK";

class DataFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DataFolder {
    std::filesystem::path dir;

    std::filesystem::path namespace_file() const { return dir / (std::string(namespace_name) + ".db"); }
    std::filesystem::path admin_key_file() const { return dir / "admin.key"; }
    std::filesystem::path server_key_file() const { return dir / "server.key"; }
};

struct InitOptions {
    bool demo = false;
    int size = 10000;  // scale of the demo data
    // The demo users' passwords hashed with libsodium's minimum limits, for test fixtures.
    bool minimum_hash_limits = false;
};

// Creates the folder (mode 0700 when new), both keys and the namespace, with the demo data when
// asked. Refuses a folder that already holds a key or a namespace: keys are never overwritten.
void init_data_folder(const std::filesystem::path& dir, const InitOptions& options);

// Checks that dir is a data folder this process may serve and returns its administrator key.
// Refuses, each with one sentence that says how to mend it: a folder that is missing, unreadable or
// not writable for this user, a folder without a namespace, a key file or a database (with its
// -wal and -shm) that others than its owner may read.
std::string load_admin_key(const DataFolder& folder);

// Held while a server serves the folder: a second server on the same folder is refused.
class DataFolderLock {
public:
    DataFolderLock() = default;
    // Throws DataFolderError when another server holds the folder.
    explicit DataFolderLock(const DataFolder& folder);
    ~DataFolderLock();
    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;

private:
    int fd_ = -1;
};

// A key file's content without the line end; throws DataFolderError when unreadable or empty.
std::string read_key_file(const std::filesystem::path& file);

// 32 random bytes from the kernel, as 64 lower-case hex digits.
std::string random_key_hex();

// Compares in time that depends only on the lengths.
bool keys_equal(std::string_view a, std::string_view b);

}  // namespace orbisk::server
