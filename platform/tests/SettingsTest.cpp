/*
 * Tests of the settings store, which keeps values per application, section and key in a file under
 * the user's config folder and writes them at once. Values with separators, quotes, line breaks or
 * non-ASCII letters come back unchanged. Slashes, backslashes and percent signs in names keep
 * entries apart. Empty names, and application names that would leave the folder, throw
 * std::invalid_argument.
 */
#include "platform/Settings.h"
#include "platform/testing/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace orbisk::platform {
namespace {

// Every test starts with an empty config folder, so no test sees the values another one wrote.
const QString app = QStringLiteral("Malvorin");

TEST(Settings, ValuesComeBackAsWritten)
{
    // Each value holds characters a settings file may treat specially: commas, outer spaces, a
    // leading at sign, quotes, a backslash and a line break.
    const char* const values[] = {
        "",
        "1|01.03.26|02.03.26||4711|||12345,67890",
        "a, b, c",
        "  leading and trailing  ",
        "@at the start",
        "Änderung straße ÿ",
        "semi;colon=equals\"quote\\backslash",
        "first line\nsecond line",
        "1:AbC-_xyz",
    };
    for (const char* v : values) {
        SCOPED_TRACE(v);
        const QString value = QString::fromUtf8(v);
        settings::save(app, QStringLiteral("Filter"), QStringLiteral("Filter"), value);
        // The default differs from every value, so a lost value would show. The empty string must
        // come back as empty, not as the default.
        EXPECT_EQ(settings::get(app, QStringLiteral("Filter"), QStringLiteral("Filter"), QStringLiteral("dflt")), value);
    }
}

TEST(Settings, AbsentKeyGivesTheCallersDefault)
{
    // With no default given, an absent key gives an empty string.
    EXPECT_EQ(settings::get(app, QStringLiteral("Windowpos"), QStringLiteral("FMPos")), QString());
    EXPECT_EQ(settings::get(QStringLiteral("Cache Login"), QStringLiteral("Login"), QStringLiteral("Port"),
                            QStringLiteral("1973")),
              QStringLiteral("1973"));
    EXPECT_FALSE(settings::contains(app, QStringLiteral("Windowpos"), QStringLiteral("FMPos")));
}

TEST(Settings, ApplicationsAndSectionsAreSeparateAndLiveInTheUsersConfigFolder)
{
    // The same key in two sections of one application and in a second application gives three
    // separate values.
    settings::save(QStringLiteral("Cache Login"), QStringLiteral("Login"), QStringLiteral("Firma"), QStringLiteral("1"));
    settings::save(QStringLiteral("Cache Login"), QStringLiteral("Profil2"), QStringLiteral("Firma"), QStringLiteral("2"));
    settings::save(app, QStringLiteral("Login"), QStringLiteral("Firma"), QStringLiteral("3"));
    EXPECT_EQ(settings::get(QStringLiteral("Cache Login"), QStringLiteral("Login"), QStringLiteral("Firma")), QStringLiteral("1"));
    EXPECT_EQ(settings::get(QStringLiteral("Cache Login"), QStringLiteral("Profil2"), QStringLiteral("Firma")), QStringLiteral("2"));
    EXPECT_EQ(settings::get(app, QStringLiteral("Login"), QStringLiteral("Firma")), QStringLiteral("3"));

    const QString file = settings::file_path(QStringLiteral("Cache Login"));
    // Each application has one file named after it, in the orbisk folder under the config folder.
    EXPECT_EQ(file, testing::config_dir() + QStringLiteral("/orbisk/Cache Login.conf"));
    EXPECT_TRUE(QFileInfo::exists(file)) << "written through at once";
}

TEST(Settings, KeysAndSectionsCanBeRemoved)
{
    settings::save(app, QStringLiteral("MDEPar"), QStringLiteral("a"), QStringLiteral("1"));
    settings::save(app, QStringLiteral("MDEPar"), QStringLiteral("b"), QStringLiteral("2"));
    settings::save(app, QStringLiteral("Filter"), QStringLiteral("Filter"), QStringLiteral("x"));
    // Removing a key leaves its sibling, and removing a section leaves the other sections.
    settings::remove_key(app, QStringLiteral("MDEPar"), QStringLiteral("a"));
    EXPECT_FALSE(settings::contains(app, QStringLiteral("MDEPar"), QStringLiteral("a")));
    EXPECT_TRUE(settings::contains(app, QStringLiteral("MDEPar"), QStringLiteral("b")));
    settings::remove_section(app, QStringLiteral("MDEPar"));
    EXPECT_FALSE(settings::contains(app, QStringLiteral("MDEPar"), QStringLiteral("b")));
    EXPECT_TRUE(settings::contains(app, QStringLiteral("Filter"), QStringLiteral("Filter")));
}

TEST(Settings, EveryNameAddressesItsOwnEntry)
{
    // These are four names a path-based store could confuse, either as one entry or as nested
    // ones.
    settings::save(app, QStringLiteral("a/b"), QStringLiteral("k"), QStringLiteral("slash"));
    settings::save(app, QStringLiteral("a"), QStringLiteral("b/k"), QStringLiteral("nested"));
    settings::save(app, QStringLiteral("a\\b"), QStringLiteral("k"), QStringLiteral("backslash"));
    settings::save(app, QStringLiteral("a%2Fb"), QStringLiteral("k"), QStringLiteral("percent"));
    EXPECT_EQ(settings::get(app, QStringLiteral("a/b"), QStringLiteral("k")), QStringLiteral("slash"));
    EXPECT_EQ(settings::get(app, QStringLiteral("a"), QStringLiteral("b/k")), QStringLiteral("nested"));
    EXPECT_EQ(settings::get(app, QStringLiteral("a\\b"), QStringLiteral("k")), QStringLiteral("backslash"));
    EXPECT_EQ(settings::get(app, QStringLiteral("a%2Fb"), QStringLiteral("k")), QStringLiteral("percent"));
    // Removing section "a/b" leaves key "b/k" of section "a" in place.
    settings::remove_section(app, QStringLiteral("a/b"));
    EXPECT_FALSE(settings::contains(app, QStringLiteral("a/b"), QStringLiteral("k")));
    EXPECT_TRUE(settings::contains(app, QStringLiteral("a"), QStringLiteral("b/k")));
}

TEST(Settings, ApplicationNamesThatWouldLeaveTheFolderAndEmptyNamesAreRefused)
{
    // Names that climb out of the folder, and empty section or key names, throw instead of
    // reaching a file or an entry.
    EXPECT_THROW(settings::save(QStringLiteral("../x"), QStringLiteral("s"), QStringLiteral("k"), {}), std::invalid_argument);
    EXPECT_THROW(settings::get(QStringLiteral(".."), QStringLiteral("s"), QStringLiteral("k")), std::invalid_argument);
    EXPECT_THROW(settings::get(app, QStringLiteral("s"), QString()), std::invalid_argument);
    EXPECT_THROW(settings::get(app, QString(), QStringLiteral("k")), std::invalid_argument);
}

}  // namespace
}  // namespace orbisk::platform
