/*
 * Builds a fallback icon from the project's bundled PNGs at 16, 24, 32 and 48 pixels, and prefers
 * the desktop theme's icon of the same name.
 */
#include "controls/Icons.h"

#include <QFile>

namespace orbisk::controls {

QIcon theme_icon(const QString& name)
{
    QIcon own;
    for (const int size : {16, 24, 32, 48}) {
        const QString file = QStringLiteral(":/orbisk/icons/%1-%2.png").arg(name).arg(size);
        if (QFile::exists(file))
            own.addFile(file, QSize(size, size));
    }
    return QIcon::fromTheme(name, own);
}

QIcon search_icon()
{
    return theme_icon(QStringLiteral("edit-find"));
}

}  // namespace orbisk::controls
