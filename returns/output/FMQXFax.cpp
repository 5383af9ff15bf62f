/*
 * Sends the fax job that the output dialog left in ausgabe_daten. Form_Load fills the four
 * editable fields from it, and "Faxen" passes them, together with the stored print expression,
 * document fields and return date, to the header class's Faxen method. The server's answer is
 * shown as success or failure, and the window hides after the answer or when the server use fails.
 */
#include "FMQXFax.h"

#include "FMDruck.h"
#include "Unterbelege.h"

#include "cacheapi.h"
#include "controls/PlainControls.h"
#include "platform/MessageBox.h"
#include "windowpos.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orbisk::returns {

FMQXFax::FMQXFax(ReturnsState& state)
    : Window(QStringLiteral("FMQXFax")),
      TXTFaxnr(new controls::TextBox(this)),
      TXTBetreff(new controls::TextBox(this)),
      TXTFirmakontakt(new controls::TextBox(this)),
      TXTKontakt(new controls::TextBox(this)),
      BUFax(new QPushButton(QStringLiteral("Faxen"), this)),
      BUClose(new QPushButton(QStringLiteral("Verwerfen"), this)),
      state_(state)
{
    setWindowTitle(QStringLiteral("ORBISK - Dokument Faxen"));
    auto* felder = new QGridLayout;
    // Each row gives the object name, the label text and the field; the grid places the label in
    // column 0 and the field in column 1.
    const std::tuple<const char*, const char*, controls::TextBox*> zeilen[] = {
        {"TXTFaxnr", "Faxnummer:", TXTFaxnr},
        {"TXTBetreff", "Betreff:", TXTBetreff},
        {"TXTFirmakontakt", "Empfänger:", TXTFirmakontakt},
        {"TXTKontakt", "Kontaktperson:", TXTKontakt}};
    int zeile = 0;
    for (const auto& [name, text, feld] : zeilen) {
        feld->setObjectName(QString::fromLatin1(name));
        // Each field is at least about 32 average characters wide.
        feld->setMinimumWidth(fontMetrics().averageCharWidth() * 32);
        // The label texts are read as UTF-8 because "Empfänger:" has a non-ASCII character; the
        // object names are plain ASCII.
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(feld);
        felder->addWidget(label, zeile, 0);
        felder->addWidget(feld, zeile, 1);
        ++zeile;
    }
    felder->setColumnStretch(1, 1);
    BUFax->setObjectName(QStringLiteral("BUFax"));
    BUClose->setObjectName(QStringLiteral("BUClose"));
    // As the default button, Faxen is pressed by Enter in any of the fields.
    BUFax->setDefault(true);
    BUFax->setAutoDefault(true);
    auto* knoepfe = controls::button_row({}, {BUFax, BUClose});
    auto* aussen = new QVBoxLayout(this);
    aussen->addLayout(felder);
    aussen->addStretch(1);
    aussen->addLayout(knoepfe);
    connect(BUFax, &QPushButton::clicked, this, &FMQXFax::BUFax_Click);
    connect(BUClose, &QPushButton::clicked, this, &FMQXFax::BUClose_Click);
}

void FMQXFax::Form_Load()
{
    // Only the four editable texts are read here. The print expression, document fields and return
    // date are read when Faxen is clicked.
    const AusgabeDaten& d = ausgabe_daten();
    TXTFaxnr->setText(d.fax_nr);
    TXTFirmakontakt->setText(d.fax_firmakontakt);
    TXTKontakt->setText(d.fax_kontakt);
    TXTBetreff->setText(d.fax_betreff);
    client::windowpos_hol(*this, QStringLiteral("FMQXFax"));
}

void FMQXFax::BUFax_Click()
{
    // A copy is taken, so the references passed below point into this copy rather than into the
    // shared data.
    AusgabeDaten d = ausgabe_daten();
    QString firma = cacheapi::login().firma, filiale = cacheapi::login().filiale, user = user_code();
    long long antwort = 0;
    const bool ok = cacheapi::server_use(QStringLiteral("FMQXFax.BUFax_Click Faxen"), [&] {
        db::ServerObject kopf = cacheapi::cache_factory().ClassObject(QStringLiteral("MALVORIN.Kopf"));
        // Order of arguments: firm, branch, print expression, kind, partner number, the four
        // edited texts, user, document type, document number, return date.
        const db::Value a = kopf.call(
            QStringLiteral("Faxen"),
            {db::Ref(firma), db::Ref(filiale), db::Ref(d.fax_druck[1]), db::Ref(d.fax_beleg[2]), db::Ref(d.fax_beleg[3]),
             db::Value(TXTFaxnr->text()), db::Value(TXTBetreff->text()), db::Value(TXTFirmakontakt->text()),
             db::Value(TXTKontakt->text()), db::Ref(user), db::Ref(d.fax_druck[2]), db::Ref(d.fax_beleg[1]),
             db::Ref(d.fax_retdat)});
        // Only the exact text "1" counts as success; any other answer, "01" included, gives the
        // failure message.
        antwort = a.to_string() == QLatin1String("1") ? 1 : 0;
        cacheapi::obj_close(kopf);
    });
    // When the server use fails, the window hides without a result message.
    if (!ok) {
        hide_window();
        return;
    }
    platform::msg_box(antwort == 1 ? QStringLiteral("Dokument dem Faxsystem fehlerfrei übergeben")
                                   : QStringLiteral("Dokument kann nicht gefaxt werden"),
                      platform::MsgButtons::ok, platform::MsgIcon::information, QStringLiteral("Orbisk Faxen"), this);
    hide_window();
}

void FMQXFax::BUClose_Click()
{
    hide_window();
}

void FMQXFax::Form_Unload(bool& cancel)
{
    (void)cancel;
    client::windowpos_speich(*this, QStringLiteral("FMQXFax"));
}

}  // namespace orbisk::returns
