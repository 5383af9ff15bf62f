/*
 * Books one sub-document of the current document. Form_Load lists the sub-documents of kind "L"
 * with status 2, and the Verbuchen button stays disabled until one is chosen. BUSpeich_Click sends
 * the chosen sub number to the header class's Verbuch method, then reports the answer. An answer
 * inside the status range also becomes the selection of the main window's status box. The window
 * hides after every attempt, whether the server use succeeded or not.
 */
#include "FMVerbuch.h"

#include "FMStart.h"
#include "Unterbelege.h"

#include "cacheapi.h"
#include "cacheapi_text.h"
#include "controls/PlainControls.h"
#include "platform/MessageBox.h"
#include "windowpos.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orbisk::returns {

FMVerbuch::FMVerbuch(ReturnsState& state, FMStart& start)
    : Window(QStringLiteral("FMVerbuch")),
      lisub(new controls::ctCombo(this)),
      CHVerb(new QCheckBox(QStringLiteral("WÜS Verbuchen"), this)),
      BUSpeich(new QPushButton(QStringLiteral("Verbuchen"), this)),
      BUClose(new QPushButton(QStringLiteral("Verwerfen"), this)),
      state_(state),
      start_(start)
{
    setWindowTitle(QStringLiteral("ORBISK Tavelund Einkauf - Verbuchen"));
    lisub->setObjectName(QStringLiteral("lisub"));
    lisub->set_columns({QStringLiteral("Subnr"), QStringLiteral("Retourdatum"), QStringLiteral("Status"),
                        QStringLiteral("Wert")},
                       {70, 80, 70, 80});
    // At least 36 characters wide, so the four columns stay readable when the box is closed.
    lisub->setMinimumContentsLength(36);
    CHVerb->setObjectName(QStringLiteral("CHVerb"));
    BUSpeich->setObjectName(QStringLiteral("BUSpeich"));
    BUClose->setObjectName(QStringLiteral("BUClose"));
    // Only a chosen entry enables booking; see lisub_SelChange.
    BUSpeich->setEnabled(false);

    auto* felder = new QGridLayout;
    auto* label = new QLabel(QStringLiteral("Verbuchen von:"), this);
    label->setBuddy(lisub);
    felder->addWidget(label, 0, 0);
    felder->addWidget(lisub, 0, 1);
    felder->addWidget(CHVerb, 1, 1);
    felder->setColumnStretch(1, 1);
    auto* knoepfe = controls::button_row({}, {BUSpeich, BUClose});
    auto* aussen = new QVBoxLayout(this);
    aussen->addLayout(felder);
    aussen->addStretch(1);
    aussen->addLayout(knoepfe);

    connect(lisub, &controls::ctCombo::SelChange, this, &FMVerbuch::lisub_SelChange);
    connect(BUSpeich, &QPushButton::clicked, this, &FMVerbuch::BUSpeich_Click);
    connect(BUClose, &QPushButton::clicked, this, &FMVerbuch::BUClose_Click);
}

void FMVerbuch::Form_Load()
{
    // Fixed at load: the booking sends this number even if the main window shows another document
    // by then.
    belnr_ = start_.TXTBelnr->text();
    const QString belnr = belnr_;
    cacheapi::server_use(QStringLiteral("FMVerbuch.Form_Load"), [&] {
        for (const Unterbeleg& u : unterbelege_hol(state_.beleg.beleg_id)) {
            // Only status 2 entries of kind "L" are offered. A status 3 entry, or any "K" entry,
            // is skipped.
            if (u.status != 2 || u.kkr != QLatin1String("L"))
                continue;
            lisub->add_item(unterbeleg_text(belnr, u, state_.stamm));
            // The key is kind|subnr, for example "L|2"; BUSpeich_Click takes piece 2 as the sub
            // number.
            lisub->set_item_key(lisub->item_count() - 1, u.kkr + QLatin1Char('|') + u.subnr);
        }
    });
    // Nothing is chosen at first, and the button is disabled again in case setting the index
    // changed it.
    lisub->set_current_index(-1);
    BUSpeich->setEnabled(false);
    client::windowpos_hol(*this, QStringLiteral("FMVerbuch"));
}

void FMVerbuch::lisub_SelChange()
{
    // Index -1, meaning nothing chosen, disables the button.
    BUSpeich->setEnabled(lisub->current_index() >= 0);
}

void FMVerbuch::BUSpeich_Click()
{
    const QString titel = QStringLiteral("RBISK Tavelund Einkauf - Verbuchen");
    QString subnr = cacheapi::str_piece(lisub->item_key(lisub->current_index()), QStringLiteral("|"), 2);
    // Without a sub number no server call is made and the window stays open.
    if (subnr.isEmpty())
        return;
    QString firma = cacheapi::login().firma, filiale = cacheapi::login().filiale;
    long long antwort = 0;
    const bool ok = cacheapi::server_use(QStringLiteral("FMVerbuch.BUSpeich_Click Verbuch"), [&] {
        antwort = cacheapi::cache_factory()
                      .ClassObject(QStringLiteral("MALVORIN.Kopf"))
                      .call(QStringLiteral("Verbuch"),
                            {db::Ref(firma), db::Ref(filiale), db::Value(belnr_), db::Ref(subnr),
                             db::Value(user_code()), db::Value(CHVerb->isChecked() ? 1 : 0)})
                      .to_int();
    });
    if (!ok) {
        hide_window();
        return;
    }
    // Only a status the box has is shown; anything else is a failure number.
    if (antwort >= 1 && antwort < status_anz) {
        platform::msg_box(QStringLiteral("Ohne Fehler verbucht"), platform::MsgButtons::ok,
                          platform::MsgIcon::information, titel, this);
        // For example, an answer of 3 selects entry 3 of the main window's status box.
        start_.LIStatus->set_current_index(int(antwort));
    } else {
        platform::msg_box(QStringLiteral("Mit Fehler ") + QString::number(antwort) + QStringLiteral(" verbucht"),
                          platform::MsgButtons::ok, platform::MsgIcon::information, titel, this);
    }
    // Reached after either message, so the dialog always closes once the server has answered.
    hide_window();
}

void FMVerbuch::BUClose_Click()
{
    hide_window();
}

void FMVerbuch::Form_Unload(bool& cancel)
{
    (void)cancel;
    client::windowpos_speich(*this, QStringLiteral("FMVerbuch"));
}

}  // namespace orbisk::returns
