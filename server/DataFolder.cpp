#include "DataFolder.h"

#include "server/demo/Demo.h"
#include "server/store/Store.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbisk::server {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
    throw DataFolderError(what + ": " + std::strerror(errno));
}

// O_EXCL with mode 0600 from the start: the key is never readable by others, not even between
// creation and a later chmod, and an existing key is never replaced.
void write_new_key(const fs::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot create " + file.string());
    std::string content = random_key_hex() + "\n";
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            errno = err;
            fail("cannot write " + file.string());
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) fail("cannot write " + file.string());
}

}  // namespace

std::string random_key_hex() {
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("getrandom");
        got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

bool keys_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void init_data_folder(const fs::path& dir, const InitOptions& options) {
    DataFolder folder{dir};
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot create " + dir.string());
    if (!fs::is_directory(dir)) throw DataFolderError(dir.string() + " is not a folder");
    for (const fs::path& f : {folder.admin_key_file(), folder.server_key_file(),
                              folder.namespace_file()}) {
        if (fs::exists(fs::symlink_status(f)))
            throw DataFolderError(dir.string() + " is already a data folder (" +
                                  f.filename().string() + " exists); nothing was changed");
    }
    write_new_key(folder.admin_key_file());
    write_new_key(folder.server_key_file());
    try {
        auto connection = store::Connection::open(folder.namespace_file());
        if (options.demo)
            demo::write_demo_data(*connection, demo::Options{options.size, read_key_file(folder.server_key_file()),
                                                             options.minimum_hash_limits});
    } catch (const store::StoreError& e) {
        throw DataFolderError("cannot create the namespace in " + dir.string() + ": " + e.what());
    }
}

std::string read_key_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("cannot read " + file.string());
    std::string key;
    std::getline(in, key);
    while (!key.empty() && (key.back() == '\r' || key.back() == ' ' || key.back() == '\t'))
        key.pop_back();
    if (key.empty()) throw DataFolderError(file.string() + " holds no key");
    return key;
}

std::string load_admin_key(const DataFolder& folder) {
    if (!fs::exists(folder.namespace_file()))
        throw DataFolderError(folder.dir.string() + " is not a data folder (no " +
                              folder.namespace_file().filename().string() +
                              "); create one with orbisk-server --init " + folder.dir.string());
    struct stat st {};
    if (::stat(folder.admin_key_file().c_str(), &st) != 0)
        fail("cannot read " + folder.admin_key_file().string());
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw DataFolderError(folder.admin_key_file().string() +
                              " may be read by others than its owner; make it mode 0600");
    return read_key_file(folder.admin_key_file());
}

}  // namespace orbisk::server
