#pragma once
// A program's start window against a test server with the demo data: the client library's state
// in the program's variant, the program's own state and its start window, which logs in with the
// start fields it is given. The programs' test fixtures build on it.

#include "ProgramVariant.h"
#include "cacheapi.h"

#include "platform/Window.h"
#include "server/testing/TestServer.h"

#include <QLocale>
#include <QStringList>

#include <chrono>
#include <memory>
#include <string>

namespace orbisk::client::testing {

template <class State, class StartWindow>
class ProgramHarness {
public:
    explicit ProgramHarness(ProgramVariant program, orbisk::testing::TestServer::Options options = {})
        : server(options), variant(program)
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        client = std::make_unique<cacheapi::Client>();
        client->factory_options.connect_timeout = std::chrono::milliseconds(2000);
        client->main_window.window = [this]() -> QWidget* { return fm_start.if_loaded(); };
    }
    ~ProgramHarness()
    {
        platform::discard_all_windows();
        client.reset();
    }
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    // Company, branch, user, password, server, port, namespace and the two empty fields.
    QString start_fields(const QString& code, const QString& password, const QString& firma = QStringLiteral("1"))
    {
        return QStringList{firma, QStringLiteral("0"), code, password, QStringLiteral("127.0.0.1"),
                           QString::number(server.port()), QStringLiteral("ORBISK"), QString(), QString()}
            .join(QLatin1Char(' '));
    }

    // An M line in the administrator session; its answer P0.
    QString m(const QString& line) { return QString::fromStdString(server.xecute(line.toStdString())); }

    orbisk::testing::TestServer server;
    ScopedProgramVariant variant;
    std::unique_ptr<cacheapi::Client> client;
    State state;
    platform::WindowSlot<StartWindow> fm_start{[this] { return new StartWindow(state); }};
};

}  // namespace orbisk::client::testing
