#pragma once
// Icons of toolbar entries and picture buttons, by their names in the desktop's icon theme
// ("document-save", "edit-find" ...): the theme's icon where the desktop has one, else the
// project's own drawing of it (icons/<name>-<size>.png), so that the program looks the same
// where no theme is installed. A new name needs its own drawing in icons/draw_icons.cpp.

#include <QIcon>
#include <QString>

namespace orbisk::controls {

QIcon theme_icon(const QString& name);

// The one icon of every search button.
QIcon search_icon();

}  // namespace orbisk::controls
