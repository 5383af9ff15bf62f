#include "DataFolder.h"

#include "server/demo/Demo.h"
#include "server/store/Store.h"

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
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

// The namespace file exists, empty and mode 0600, before SQLite opens it: SQLite gives its -wal
// and -shm files the mode of the database, so none of them is ever readable by others.
void create_private_file(const fs::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot create " + file.string());
    ::close(fd);
}

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// "permission denied", "no such file or directory": the end of a sentence, not a status dump.
std::string reason(int err) {
    std::string text = std::strerror(err);
    if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// The folder itself: there, a folder, readable and writable for this process.
void check_folder(const DataFolder& folder) {
    const std::string dir = folder.dir.string();
    struct stat st {};
    if (::stat(folder.dir.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT)
            throw DataFolderError(dir + " does not exist; create a data folder with orbisk-server --init " + dir);
        throw DataFolderError("cannot reach the data folder " + dir + " (" + reason(err) +
                              "); run the server as the user who owns it");
    }
    if (!S_ISDIR(st.st_mode)) throw DataFolderError(dir + " is not a folder");
    const std::string owner = " (owner uid " + std::to_string(st.st_uid) + ", mode " + mode_text(st.st_mode) +
                              "; this server runs as uid " + std::to_string(::geteuid()) + ")";
    const std::string mend = st.st_uid == ::geteuid() ? "; give it back to its owner with: chmod 700 " + dir
                                                      : "; run the server as the folder's owner";
    if (::access(folder.dir.c_str(), R_OK | X_OK) != 0)
        throw DataFolderError("cannot read the data folder " + dir + owner + mend);
    if (::access(folder.dir.c_str(), W_OK) != 0) {
        if (errno == EROFS)
            throw DataFolderError("cannot write to the data folder " + dir + ": its file system is read-only");
        throw DataFolderError("cannot write to the data folder " + dir + owner + mend);
    }
}

// Whether path lies inside dir once every link is followed, a link to what does not exist yet
// too (another user could make it later).
bool inside(const fs::path& path, const fs::path& dir) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(dir, ec);
    if (ec) return false;
    fs::path target = path;
    for (int hops = 0;; ++hops) {
        target = fs::weakly_canonical(target, ec);
        if (ec || hops == 40) return false;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) break;
        const fs::path next = fs::read_symlink(target, ec);  // a link weakly_canonical could not follow
        if (ec) return false;
        target = target.parent_path() / next;
    }
    auto t = target.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++t)
        if (t == target.end() || *t != *b) return false;
    return true;
}

// What the server writes or follows in the folder: the folder itself, the spooled printouts
// (spool/ and a folder per printer), the faxes and the printer map. Another local user who may
// write one of them, or who planted a link out of the folder, would choose where printouts go.
void check_shared_paths(const DataFolder& folder) {
    const std::string dir = folder.dir.string();
    auto check = [&](const fs::path& path, bool is_folder) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return;  // made by the server when first needed
        const std::string name = path.string();
        if (S_ISLNK(st.st_mode) && !inside(path, folder.dir))
            throw DataFolderError(name + " is a link out of the data folder; remove it with: rm " + name);
        if (::stat(path.c_str(), &st) != 0) return;
        if (st.st_uid != ::geteuid() && st.st_uid != 0)
            throw DataFolderError(name + " belongs to another user (uid " + std::to_string(st.st_uid) +
                                  "; this server runs as uid " + std::to_string(::geteuid()) +
                                  "); give it to the server's user with: chown " + std::to_string(::geteuid()) +
                                  " " + name);
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            throw DataFolderError(name + " may be written by others than its owner (mode " + mode_text(st.st_mode) +
                                  "); make it private with: chmod " + (is_folder ? "700 " : "600 ") + name);
    };
    check(folder.dir, true);
    check(folder.dir / "spool", true);
    check(folder.dir / "fax", true);
    check(folder.dir / "printers.conf", false);
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(folder.dir / "spool")))
        for (const fs::directory_entry& e : fs::directory_iterator(folder.dir / "spool", ec))
            check(e.path(), true);
}

// The database and the files SQLite keeps beside it: writable, and readable by the owner alone.
void check_database(const DataFolder& folder) {
    const fs::path db = folder.namespace_file();
    struct stat st {};
    if (::stat(db.c_str(), &st) != 0)
        throw DataFolderError(folder.dir.string() + " is not a data folder (no " + db.filename().string() +
                              "); create one with orbisk-server --init " + folder.dir.string());
    for (const std::string suffix : {"", "-wal", "-shm"}) {
        const fs::path file = db.string() + suffix;
        if (::stat(file.c_str(), &st) != 0) continue;  // -wal and -shm exist only while in use
        if (st.st_mode & (S_IRWXG | S_IRWXO))
            throw DataFolderError(file.string() + " may be read by others than its owner (mode " +
                                  mode_text(st.st_mode) + "); make the database private with: chmod 600 " +
                                  db.string() + "*");
        if (::access(file.c_str(), R_OK | W_OK) != 0)
            throw DataFolderError("cannot write " + file.string() + " (" + reason(errno) +
                                  "); run the server as the user who owns the data folder");
    }
}

}  // namespace

DataFolderLock::DataFolderLock(const DataFolder& folder) {
    fd_ = ::open(folder.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) fail("cannot open the data folder " + folder.dir.string());
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        if (err == EWOULDBLOCK)
            throw DataFolderError("another orbisk-server is already serving " + folder.dir.string() +
                                  "; only one server may use a data folder");
        errno = err;
        fail("cannot lock the data folder " + folder.dir.string());
    }
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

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
    check_folder(folder);
    for (const fs::path& f : {folder.admin_key_file(), folder.server_key_file(),
                              folder.namespace_file()}) {
        if (fs::exists(fs::symlink_status(f)))
            throw DataFolderError(dir.string() + " is already a data folder (" +
                                  f.filename().string() + " exists); nothing was changed");
    }
    write_new_key(folder.admin_key_file());
    write_new_key(folder.server_key_file());
    create_private_file(folder.namespace_file());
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
    check_folder(folder);
    check_database(folder);
    check_shared_paths(folder);
    struct stat st {};
    if (::stat(folder.admin_key_file().c_str(), &st) != 0)
        fail("cannot read " + folder.admin_key_file().string());
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw DataFolderError(folder.admin_key_file().string() +
                              " may be read by others than its owner; make it mode 0600");
    return read_key_file(folder.admin_key_file());
}

}  // namespace orbisk::server
