#pragma once
// The returns program's main window against a test server with the demo data: a client
// library state, the program's own state and its main window, started with start fields.

#include "register/FMStart.h"

#include "client_library/tests/ProgramHarness.h"
#include "cacheapi_settings.h"

#include "platform/Clock.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QFont>

#include <functional>

namespace orbisk::returns::testing {

class ReturnsHarness : public client::testing::ProgramHarness<ReturnsState, FMStart> {
public:
    ReturnsHarness() : ProgramHarness(client::ProgramVariant::Returns)
    {
        // Every document of the fixture: from 2000 to the end of 2099.
        platform::settings::save(QStringLiteral("Malvorin"), QStringLiteral("Filter"), QStringLiteral("Filter"),
                                 QStringLiteral("|01.01.2000|31.12.2099|||||"));
    }

    // Loads the main window; the caller fires its start-up timer.
    FMStart& load(const QString& code, const QString& password)
    {
        state.command_line = start_fields(code, password);
        return fm_start.get();
    }

    // A new saved header (return type of the row given) shown in the main window; its id.
    QString neuer_beleg(FMStart& w, int rettyp = 1)
    {
        w.Tool1_ButtonClick(FMStart::tool1_neu);
        w.txtLnr->setText(m(QStringLiteral("S P0=$O(^B(1,\"L\",\"\"))")));
        w.txtLnr_LostFocus();
        w.LIRetart->set_current_index(1);
        w.LIRetTyp->set_current_index(rettyp);
        w.Tool2->click_button(FMStart::tool2_speichern);
        return state.beleg.beleg_id;
    }

    // The booking journal of company 1, oldest first: "article quantity" per entry.
    QStringList journal()
    {
        QStringList out;
        const int n = m(QStringLiteral("S P0=+$G(^MALVI(\"J\",1))")).toInt();
        for (int i = 1; i <= n; ++i)
            out << m(QStringLiteral("S P0=$P(^MALVI(\"J\",1,%1),\"`\",5)_\" \"_$P(^MALVI(\"J\",1,%1),\"`\",6)").arg(i));
        return out;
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
