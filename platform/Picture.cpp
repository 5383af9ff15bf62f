#include "platform/Picture.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

namespace orbisk::platform {

void settle_layout(QWidget& window)
{
    // Each round may start the next: a list that lays out its rows shows its scroll bar, which
    // narrows it, which fits its columns again.
    for (int round = 0; round < 20; ++round) {
        if (QLayout* layout = window.layout())
            layout->activate();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool save_picture(QWidget& window, const QString& file)
{
    settle_layout(window);
    return window.grab().save(file);
}

}  // namespace orbisk::platform
