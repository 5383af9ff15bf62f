#pragma once
// Selvan's start window against a test server with the demo data: a client library state in the
// own-consumption variant, the program's state and its start window, logged in with start fields.

#include "FMDaten.h"
#include "FMStart.h"

#include "client_library/tests/ProgramHarness.h"

#include "server/testing/TestServer.h"

#include <QCoreApplication>

namespace orbisk::selvan::testing {

class SelvanHarness : public client::testing::ProgramHarness<SelvanState, FMStart> {
public:
    SelvanHarness() : SelvanHarness(orbisk::testing::TestServer::Options{}) {}
    // A test server with these options (its own routines, for one).
    explicit SelvanHarness(orbisk::testing::TestServer::Options options)
        : ProgramHarness(client::ProgramVariant::OwnConsumption, options)
    {
    }

    // Loads the start window, which logs in as it loads.
    FMStart& load(const QString& code = QStringLiteral("4711"), const QString& password = QStringLiteral("Selvan-4711"))
    {
        state.command_line = start_fields(code, password);
        return fm_start.get();
    }

    // Loads the start window, shown smaller than a page of rows, once its first page is in.
    FMStart& started(const QString& code = QStringLiteral("4711"), const QString& password = QStringLiteral("Selvan-4711"))
    {
        FMStart& w = load(code, password);
        w.resize(900, 220);
        w.show();
        settle();
        return w;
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
};

}  // namespace orbisk::selvan::testing
