#pragma once
// The start of a tool that renders windows offscreen into pictures: the offscreen platform, the
// application, the folder the pictures go to, and no window that ends the process.
#include "platform/Process.h"

#include <QApplication>
#include <QFont>
#include <QString>

namespace orbisk::platform::testing {

class RenderTool {
public:
    // A second argument, where the tool takes one, is the font size in points: to look at the
    // windows at a larger font.
    RenderTool(int& argc, char** argv)
        : folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".")), app_(offscreen(argc), argv)
    {
        set_end_process_hook([](int) {});
        if (argc > 2) {
            QFont font = QApplication::font();
            font.setPointSizeF(QString::fromLocal8Bit(argv[2]).toDouble());
            QApplication::setFont(font);
        }
    }

    // The first argument; "." without one.
    const QString folder;

private:
    static int& offscreen(int& argc)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
    QApplication app_;
};

}  // namespace orbisk::platform::testing
