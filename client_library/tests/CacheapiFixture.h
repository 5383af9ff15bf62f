#pragma once
// A test server with the demo data and a client library state pointed at it. The routine
// GETARN^QXCLSU is replaced by a probe that answers the session's FIRMA, FIL and PERSONAL
// joined by "/": the line is one a logged-in program session may send, so the probe also
// shows that the session is bound.

#include "cacheapi.h"
#include "cacheapi_login.h"
#include "cacheapi_settings.h"

#include "server/routines/Registry.h"
#include "server/mumps/Session.h"
#include "server/testing/TestServer.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace orbisk::cacheapi::testing {

inline const mumps::RoutineRegistry& probe_routines()
{
    static const mumps::RoutineRegistry registry = [] {
        mumps::RoutineRegistry r;
        routines::register_routines(r);
        r.add("GETARN^QXCLSU", 0, [](mumps::Session& s, std::span<const std::string>) -> std::optional<std::string> {
            auto var = [&](const char* name) { return s.locals().get(name).value_or("<undef>"); };
            s.locals().set("P0", var("FIRMA") + "/" + var("FIL") + "/" + var("PERSONAL"));
            return std::nullopt;
        });
        return r;
    }();
    return registry;
}

class CacheapiTest : public ::testing::Test {
protected:
    CacheapiTest() : server(orbisk::testing::TestServer::Options{&probe_routines(), nullptr, &server_clock}) {}

    void SetUp() override
    {
        client = std::make_unique<Client>();
        client->factory_options.connect_timeout = std::chrono::milliseconds(2000);
        point_at_server();
    }
    void TearDown() override
    {
        platform::discard_all_windows();
        client.reset();
    }

    void point_at_server()
    {
        Verbindung& v = client->verbindung;
        v.server_adresse = QStringLiteral("127.0.0.1");
        v.server_port = QString::number(server.port());
        v.server_namespace = QStringLiteral("ORBISK");
        conn_string_bauen();
    }

    // The start fields of a login without dialog.
    QString start_fields(const QString& code, const QString& password, const QString& firma = QStringLiteral("1"),
                         const QString& filiale = QStringLiteral("0"))
    {
        return QStringList{firma, filiale, code, password, QStringLiteral("127.0.0.1"), QString::number(server.port()),
                           QStringLiteral("ORBISK"), QString(), QString()}
            .join(QLatin1Char(' '));
    }

    bool login_with(const QString& code, const QString& password)
    {
        client->verbindung.cmdline = start_fields(code, password);
        return user_anmeld();
    }

    // FIRMA/FIL/PERSONAL of the current session, through the probe (bound sessions only).
    QString session_variables()
    {
        bool fehler = false;
        return dbcall(QStringLiteral("D GETARN^QXCLSU"), fehler);
    }

    bool connected() { return client->factory && client->factory->IsConnected(); }

    // The server's clock: token lifetimes.
    login::FakeClock server_clock;
    orbisk::testing::TestServer server;
    std::unique_ptr<Client> client;
};

}  // namespace orbisk::cacheapi::testing
