#include "platform/Protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace orbisk::platform {

namespace {

constexpr std::size_t key_size = crypto_secretbox_KEYBYTES;
// A version marker in front of the base64; unprotect refuses any text that does not start with it.
constexpr char format_prefix[] = "1:";
// URL-safe base64 without padding gives only letters, digits, '-' and '_', so the value sits in an
// INI file unquoted.
constexpr int base64_variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// Wiped when it goes out of scope.
struct Key {
    std::array<unsigned char, key_size> bytes{};
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

void init_sodium()
{
    // If sodium_init throws, std::call_once leaves the flag unset, so the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium could not be initialised");
    });
}

// Runs ::read or ::write until all n bytes are through.
template <class Io, class Byte>
bool transfer_all(Io io, int fd, Byte* p, std::size_t n)
{
    // Short transfers continue from where they stopped and EINTR is retried; a return of 0 (end of
    // file on read) or any other error gives false, so a file shorter than n fails.
    while (n > 0) {
        ssize_t done = io(fd, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

// Reads the key file. Only a regular file of the right size, owned by this user and readable by
// nobody else, counts as a key.
bool read_key_file(const QByteArray& path, Key& key, bool& missing)
{
    // With O_NOFOLLOW, a symbolic link at the key path makes open fail with ELOOP, not ENOENT, so
    // it is not counted as missing and no key is created in its place.
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    missing = fd < 0 && errno == ENOENT;
    if (fd < 0)
        return false;
    struct stat st {};
    // The checks run on the open descriptor, so they apply to the very file that is read: no group
    // or other permission bits, and exactly key_size bytes.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0
        && st.st_size == static_cast<off_t>(key_size) && transfer_all(::read, fd, key.bytes.data(), key_size);
    ::close(fd);
    return ok;
}

// Writes a new random key beside the final name and links it into place, so that the key file
// appears whole or not at all, and a key another process made first wins.
bool create_key_file(const QString& file)
{
    const QFileInfo info(file);
    QDir dir = info.dir();
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
        return false;
    // The temporary name sits in the same folder as the final one, because link cannot cross file
    // systems; mkostemp fills in the XXXXXX.
    QByteArray tmp = QFile::encodeName(file + QStringLiteral(".new-XXXXXX"));
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    Key fresh;
    randombytes_buf(fresh.bytes.data(), key_size);
    // The mode is narrowed to 0600 before the key is written, and fsync puts the bytes on disk
    // before link makes the file visible.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && transfer_all(::write, fd, static_cast<const unsigned char*>(fresh.bytes.data()), key_size) && ::fsync(fd) == 0;
    // close runs even when an earlier step failed, and its own failure also counts.
    ok = ::close(fd) == 0 && ok;
    // link never replaces an existing name; EEXIST means another process linked its key first,
    // which is treated as success, so load_key then reads that process's key.
    if (ok && ::link(tmp.constData(), QFile::encodeName(file).constData()) != 0 && errno != EEXIST)
        ok = false;
    ::unlink(tmp.constData());
    return ok;
}

bool load_key(const QString& file, bool create, Key& key)
{
    const QByteArray path = QFile::encodeName(file);
    bool missing = false;
    if (read_key_file(path, key, missing))
        return true;
    // A new key is made only when the file is absent and creation is allowed; a present but
    // rejected file, for example one with group read permission, never gets overwritten.
    if (!missing || !create || !create_key_file(file))
        return false;
    // The new file is read back through the same checks, so a key made by another process must
    // pass them too.
    return read_key_file(path, key, missing);
}

// The box key: the file key bound to the machine.
void derive_box_key(const Key& file_key, const QByteArray& machine_id, Key& box_key)
{
    // A keyed BLAKE2b hash of a fixed label plus the machine id, keyed by the file key. A
    // different key file or machine id gives a different box key, and unprotect then fails
    // authentication.
    const QByteArray message = QByteArrayLiteral("orbisk data protection 1\n") + machine_id;
    crypto_generichash(box_key.bytes.data(), key_size, reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()), file_key.bytes.data(), key_size);
}

bool box_key(const QString& key_file, const QByteArray& machine_id, bool create, Key& out)
{
    init_sodium();
    Key file_key;
    if (!load_key(key_file, create, file_key))
        return false;
    derive_box_key(file_key, machine_id, out);
    return true;
}

}  // namespace

Protector::Protector(QString key_file, QByteArray machine_id)
    : key_file_(std::move(key_file)), machine_id_(std::move(machine_id))
{
}

// The sealed bytes are the nonce followed by the MAC and the ciphertext. For "hello": 24 + 16 + 5
// = 45 bytes, which gives 60 base64 characters, so the result is "1:" plus those 60.
std::optional<QString> Protector::protect(const QString& plain) const
{
    Key key;
    if (!box_key(key_file_, machine_id_, true, key))
        return std::nullopt;
    QByteArray message = plain.toUtf8();
    QByteArray sealed(static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(),
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // A fresh random nonce on each call, so protecting the same text twice gives different
    // results.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce, key.bytes.data());
    // Wipes the UTF-8 copy of the plain text; the caller's QString is left untouched.
    sodium_memzero(message.data(), static_cast<std::size_t>(message.size()));

    QByteArray text(static_cast<qsizetype>(sodium_base64_encoded_len(static_cast<std::size_t>(sealed.size()), base64_variant)),
                    Qt::Uninitialized);
    sodium_bin2base64(text.data(), static_cast<std::size_t>(text.size()), reinterpret_cast<const unsigned char*>(sealed.constData()),
                      static_cast<std::size_t>(sealed.size()), base64_variant);
    // sodium_base64_encoded_len counts a terminating NUL (61 for the 45 bytes), and fromLatin1 on
    // constData stops at it.
    return QString::fromLatin1(format_prefix) + QString::fromLatin1(text.constData());
}

std::optional<QString> Protector::unprotect(const QString& stored) const
{
    // The format is checked before the key file is touched. unprotect passes create=false below,
    // so it never creates a key file.
    if (!stored.startsWith(QLatin1String(format_prefix)))
        return std::nullopt;
    const QByteArray text = stored.mid(static_cast<qsizetype>(std::strlen(format_prefix))).toLatin1();
    // Decoded data is never longer than its base64 text, so text.size() is enough room.
    QByteArray sealed(text.size(), Qt::Uninitialized);
    std::size_t sealed_len = 0;
    init_sodium();
    // With no characters to ignore and no end pointer, any character outside the alphabet, or any
    // input left unparsed, makes decoding fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(sealed.data()), static_cast<std::size_t>(sealed.size()),
                          text.constData(), static_cast<std::size_t>(text.size()), nullptr, &sealed_len, nullptr,
                          base64_variant)
            != 0
        || sealed_len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    Key key;
    if (!box_key(key_file_, machine_id_, false, key))
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const std::size_t box_len = sealed_len - crypto_secretbox_NONCEBYTES;
    QByteArray message(static_cast<qsizetype>(box_len - crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // The MAC is verified before any plain text is written. Failure means a different key file or
    // machine, or changed text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   box_len, nonce, key.bytes.data())
        != 0)
        return std::nullopt;
    QString plain = QString::fromUtf8(message);
    // The decrypted bytes are wiped once they have been copied into the QString.
    sodium_memzero(message.data(), static_cast<std::size_t>(message.size()));
    return plain;
}

QString Protector::default_key_file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orbisk/protection.key");
}

QByteArray Protector::this_machine_id()
{
    // Reads at most 256 bytes and trims the trailing newline. The "machine-id:" and "host:"
    // prefixes keep an id and a host name with the same text from binding to the same key.
    QFile f(QStringLiteral("/etc/machine-id"));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray id = f.read(256).trimmed();
        if (!id.isEmpty())
            return QByteArrayLiteral("machine-id:") + id;
    }
    return QByteArrayLiteral("host:") + QSysInfo::machineHostName().toUtf8();
}

std::optional<QString> protect(const QString& plain)
{
    // A fresh Protector on each call, so the key file is read again every time.
    return Protector(Protector::default_key_file(), Protector::this_machine_id()).protect(plain);
}

std::optional<QString> unprotect(const QString& stored)
{
    return Protector(Protector::default_key_file(), Protector::this_machine_id()).unprotect(stored);
}

}  // namespace orbisk::platform
