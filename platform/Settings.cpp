#include "platform/Settings.h"

#include <QSettings>
#include <QStandardPaths>

#include <stdexcept>

namespace orbisk::platform::settings {

namespace {

// The application name is a file name of the program's own; it may not leave the folder.
void check_application(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        throw std::invalid_argument("settings: invalid application name");
}

// Section and key names may come from outside (a login profile named on the command line).
// QSettings reads "/" and "\" as group separators, so they are escaped: every name addresses
// exactly its own entry.
QString escaped(const QString& name, const char* what)
{
    if (name.isEmpty())
        throw std::invalid_argument(std::string("settings: empty ") + what + " name");
    QString out = name;
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char('/'), QLatin1String("%2F"));
    out.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return out;
}

QString path_of(const QString& section, const QString& key)
{
    return escaped(section, "section") + QLatin1Char('/') + escaped(key, "key");
}

}  // namespace

QString file_path(const QString& application)
{
    check_application(application);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orbisk/")
        + application + QStringLiteral(".conf");
}

QString get(const QString& application, const QString& section, const QString& key, const QString& default_value)
{
    QSettings s(file_path(application), QSettings::IniFormat);
    const QVariant v = s.value(path_of(section, key));
    return v.isValid() ? v.toString() : default_value;
}

bool contains(const QString& application, const QString& section, const QString& key)
{
    QSettings s(file_path(application), QSettings::IniFormat);
    return s.contains(path_of(section, key));
}

void save(const QString& application, const QString& section, const QString& key, const QString& value)
{
    QSettings s(file_path(application), QSettings::IniFormat);
    s.setValue(path_of(section, key), value);
    s.sync();
}

void remove_key(const QString& application, const QString& section, const QString& key)
{
    QSettings s(file_path(application), QSettings::IniFormat);
    s.remove(path_of(section, key));
    s.sync();
}

void remove_section(const QString& application, const QString& section)
{
    QSettings s(file_path(application), QSettings::IniFormat);
    s.remove(escaped(section, "section"));
    s.sync();
}

}  // namespace orbisk::platform::settings
