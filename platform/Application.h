#pragma once
// The programs' application object. An exception that a window's handler lets through is caught
// here, where the event loop delivers the event: the user gets an error box, the failure goes to
// standard error and to the trace (through the hook the client library sets), and the program
// goes on with the next event, its windows and unsaved work as they were. Handlers catch what
// they expect themselves; this is the one net for what they do not.

#include <QApplication>

#include <exception>
#include <functional>

namespace orbisk::platform {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Writes the trace entry of a failure caught at the event loop (where: the receiving object).
using FailureTrace = std::function<void(const QString& where, const QString& what)>;
void set_failure_trace(FailureTrace trace);

// What the event loop does with an exception it caught: the box, standard error, the trace.
void report_failure(const QString& where, const QString& what);

}  // namespace orbisk::platform
