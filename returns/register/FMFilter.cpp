/*
 * Builds the list filter dialog, loads the saved filter into its fields, and turns the fields back
 * into one "|"-joined record. Form_Load first sets defaults: status names from the main window's
 * state, departments from the server, and a date range. It then overlays the saved record field by
 * field and reruns the supplier and customer lookups so the name fields match the numbers. Both
 * save paths go through satz(). "Suchen" additionally uppercases the search text and requires a
 * known supplier before saving, and after saving it asks the main window to refill its list. Names
 * come from the "lname" and "kname" class methods of MALVORIN.Kopf through name_hol.
 */
#include "FMFilter.h"

#include "FMStart.h"
#include "FilterSatz.h"
#include "KopfRegeln.h"

#include "DateField.h"
#include "OrbiskSu.h"
#include "ProgramVariant.h"
#include "cacheapi.h"
#include "cacheapi_text.h"
#include "controls/PlainControls.h"
#include "text/WindowText.h"
#include "windowpos.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

namespace orbisk::returns {

using cacheapi::cache_factory;
using cacheapi::login;

namespace {

const QString kopf_klasse = QStringLiteral("MALVORIN.Kopf");

// The numeric value of a text as its leading number gives it: 0 for none.
double zahlwert(const QString& text)
{
    // Matches optional blanks, an optional sign, at least one digit, and an optional "." fraction
    // at the very start. "  12.5abc" gives 12.5, while ".5" and "abc" give 0 because a digit must
    // come first.
    static const QRegularExpression zahl(QStringLiteral("^\\s*[-+]?\\d+(\\.\\d+)?"));
    const QRegularExpressionMatch m = zahl.match(text);
    // The capture can include the leading blanks, so it is trimmed before conversion.
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0;
}

}  // namespace

FMFilter::FMFilter(FMStart& start)
    : Window(QStringLiteral("FMFilter")),
      LIStatus(new controls::ctCombo(this)),
      TXTDatumVon(new controls::GTMaskDate(this)),
      TXTDatumBis(new controls::GTMaskDate(this)),
      LIAbt(new controls::ctCombo(this)),
      txtLnr(new controls::TextBox(this)),
      TXTLName(new controls::TextBox(this)),
      TXTPaketnr(new controls::TextBox(this)),
      TXTKnr(new controls::TextBox(this)),
      TXTKName(new controls::TextBox(this)),
      txtsu(new controls::TextBox(this)),
      BULSu(new QPushButton(this)),
      BUKuSu(new QPushButton(this)),
      BUAsu(new QPushButton(this)),
      BUSpeich(new QPushButton(QStringLiteral("Speichern"), this)),
      BUSuch(new QPushButton(QStringLiteral("Suchen"), this)),
      BUClose(new QPushButton(QStringLiteral("Verwerfen"), this)),
      start_(start)
{
    setWindowTitle(QStringLiteral("ORBISK Tavelund Einkauf - Filter"));
    struct Name {
        QWidget* w;
        const char* name;
    };
    for (const Name& n : {Name{LIStatus, "LIStatus"}, Name{TXTDatumVon, "TXTDatumVon"}, Name{TXTDatumBis, "TXTDatumBis"},
                          Name{LIAbt, "LIAbt"}, Name{txtLnr, "txtLnr"}, Name{TXTLName, "TXTLName"},
                          Name{TXTPaketnr, "TXTPaketnr"}, Name{TXTKnr, "TXTKnr"}, Name{TXTKName, "TXTKName"},
                          Name{txtsu, "txtsu"}, Name{BULSu, "BULSu"}, Name{BUKuSu, "BUKuSu"}, Name{BUAsu, "BUAsu"},
                          Name{BUSpeich, "BUSpeich"}, Name{BUSuch, "BUSuch"}, Name{BUClose, "BUClose"}})
        n.w->setObjectName(QString::fromLatin1(n.name));
    // The name fields are written only by the lookups, never by the user.
    for (controls::TextBox* anzeige : {TXTLName, TXTKName}) {
        anzeige->setReadOnly(true);
        anzeige->setFocusPolicy(Qt::NoFocus);
    }
    // The record joins its fields with "|": the fields cannot hold one. The supplier is a number.
    txtLnr->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    // Combined with the digits-only validator, this caps the supplier number at lnr_stellen
    // digits.
    txtLnr->setMaxLength(lnr_stellen);
    TXTKnr->setMaxLength(knr_stellen);
    // Allows U+0000 to U+007B and U+007D to U+00FF, that is, Latin-1 without "|" (U+007C).
    const QRegularExpression ohne_strich(QStringLiteral("[\\x{0000}-\\x{007B}\\x{007D}-\\x{00FF}]*"));
    for (controls::TextBox* t : {TXTPaketnr, TXTKnr, txtsu})
        t->setValidator(new QRegularExpressionValidator(ohne_strich, this));
    for (QPushButton* b : {BULSu, BUKuSu, BUAsu}) {
        b->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        b->setToolTip(QStringLiteral("Suchen"));
    }
    LIAbt->set_columns({QStringLiteral("Abt"), QStringLiteral("Bezeichnung")});
    controls::make_default_button(*BUSuch);
    controls::make_cancel_button(*BUClose);

    const QFontMetrics fm(font());
    // Width of a sample date plus four average characters. All five short fields share this width
    // so they line up.
    const int zahl_breite = fm.horizontalAdvance(QStringLiteral("00.00.0000")) + fm.averageCharWidth() * 4;
    for (QWidget* w : std::initializer_list<QWidget*>{TXTDatumVon, TXTDatumBis, txtLnr, TXTKnr, TXTPaketnr})
        w->setFixedWidth(zahl_breite);

    // Seven rows of label and field. Column 3 holds the name fields and is the only one that
    // stretches.
    auto* felder = new QGridLayout;
    auto label = [this](const char* t) { return new QLabel(QString::fromUtf8(t), this); };
    felder->addWidget(label("Status:"), 0, 0);
    felder->addWidget(LIStatus, 0, 1, 1, 3);
    felder->addWidget(label("Druckdatum von:"), 1, 0);
    auto* datum = new QHBoxLayout;
    datum->addWidget(TXTDatumVon);
    datum->addWidget(label("bis"));
    datum->addWidget(TXTDatumBis);
    datum->addStretch(1);
    felder->addLayout(datum, 1, 1, 1, 3);
    felder->addWidget(label("Abteilung:"), 2, 0);
    felder->addWidget(LIAbt, 2, 1, 1, 3);
    felder->addWidget(label("Lieferant:"), 3, 0);
    felder->addWidget(txtLnr, 3, 1);
    felder->addWidget(BULSu, 3, 2);
    felder->addWidget(TXTLName, 3, 3);
    felder->addWidget(label("Paket-Nr.:"), 4, 0);
    felder->addWidget(TXTPaketnr, 4, 1);
    felder->addWidget(label("Kunde:"), 5, 0);
    felder->addWidget(TXTKnr, 5, 1);
    felder->addWidget(BUKuSu, 5, 2);
    felder->addWidget(TXTKName, 5, 3);
    felder->addWidget(label("Text / Artikel:"), 6, 0);
    auto* text = new QHBoxLayout;
    text->addWidget(txtsu, 1);
    text->addWidget(BUAsu);
    felder->addLayout(text, 6, 1, 1, 3);
    felder->setColumnStretch(3, 1);
    felder->setColumnMinimumWidth(3, fm.averageCharWidth() * 32);

    auto* knoepfe = controls::button_row({}, {BUSuch, BUSpeich, BUClose});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(felder);
    layout->addStretch(1);
    layout->addLayout(knoepfe);
    // The dialog cannot shrink below the size its layout asks for.
    setMinimumSize(layout->sizeHint());
    resize(layout->sizeHint());

    connect(BUSpeich, &QPushButton::clicked, this, &FMFilter::BUSpeich_Click);
    connect(BUSuch, &QPushButton::clicked, this, &FMFilter::BUSuch_Click);
    connect(BUClose, &QPushButton::clicked, this, &FMFilter::BUClose_Click);
    connect(txtLnr, &controls::TextBox::LostFocus, this, &FMFilter::txtLnr_LostFocus);
    connect(TXTKnr, &controls::TextBox::LostFocus, this, &FMFilter::TXTKnr_LostFocus);
    connect(txtsu, &controls::TextBox::LostFocus, this, &FMFilter::txtsu_LostFocus);
    connect(BULSu, &QPushButton::clicked, this, &FMFilter::BULSu_Click);
    connect(BUKuSu, &QPushButton::clicked, this, &FMFilter::BUKuSu_Click);
    connect(BUAsu, &QPushButton::clicked, this, &FMFilter::BUAsu_Click);
}

void FMFilter::Form_Load()
{
    client::windowpos_hol(*this, QStringLiteral("FMFilter"));
    // Default range from 1 January 2000 to today. It stays in place when no filter has been saved.
    TXTDatumVon->set_date_value(QDate(2000, 1, 1));
    TXTDatumBis->set_date_value(platform::today());
    // The combo's index is the status number that satz() writes. Item 0 is the first entry of
    // status_text.
    for (const QString& name : start_.state().stamm.status_text)
        LIStatus->add_item(name);
    LIStatus->set_current_index(0);
    abteilungen_laden();

    const QString gespeichert = filter_satz_lesen();
    // With no saved record, only the defaults apply.
    if (gespeichert.isEmpty())
        return;
    // Record layout: 0 status, 1 and 2 dates, 3 department key, 4 supplier, 5 package number, 6
    // customer, 7 search text.
    const QStringList f = filter_satz_felder(gespeichert);
    // The status comes from its leading number, and an out-of-range value falls back to item 0.
    // For example, "3" selects item 3, while "" or "9" with six items selects item 0.
    const int status = int(zahlwert(f[0]));
    LIStatus->set_current_index(status >= 0 && status < LIStatus->item_count() ? status : 0);
    TXTDatumVon->set_date_value(filter_datum_lesen(f[1]));
    TXTDatumBis->set_date_value(filter_datum_lesen(f[2]));
    // The department is matched by key. A key no item carries leaves the selection as it was.
    for (int i = 0; i < LIAbt->item_count(); ++i) {
        if (LIAbt->item_key(i) == f[3]) {
            LIAbt->set_current_index(i);
            break;
        }
    }
    txtLnr->setText(f[4]);
    // The supplier is looked up right after its number is set. An unknown number shows its message
    // box while the dialog loads.
    txtLnr_LostFocus();
    TXTPaketnr->setText(f[5]);
    TXTKnr->setText(f[6]);
    txtsu->setText(f[7]);
    // The customer lookup runs last, after package number and search text are set.
    TXTKnr_LostFocus();
}

void FMFilter::Form_Unload(bool&)
{
    client::windowpos_speich(*this, QStringLiteral("FMFilter"));
}

void FMFilter::abteilungen_laden()
{
    struct Abteilung {
        QString text, key;
    };
    // Departments are first collected in a local vector and added to the box only after the server
    // call. A failed call therefore leaves just the empty item.
    std::vector<Abteilung> abt;
    const QString firma = login().firma;
    const bool ok = cacheapi::server_use(QStringLiteral("FMFilter.Form_Load AbtnrAlle"), [&] {
        db::ResultSet rs = cache_factory().ResultSet(QStringLiteral("QX.ParABTNR"), QStringLiteral("AbtnrAlle"));
        rs.execute({});
        while (rs.Next()) {
            // The query returns the departments of every company. Only rows whose column 1 equals
            // the login company are kept.
            if (rs.GetData(1).to_string() != firma)
                continue;
            const QString nr = rs.GetData(2).to_string();
            // Display text is the number, a line feed and column 3, passed through zeichen_wandel.
            // The bare number becomes the item key.
            abt.push_back({cacheapi::zeichen_wandel(nr + QChar(10) + rs.GetData(3).to_string(), QStringLiteral("ORBISK"),
                                                    false),
                           nr});
        }
        cacheapi::obj_close(rs);
    });
    LIAbt->clear_items();
    // Item 0 has an empty key, so choosing it writes an empty department field into the record.
    LIAbt->add_item(QString());
    LIAbt->set_item_key(0, QString());
    if (!ok)
        return;
    for (const Abteilung& a : abt) {
        LIAbt->add_item(a.text);
        LIAbt->set_item_key(LIAbt->item_count() - 1, a.key);
    }
}

QString FMFilter::satz() const
{
    const int status = LIStatus->current_index();
    // Only status indexes 1 to 5 are written as a number; index 0 writes an empty field. For
    // example, index 3 gives "3|…" and index 0 gives "|…".
    const QStringList f{status >= 1 && status <= 5 ? QString::number(status) : QString(),
                        filter_datum_text(TXTDatumVon->date_value()),
                        filter_datum_text(TXTDatumBis->date_value()),
                        LIAbt->item_key(LIAbt->current_index()),
                        txtLnr->text(),
                        TXTPaketnr->text(),
                        TXTKnr->text(),
                        txtsu->text()};
    return f.join(QLatin1Char('|'));
}

void FMFilter::hinweis(const QString& text)
{
    platform::msg_box(text, platform::MsgButtons::ok, platform::MsgIcon::information, start_.windowTitle(), this);
}

bool FMFilter::daten_lesbar()
{
    // The && stops at the first unreadable date, so the second date is not checked and no second
    // box appears.
    return client::date_readable(*TXTDatumVon, start_.windowTitle(), this) &&
           client::date_readable(*TXTDatumBis, start_.windowTitle(), this);
}

void FMFilter::BUSpeich_Click()
{
    // An unreadable date would be saved as no condition: the user corrects it first.
    if (!daten_lesbar())
        return;
    filter_satz_speichern(satz());
    hide_window();
}

void FMFilter::BUSuch_Click()
{
    // Uppercased here too, so the saved record holds the uppercase text even if the field never
    // lost focus.
    txtsu->setText(text::to_upper(txtsu->text()));
    if (!daten_lesbar())
        return;
    // An unknown supplier or a failed server call stops the search before anything is saved.
    if (!lieferant_pruefen())
        return;
    filter_satz_speichern(satz());
    start_.belegliste_hol();
    hide_window();
}

void FMFilter::BUClose_Click()
{
    hide_window();
}

// Returns an empty string when the server knows no such number, and nullopt only when server_use
// reports failure. context labels the call for server_use.
std::optional<QString> FMFilter::name_hol(const QString& methode, const QString& nr, const QString& context)
{
    QString name;
    if (!cacheapi::server_use(context, [&] {
            QString firma = login().firma;
            name = cache_factory().ClassObject(kopf_klasse).call(methode, {db::Ref(firma), db::Value(nr)}).to_string();
        }))
        return std::nullopt;
    return name;
}

bool FMFilter::lieferant_pruefen()
{
    // An empty supplier field clears the shown name and passes the check without a server call.
    if (txtLnr->text().isEmpty()) {
        TXTLName->clear();
        return true;
    }
    const std::optional<QString> name =
        name_hol(QStringLiteral("lname"), txtLnr->text(), QStringLiteral("FMFilter.txtLnr_LostFocus lname"));
    if (!name)
        return false;
    // An unknown supplier shows a message, puts the focus back in the field and fails the check.
    if (name->isEmpty()) {
        hinweis(QStringLiteral("Lieferant nicht gespeichert"));
        txtLnr->setFocus();
        return false;
    }
    TXTLName->setText(*name);
    return true;
}

void FMFilter::txtLnr_LostFocus()
{
    lieferant_pruefen();
}

void FMFilter::TXTKnr_LostFocus()
{
    // The older build looks up any text but the empty one, 0 included.
    const bool aelter = client::program_variant() == client::ProgramVariant::ReturnsOlderBuild;
    // In the older build, only an empty field skips the lookup, and the field is kept as typed.
    // Otherwise, any text whose leading number is 0 ("", "0", "abc") is cleared and skips the
    // lookup. BUSuch_Click does not check the customer, so an unknown one still searches.
    if (aelter ? TXTKnr->text().isEmpty() : zahlwert(TXTKnr->text()) == 0) {
        if (!aelter)
            TXTKnr->clear();
        TXTKName->clear();
        return;
    }
    const std::optional<QString> name =
        name_hol(QStringLiteral("kname"), TXTKnr->text(), QStringLiteral("FMFilter.TXTKnr_LostFocus kname"));
    // A failed server call leaves both customer fields as they were, with no message.
    if (!name)
        return;
    if (name->isEmpty()) {
        hinweis(QStringLiteral("Kunde nicht gespeichert"));
        TXTKnr->setFocus();
        return;
    }
    TXTKName->setText(*name);
}

void FMFilter::txtsu_LostFocus()
{
    txtsu->setText(text::to_upper(txtsu->text()));
}

void FMFilter::BULSu_Click()
{
    const QString nr = OrbiskSu::qx_lnr_su();
    // An empty result from the search dialog leaves the field and name untouched.
    if (!nr.isEmpty()) {
        txtLnr->setText(nr);
        txtLnr_LostFocus();
    }
}

void FMFilter::BUKuSu_Click()
{
    const QString nr = OrbiskSu::qx_knr_su();
    if (!nr.isEmpty()) {
        TXTKnr->setText(nr);
        TXTKnr_LostFocus();
    }
}

void FMFilter::BUAsu_Click()
{
    const QString nr = OrbiskSu::qx_ar_su();
    if (nr.isEmpty())
        return;
    // Picked article numbers are appended with ",". For example, "4711" followed by a pick of
    // "0815" gives "4711,0815".
    txtsu->setText(txtsu->text().isEmpty() ? nr : txtsu->text() + QLatin1Char(',') + nr);
}

}  // namespace orbisk::returns
