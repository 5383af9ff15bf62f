#pragma once
// The per-user settings store: application, section, key, values as text. One INI file per
// application, "<config folder>/orbisk/<application>.conf", the config folder being the one
// QStandardPaths gives (XDG_CONFIG_HOME). Every write reaches the file before the call returns.

#include <QString>

namespace orbisk::platform::settings {

// The stored value, or default_value when the key is absent.
QString get(const QString& application, const QString& section, const QString& key,
            const QString& default_value = {});
bool contains(const QString& application, const QString& section, const QString& key);
void save(const QString& application, const QString& section, const QString& key, const QString& value);
void remove_key(const QString& application, const QString& section, const QString& key);
void remove_section(const QString& application, const QString& section);

// The file that holds an application's settings.
QString file_path(const QString& application);

}  // namespace orbisk::platform::settings
