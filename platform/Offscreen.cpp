/*
 * Turns every message box and modal window into the end of the run, since no one is there to
 * answer. OffscreenDialogs shows the box or window, saves a picture if a file was given, writes
 * its text to standard error and calls end_process. OffscreenClock adds each wait to now() instead
 * of waiting. run_offscreen installs both for the rest of the process.
 */
#include "platform/Offscreen.h"

#include "platform/Process.h"
#include "platform/Window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace orbisk::platform {

void OffscreenDialogs::end_at(QWidget& shown, const QString& text)
{
    // Lets pending events run so the widget is laid out before it is grabbed.
    QApplication::processEvents();
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // Run offscreen without a picture file asked for, the text is all.
    if (!png_.isEmpty()) {
        if (shown.grab().save(png_))
            std::fprintf(stderr, "written: %s\n", png_.toLocal8Bit().constData());
        else
            std::fprintf(stderr, "cannot write %s\n", png_.toLocal8Bit().constData());
    }
    // Returns only under a test's end hook; callers then go on with a safe answer.
    end_process(offscreen_exit_code);
}

MsgAnswer OffscreenDialogs::message_box(const MessageBoxRequest& box, QWidget* parent)
{
    // Unlike QtDialogs, an empty title is kept as it is.
    QMessageBox mb(QMessageBox::NoIcon, box.title, box.text, QMessageBox::NoButton, parent);
    mb.setIcon(box.icon == MsgIcon::information ? QMessageBox::Information
               : box.icon == MsgIcon::warning   ? QMessageBox::Warning
               : box.icon == MsgIcon::error     ? QMessageBox::Critical
                                                : QMessageBox::NoIcon);
    if (box.buttons == MsgButtons::ok) {
        mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    } else {
        mb.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
        mb.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    }
    // Shown, not exec'd, so nothing waits for a click.
    mb.show();
    end_at(mb, QStringLiteral("offscreen run ended at a message box \"%1\":\n%2").arg(box.title, box.text));
    // Under a test's end hook the process goes on: the box counts as answered in the safe way.
    return box.buttons == MsgButtons::ok ? MsgAnswer::ok : MsgAnswer::no;
}

void OffscreenDialogs::run_modal(Window& window)
{
    QStringList texts;
    // Only labels visible within the window are listed, in findChildren order, one per line: for
    // example "...waits for input:\nUser\nPassword".
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window) && !label->text().isEmpty())
            texts.append(label->text());
    end_at(window, QStringLiteral("offscreen run ended at the window \"%1\", which waits for input%2%3")
                       .arg(window.windowTitle(), texts.isEmpty() ? QString() : QStringLiteral(":\n"),
                            texts.join(QLatin1Char('\n'))));
    // Hiding the window lets a caller that waits for it to be hidden go on.
    window.hide();
}

QDateTime OffscreenClock::now() const
{
    // The real time plus everything waited so far: two waits of 100 hundredths read 2000 ms ahead.
    return RealClock::now().addMSecs(waited_ms_);
}

void OffscreenClock::wait_hundredths(int hundredths)
{
    // A wait still runs pending events, even when its length is zero.
    if (hundredths > 0)
        waited_ms_ += qint64(hundredths) * 10;
    do_events();
}

void run_offscreen(const QString& png)
{
    // These statics are built once, so a later call keeps the first call's file name.
    static OffscreenDialogs dialogs_for_run(png);
    static OffscreenClock clock_for_run;
    set_dialogs(&dialogs_for_run);
    set_clock(&clock_for_run);
}

}  // namespace orbisk::platform
