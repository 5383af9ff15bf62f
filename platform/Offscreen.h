#pragma once
// The offscreen run (a program started with --png FILE): nobody sits in front of it, so nothing
// may wait for a person. A message box or a modal window is rendered into the picture file, its
// text goes to standard error, and the process ends with offscreen_exit_code. The program's waits
// (the pauses between connection attempts) pass at once.

#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QString>

namespace orbisk::platform {

// The exit code of an offscreen run that ended at a box or window that would have waited.
constexpr int offscreen_exit_code = 3;

class OffscreenDialogs : public Dialogs {
public:
    explicit OffscreenDialogs(QString png) : png_(std::move(png)) {}
    MsgAnswer message_box(const MessageBoxRequest& box, QWidget* parent) override;
    void run_modal(Window& window) override;

private:
    // Saves the widget into the picture, writes the text to standard error and ends the process.
    void end_at(QWidget& shown, const QString& text);
    QString png_;
};

// The real clock, whose waits pass at once: now() moves on by the time waited.
class OffscreenClock : public RealClock {
public:
    QDateTime now() const override;
    void wait_hundredths(int hundredths) override;

private:
    qint64 waited_ms_ = 0;
};

// Installs both for the rest of the process.
void run_offscreen(const QString& png);

}  // namespace orbisk::platform
