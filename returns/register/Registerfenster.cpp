/*
 * Puts window factories into the main window's ArbeitsFenster lambdas, which capture the main
 * window by reference.
 */
#include "Registerfenster.h"

#include "FMFilter.h"
#include "FMMdepar.h"
#include "FMRetart.h"
#include "FMRettyp.h"
#include "FMStart.h"
#include "frmAbout.h"

#include <QPointer>

#include <memory>

namespace orbisk::returns {

namespace {

template <class W, class... Args>
void modal_zeigen(FMStart& start, Args&&... args)
{
    // A close box during the modal show unloads the window itself.
    QPointer<W> w = new W(std::forward<Args>(args)...);
    w->load();
    if (w)
        w->show_modal(&start);
    if (w)
        w->unload();
}

}  // namespace

void registerfenster_einsetzen(FMStart& start)
{
    ArbeitsFenster& f = start.state().fenster;
    // The filter dialog also gets the main window as its constructor argument.
    f.filter = [&start] { modal_zeigen<FMFilter>(start, start); };
    f.retart = [&start] { modal_zeigen<FMRetart>(start); };
    f.rettyp = [&start] { modal_zeigen<FMRettyp>(start); };
    f.mdepar = [&start] { modal_zeigen<FMMdepar>(start); };
    // The shared QPointer lives inside the lambda, so repeated calls reuse one about box until it
    // is destroyed or unloaded.
    f.about = [about = std::make_shared<QPointer<frmAbout>>()] {
        if (!*about || !(*about)->is_loaded()) {
            *about = new frmAbout;
            (*about)->load();
        }
        (*about)->show_modeless(nullptr);
        (*about)->activate();
    };
}

}  // namespace orbisk::returns
