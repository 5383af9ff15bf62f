#pragma once
// The main of a benchmark of windows: offscreen, settings of its own (a benchmark may save
// some), no box that waits for a person, and the windows with their server gone before the
// application.
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace orbisk::bench {

// A box or modal window would wait for nobody: its text is written and the run ends with 3.
// Unlike the programs' offscreen run it ends the process itself: the benchmarks replace
// end_process, so that a window's own end does not end them.
class NoWaitingDialogs : public platform::Dialogs {
public:
    platform::MsgAnswer message_box(const platform::MessageBoxRequest& box, QWidget*) override
    {
        end_at(QStringLiteral("a message box \"%1\": %2").arg(box.title, box.text));
    }
    void run_modal(platform::Window& window) override
    {
        end_at(QStringLiteral("the window \"%1\"").arg(window.windowTitle()));
    }

private:
    [[noreturn]] static void end_at(const QString& what)
    {
        std::fprintf(stderr, "benchmark ended at %s\n", what.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(3);
    }
};

template <class Teardown>
int window_bench_main(int argc, char** argv, Teardown teardown)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    NoWaitingDialogs dialogs;
    platform::set_dialogs(&dialogs);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    teardown();
    platform::set_dialogs(nullptr);
    return 0;
}

}  // namespace orbisk::bench
