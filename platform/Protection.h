#pragma once
// Per-user data protection: a text protected here can be restored only by the same user on the
// same machine. A secret box (XSalsa20-Poly1305) whose key is derived from a random per-user key
// file (mode 0600, in the user's config folder) and the machine id (/etc/machine-id, or the host
// name where that file is missing). The protected form is printable text for the settings store.

#include <QByteArray>
#include <QString>

#include <optional>

namespace orbisk::platform {

class Protector {
public:
    // key_file is created on first use; machine_id binds the protected values to this machine.
    Protector(QString key_file, QByteArray machine_id);

    // The protected form, or no value when the key file cannot be read or created.
    std::optional<QString> protect(const QString& plain) const;
    // The restored text; no value when the text was not protected with this key on this machine,
    // or was changed since.
    std::optional<QString> unprotect(const QString& stored) const;

    const QString& key_file() const { return key_file_; }

    // The user's key file and this machine's id.
    static QString default_key_file();
    static QByteArray this_machine_id();

private:
    QString key_file_;
    QByteArray machine_id_;
};

// With the user's key file and this machine's id.
std::optional<QString> protect(const QString& plain);
std::optional<QString> unprotect(const QString& stored);

}  // namespace orbisk::platform
