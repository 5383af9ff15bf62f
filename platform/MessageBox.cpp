/*
 * Sends every message box and every modal run through the installed Dialogs. QtDialogs builds a
 * QMessageBox with fixed buttons and runs modal windows in a local event loop. msg_box fills in
 * the parent and counts open boxes, so message_box_open reports true for as long as any box,
 * including a nested one, is showing.
 */
#include "platform/MessageBox.h"

#include "platform/Window.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

namespace orbisk::platform {

namespace {

Dialogs* installed = nullptr;
int open_boxes = 0;

QMessageBox::Icon qt_icon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::information: return QMessageBox::Information;
    case MsgIcon::warning: return QMessageBox::Warning;
    case MsgIcon::error: return QMessageBox::Critical;
    case MsgIcon::none: break;
    }
    // MsgIcon::none falls through to NoIcon.
    return QMessageBox::NoIcon;
}

}  // namespace

MsgAnswer QtDialogs::message_box(const MessageBoxRequest& box, QWidget* parent)
{
    // An empty title shows the application's display name.
    QMessageBox mb(qt_icon(box.icon), box.title.isEmpty() ? QApplication::applicationDisplayName() : box.title,
                   box.text, QMessageBox::NoButton, parent);
    if (box.buttons == MsgButtons::ok) {
        QPushButton* ok = mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        mb.setDefaultButton(ok);
        // With Escape mapped to OK, closing the box without a click still gives ok.
        mb.setEscapeButton(ok);
        mb.exec();
        return MsgAnswer::ok;
    }
    QPushButton* yes = mb.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton* no = mb.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    mb.setDefaultButton(yes);
    // Escape or closing the box counts as "Nein"; only a click on "Ja" gives yes.
    mb.setEscapeButton(no);
    mb.exec();
    return mb.clickedButton() == yes ? MsgAnswer::yes : MsgAnswer::no;
}

void QtDialogs::run_modal(Window& window)
{
    QEventLoop loop;
    // Quits when the window is hidden or unloaded, or when it is destroyed.
    QObject::connect(&window, &Window::hidden_or_unloaded, &loop, &QEventLoop::quit);
    QObject::connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Enters the loop only if the window is still shown and loaded; a window that closed before
    // this point would never send a quit.
    if (window.isVisible() && window.is_loaded())
        loop.exec(QEventLoop::DialogExec);
}

Dialogs& dialogs()
{
    static QtDialogs qt;
    return installed ? *installed : qt;
}

void set_dialogs(Dialogs* d) { installed = d; }

MsgAnswer msg_box(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title, QWidget* parent)
{
    if (!parent)
        parent = QApplication::activeWindow();
    MessageBoxRequest box{icon, buttons, title, text};
    // The counter goes down in Closed's destructor, so it also drops when the box call throws.
    ++open_boxes;
    struct Closed {
        ~Closed() { --open_boxes; }
    } closed;
    return dialogs().message_box(box, parent);
}

bool message_box_open() { return open_boxes > 0; }

}  // namespace orbisk::platform
