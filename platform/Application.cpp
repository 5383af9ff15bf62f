/*
 * Catches any exception that escapes an event handler during event delivery and reports it instead
 * of letting it end the program. The report goes to standard error, then to the trace hook if one
 * is set, then to an error box. After that the event counts as unhandled and the event loop
 * carries on. The trace hook sits in a function-local static, so it exists before the first call
 * to set or use it.
 */
#include "platform/Application.h"

#include "platform/MessageBox.h"

#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace orbisk::platform {

namespace {

FailureTrace& failure_trace()
{
    static FailureTrace trace;
    return trace;
}

// Builds a label such as "frmMain.QLineEdit edName" from the class name, the object name if set
// and, for a widget inside a named top-level window, that window's name.
QString receiver_name(QObject* receiver)
{
    if (!receiver)
        return QStringLiteral("?");
    QString name = QString::fromLatin1(receiver->metaObject()->className());
    if (!receiver->objectName().isEmpty())
        name += u' ' + receiver->objectName();
    // The window prefix is skipped when the receiver is itself the top-level window, so its name
    // does not appear twice.
    if (const QWidget* w = receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->window() : nullptr;
        w && w != static_cast<QWidget*>(receiver) && !w->objectName().isEmpty())
        name = w->objectName() + u'.' + name;
    return name;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        report_failure(receiver_name(receiver), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        report_failure(receiver_name(receiver), QStringLiteral("unbekannter Fehler"));
    }
    // Reached only after a caught exception; false tells Qt the event was not handled.
    return false;
}

void set_failure_trace(FailureTrace trace) { failure_trace() = std::move(trace); }

void report_failure(const QString& where, const QString& what)
{
    std::fprintf(stderr, "error in %s: %s\n", where.toLocal8Bit().constData(), what.toLocal8Bit().constData());
    // An empty hook is skipped, so reporting works before any trace is set.
    if (failure_trace())
        failure_trace()(where, what);
    msg_box(QStringLiteral("Die Aktion wurde wegen eines Fehlers abgebrochen:\n%1\n\nDas Programm läuft weiter.")
                .arg(what),
            MsgButtons::ok, MsgIcon::error);
}

}  // namespace orbisk::platform
