#pragma once
// The returns program's main window against a test server with the demo data: a client
// library state, the program's own state and its main window, started with start fields.

#include "register/FMStart.h"

#include "ProgramVariant.h"
#include "cacheapi.h"
#include "cacheapi_settings.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Window.h"
#include "server/testing/TestServer.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace orbisk::returns::testing {

class ReturnsHarness {
public:
    ReturnsHarness() : variant(client::ProgramVariant::Returns)
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        client = std::make_unique<cacheapi::Client>();
        client->factory_options.connect_timeout = std::chrono::milliseconds(2000);
        client->main_window.window = [this]() -> QWidget* { return fm_start.if_loaded(); };
        // Every document of the fixture: from 2000 to the end of 2099.
        platform::settings::save(QStringLiteral("Malvorin"), QStringLiteral("Filter"), QStringLiteral("Filter"),
                                 QStringLiteral("|01.01.2000|31.12.2099|||||"));
    }
    ~ReturnsHarness()
    {
        platform::discard_all_windows();
        client.reset();
    }

    QString start_fields(const QString& code, const QString& password, const QString& firma = QStringLiteral("1"))
    {
        return QStringList{firma, QStringLiteral("0"), code, password, QStringLiteral("127.0.0.1"),
                           QString::number(server.port()), QStringLiteral("ORBISK"), QString(), QString()}
            .join(QLatin1Char(' '));
    }

    // Loads the main window; the caller fires its start-up timer.
    FMStart& load(const QString& code, const QString& password)
    {
        state.command_line = start_fields(code, password);
        return fm_start.get();
    }

    // Loads and shows the main window and waits until its start-up has run (the render tools).
    FMStart& load_started(const QString& code, const QString& password)
    {
        FMStart& w = load(code, password);
        bool fertig = false;
        const auto c = QObject::connect(&w, &FMStart::gestartet, [&] { fertig = true; });
        w.show();
        while (!fertig)
            platform::wait_hundredths(1);
        QObject::disconnect(c);
        return w;
    }

    // An M line in the administrator session; its answer P0.
    QString m(const QString& line) { return QString::fromStdString(server.xecute(line.toStdString())); }

    orbisk::testing::TestServer server;
    client::ScopedProgramVariant variant;
    std::unique_ptr<cacheapi::Client> client;
    ReturnsState state;
    platform::WindowSlot<FMStart> fm_start{[this] { return new FMStart(state); }};
};

// Runs picture(suffix) at the default font (suffix "") and at a larger one ("-gross").
inline void in_two_fonts(const std::function<void(const QString& suffix)>& picture)
{
    const QFont normal = QApplication::font();
    for (const int punkte : {0, 13}) {
        QFont font = normal;
        if (punkte)
            font.setPointSize(punkte);
        QApplication::setFont(font);
        picture(punkte ? QStringLiteral("-gross") : QString());
    }
}

}  // namespace orbisk::returns::testing
