#pragma once
// Offscreen pictures of windows, for looking at: taken once the layout has settled (the lists
// have laid out their rows and scroll bars, deferred changes have run), so that the picture
// shows what a user sees.

#include <QString>

class QWidget;

namespace orbisk::platform {

// Lets the window's pending layouts and deferred work run.
void settle_layout(QWidget& window);

// settle_layout, then the window into a PNG file; false when the file cannot be written.
bool save_picture(QWidget& window, const QString& file);

}  // namespace orbisk::platform
