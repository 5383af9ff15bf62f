#pragma once
// Selvan's start window against a test server with the demo data: a client library state in the
// own-consumption variant, the program's state and its start window, logged in with start fields.

#include "FMDaten.h"
#include "FMStart.h"

#include "ProgramVariant.h"
#include "cacheapi.h"

#include "platform/Window.h"
#include "server/testing/TestServer.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <chrono>
#include <memory>
#include <string>

namespace orbisk::selvan::testing {

class SelvanHarness {
public:
    SelvanHarness() : SelvanHarness(orbisk::testing::TestServer::Options{}) {}
    // A test server with these options (its own routines, for one).
    explicit SelvanHarness(orbisk::testing::TestServer::Options options)
        : server(options), variant(client::ProgramVariant::OwnConsumption)
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        client = std::make_unique<cacheapi::Client>();
        client->factory_options.connect_timeout = std::chrono::milliseconds(2000);
        client->main_window.window = [this]() -> QWidget* { return fm_start.if_loaded(); };
    }
    ~SelvanHarness()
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

    // Loads the start window, which logs in as it loads.
    FMStart& load(const QString& code = QStringLiteral("4711"), const QString& password = QStringLiteral("Selvan-4711"))
    {
        state.command_line = start_fields(code, password);
        return fm_start.get();
    }

    // Lets the list's deferred changes, its repaints and the pages they load run out.
    void settle()
    {
        for (int i = 0; i < 12; ++i) {
            QCoreApplication::processEvents();
            if (FMStart* w = fm_start.if_loaded())
                w->LIST->viewport()->repaint();
        }
    }

    // An M line in the administrator session; its answer P0.
    QString m(const QString& line) { return QString::fromStdString(server.xecute(line.toStdString())); }

    orbisk::testing::TestServer server;
    client::ScopedProgramVariant variant;
    std::unique_ptr<cacheapi::Client> client;
    SelvanState state;
    platform::WindowSlot<FMStart> fm_start{[this] { return new FMStart(state); }};
};

}  // namespace orbisk::selvan::testing
