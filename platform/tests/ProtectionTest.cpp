/*
 * Tests that unprotect restores what protect stored, but only with the same key file and machine
 * id; any change to the value, the key or the machine id gives no value. The key file must be
 * private to its owner. unprotect never creates a key, and a key readable by others is refused,
 * not rewritten.
 */
#include "platform/Protection.h"
#include "platform/Settings.h"
#include "platform/testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orbisk::platform {
namespace {

class ProtectionTest : public ::testing::Test {
protected:
    // Key files go under this test's own config folder, which is removed after each test.
    QString key_file(const char* name) const { return testing::config_dir() + QStringLiteral("/keys/") + QLatin1String(name); }
    Protector here{key_file("user.key"), QByteArrayLiteral("machine-id:aaaa")};
};

TEST_F(ProtectionTest, RoundTripOfTextThatFitsASettingsValue)
{
    for (const QString& plain : {QString(), QStringLiteral("geheim"), QStringLiteral("Pässwört ß \"|,;=")}) {
        SCOPED_TRACE(plain.toStdString());
        std::optional<QString> stored = here.protect(plain);
        ASSERT_TRUE(stored);
        // The stored form must not show the plain text, and the settings round trip checks that it
        // survives being saved as a value.
        EXPECT_FALSE(!plain.isEmpty() && stored->contains(plain));
        settings::save(QStringLiteral("Cache Login"), QStringLiteral("Login"), QStringLiteral("Passwort"), *stored);
        const QString back = settings::get(QStringLiteral("Cache Login"), QStringLiteral("Login"), QStringLiteral("Passwort"));
        EXPECT_EQ(here.unprotect(back), plain);
    }
    // Protecting the same input twice must give two different stored forms.
    EXPECT_NE(here.protect(QStringLiteral("x")), here.protect(QStringLiteral("x"))) << "a fresh nonce each time";
}

TEST_F(ProtectionTest, KeyFileIsPrivateToTheUser)
{
    ASSERT_TRUE(here.protect(QStringLiteral("x")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(here.key_file()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The key file holds 32 bytes, with rights 0600.
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(QFileInfo(here.key_file()).dir().entryList(QDir::Files), QStringList{QStringLiteral("user.key")})
        << "no temporary file is left behind";
}

TEST_F(ProtectionTest, ValueThatCannotBeRestoredGivesNoValue)
{
    const QString stored = *here.protect(QStringLiteral("geheim"));
    QString tampered = stored;
    // This changes the third character from the end to A or B, whichever it was not, so the value
    // always differs.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

    const Protector other_key(key_file("other.key"), QByteArrayLiteral("machine-id:aaaa"));
    // Protecting once creates the other key file, so the check below fails on a different key
    // rather than on a missing one.
    ASSERT_TRUE(other_key.protect(QStringLiteral("make the key")));
    // This uses the same key file as here, with a different machine id.
    const Protector other_machine(here.key_file(), QByteArrayLiteral("machine-id:bbbb"));

    EXPECT_EQ(here.unprotect(tampered), std::nullopt);
    EXPECT_EQ(here.unprotect(stored.left(stored.size() - 1)), std::nullopt);
    EXPECT_EQ(other_key.unprotect(stored), std::nullopt);
    EXPECT_EQ(other_machine.unprotect(stored), std::nullopt);
    for (const char* junk : {"", "geheim", "1:", "1:!!!!", "2:AAAA"})
        EXPECT_EQ(here.unprotect(QString::fromLatin1(junk)), std::nullopt) << junk;
}

TEST_F(ProtectionTest, MissingOrExposedKeyIsNeverUsedNorReplaced)
{
    const QString stored = *here.protect(QStringLiteral("geheim"));
    const Protector fresh(key_file("absent.key"), QByteArrayLiteral("machine-id:aaaa"));
    EXPECT_EQ(fresh.unprotect(stored), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(fresh.key_file())) << "unprotect creates no key";

    // Once the key is readable by others, both protect and unprotect refuse it.
    ASSERT_TRUE(QFile::setPermissions(here.key_file(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    EXPECT_EQ(here.unprotect(stored), std::nullopt);
    EXPECT_EQ(here.protect(QStringLiteral("x")), std::nullopt);
    ASSERT_TRUE(QFile::setPermissions(here.key_file(), QFile::ReadOwner | QFile::WriteOwner));
    // With 0600 restored the old value comes back, so the key was neither used nor replaced.
    EXPECT_EQ(here.unprotect(stored), QStringLiteral("geheim")) << "the key was left as it was";
}

TEST_F(ProtectionTest, DefaultKeyLivesInTheUsersConfigFolder)
{
    const std::optional<QString> stored = protect(QStringLiteral("geheim"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(unprotect(*stored), QStringLiteral("geheim"));
    EXPECT_EQ(Protector::default_key_file(), testing::config_dir() + QStringLiteral("/orbisk/protection.key"));
    EXPECT_TRUE(QFileInfo::exists(Protector::default_key_file()));
    EXPECT_FALSE(Protector::this_machine_id().isEmpty());
}

}  // namespace
}  // namespace orbisk::platform
