/*
 * Edits the MDE program call, kept in local settings under "Malvorin"/"MDEPar", and the company's
 * MALVORIN.Para record: three header text codes, three permission codes and the default valuation
 * kind. Form_Load reads both sources and fills the three header text boxes from the text list that
 * GetText and the "QX.XW" query give. Saving is allowed only when that server read succeeded. It
 * checks the codes, writes the local settings, then opens or creates the Para object, sets every
 * field and saves it.
 */
#include "FMMdepar.h"

#include "cacheapi.h"
#include "controls/PlainControls.h"
#include "windowpos.h"

#include "platform/MessageBox.h"
#include "platform/Settings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace orbisk::returns {

using cacheapi::cache_factory;
using cacheapi::login;

namespace {

const QString para_klasse = QStringLiteral("MALVORIN.Para");
const QString app = QStringLiteral("Malvorin");
const QString mdepar = QStringLiteral("MDEPar");

// Valuation kind and its item, in the box's order.
struct Bewertung {
    const char* art;
    const char* text;
};
// Each kind's letter is the first character of its text. Saving stores currentText().left(1), so
// "Aktueller Einstand" is stored as "A".
constexpr Bewertung bewertungen[] = {
    {"D", "Durchschnittlicher Einstand"}, {"A", "Aktueller Einstand"}, {"L", "Letzter Einstand"}};

// MALVORIN.Para of the company; a null object when the company has none yet.
cacheapi::ObjectGuard para_oeffnen()
{
    // Opens the Para of the login company by id. A "no object" error gives an empty guard, and any
    // other db::Error is rethrown.
    QString firma = login().firma;
    try {
        return cache_factory().OpenId(para_klasse, firma);
    } catch (const db::Error& e) {
        if (!e.is_no_object())
            throw;
        return {};
    }
}

}  // namespace

FMMdepar::FMMdepar()
    : Window(QStringLiteral("FMMdepar")),
      TXTProg(new controls::TextBox(this)),
      TXTData(new controls::TextBox(this)),
      LIKText(new controls::ctCombo(this)),
      LIKTextLief(new controls::ctCombo(this)),
      LIKTextHg(new controls::ctCombo(this)),
      TXTBercls(new controls::TextBox(this)),
      TXTBercb(new controls::TextBox(this)),
      TXTBercexpert(new controls::TextBox(this)),
      co_bewart(new QComboBox(this)),
      BUSpeich(new QPushButton(QStringLiteral("Speichern"), this)),
      BUClose(new QPushButton(QStringLiteral("Verwerfen"), this))
{
    setWindowTitle(QStringLiteral("ORBISK Tavelund - Parameter"));
    struct Name {
        QWidget* w;
        const char* name;
    };
    for (const Name& n : {Name{TXTProg, "TXTProg"}, Name{TXTData, "TXTData"}, Name{LIKText, "LIKText"},
                          Name{LIKTextLief, "LIKTextLief"}, Name{LIKTextHg, "LIKTextHg"}, Name{TXTBercls, "TXTBercls"},
                          Name{TXTBercb, "TXTBercb"}, Name{TXTBercexpert, "TXTBercexpert"},
                          Name{co_bewart, "co_bewart"}, Name{BUSpeich, "BUSpeich"}, Name{BUClose, "BUClose"}})
        n.w->setObjectName(QString::fromLatin1(n.name));
    // The box is editable and limited to Latin-1. Only the first character of whatever it shows is
    // saved.
    co_bewart->setEditable(true);
    co_bewart->lineEdit()->setValidator(controls::make_latin1_validator(co_bewart));
    const QFontMetrics fm(font());
    // Two columns each: code and description.
    for (controls::ctCombo* c : {LIKText, LIKTextLief, LIKTextHg}) {
        c->set_columns({QStringLiteral("Code"), QStringLiteral("Bezeichnung")},
                       {fm.averageCharWidth() * 8, fm.averageCharWidth() * 34});
        c->setMinimumWidth(fm.averageCharWidth() * 36);
    }
    // The codes are digits; a value above 9 is refused with its message on saving.
    for (controls::TextBox* t : {TXTBercls, TXTBercb, TXTBercexpert}) {
        // Up to three digits can be typed, so "12" is accepted here and refused later by
        // codes_pruefen.
        t->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
        t->setFixedWidth(fm.averageCharWidth() * 6);
    }
    controls::make_default_button(*BUSpeich);
    controls::make_cancel_button(*BUClose);

    auto* felder = new QGridLayout;
    auto label = [this](const char* t) { return new QLabel(QString::fromUtf8(t), this); };
    int row = 0;
    felder->addWidget(label("MDE-Programmaufruf:"), row++, 0, 1, 2);
    // Puts the label in column 0 and the field in column 1, then advances to the next row.
    auto zeile = [&](const char* text, QWidget* w, Qt::Alignment a = {}) {
        felder->addWidget(label(text), row, 0);
        felder->addWidget(w, row++, 1, a);
    };
    zeile("MDE-Startprogramm:", TXTProg);
    zeile("MDE-Datendatei:", TXTData);
    // Half a line of empty space separates the groups.
    felder->setRowMinimumHeight(row++, fm.height() / 2);
    zeile("Beleg Kopftext:", LIKText);
    zeile("Beleg Lieferant - Kopftext:", LIKTextLief);
    zeile("Beleg Lieferant - Kopftext Vozodov:", LIKTextHg);
    felder->setRowMinimumHeight(row++, fm.height() / 2);
    zeile("Berechtigungscode für LS-Artikel:", TXTBercls, Qt::AlignLeft);
    zeile("Berechtigungscode für B-Artikel:", TXTBercb, Qt::AlignLeft);
    zeile("Berechtigungscode Experte:", TXTBercexpert, Qt::AlignLeft);
    zeile("Standard Bewertungsart:", co_bewart);
    felder->setColumnStretch(1, 1);

    auto* knoepfe = controls::button_row({}, {BUSpeich, BUClose});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(felder);
    layout->addStretch(1);
    layout->addLayout(knoepfe);
    setMinimumSize(layout->sizeHint());
    resize(layout->sizeHint());

    connect(BUSpeich, &QPushButton::clicked, this, &FMMdepar::BUSpeich_Click);
    connect(BUClose, &QPushButton::clicked, this, &FMMdepar::BUClose_Click);
}

void FMMdepar::Form_Load()
{
    for (const Bewertung& b : bewertungen)
        co_bewart->addItem(QString::fromLatin1(b.text));
    // No valuation is selected unless the stored letter matches one of the three kinds.
    co_bewart->setCurrentIndex(-1);
    client::windowpos_hol(*this, QStringLiteral("FMMdepar"));
    // Program and data file come from local settings, so they show even when the server read
    // fails.
    TXTProg->setText(platform::settings::get(app, mdepar, QStringLiteral("Prog")));
    TXTData->setText(platform::settings::get(app, mdepar, QStringLiteral("Data")));

    QString kopftext, kopftext_hg, kopftext_lief, bewart;
    QStringList texte;
    geladen_ = cacheapi::server_use(QStringLiteral("FMMdepar.Form_Load"), [&] {
        // A company without Para leaves the code fields and bewart empty. The text list is still
        // read.
        if (cacheapi::ObjectGuard para = para_oeffnen()) {
            kopftext = para->get(QStringLiteral("KopfText")).to_string();
            kopftext_hg = para->get(QStringLiteral("KopfTexthg")).to_string();
            kopftext_lief = para->get(QStringLiteral("KopfTextlief")).to_string();
            TXTBercls->setText(para->get(QStringLiteral("BerCodeLS")).to_string());
            TXTBercb->setText(para->get(QStringLiteral("BerCodeB")).to_string());
            TXTBercexpert->setText(para->get(QStringLiteral("BerCodeExpert")).to_string());
            bewart = para->get(QStringLiteral("bewart")).to_string();
            para.close_quietly();
        }
        QString firma = login().firma;
        // GetText's result is the argument to the "Liste" query. Column 1 of each row is
        // "code|description".
        const db::Value liste = cache_factory().ClassObject(QStringLiteral("MALVORIN.Kopf"))
                                    .call(QStringLiteral("GetText"), {db::Ref(firma)});
        db::ResultSet rs = cache_factory().ResultSet(QStringLiteral("QX.XW"), QStringLiteral("Liste"));
        rs.execute({liste});
        while (rs.Next())
            texte.append(rs.GetData(1).to_string());
        cacheapi::obj_close(rs);
    });
    for (const Bewertung& b : bewertungen)
        if (bewart == QLatin1String(b.art))
            co_bewart->setCurrentText(QString::fromLatin1(b.text));

    struct Box {
        controls::ctCombo* box;
        // Refers to the local strings above, which outlive the loop.
        const QString& code;
    };
    // Each box is rebuilt with an empty item 0 and then one item per text. The key is the text
    // before the first "|", and the item shows code, line feed and the rest; for example,
    // "K1|Text" gives key "K1". The stored code selects its item. After a failed read, only the
    // empty item remains.
    for (const Box& b : {Box{LIKText, kopftext}, Box{LIKTextHg, kopftext_hg}, Box{LIKTextLief, kopftext_lief}}) {
        b.box->clear_items();
        b.box->add_item(QString());
        for (const QString& satz : texte) {
            const QString code = satz.section(QLatin1Char('|'), 0, 0);
            b.box->add_item(code + QChar(10) + satz.section(QLatin1Char('|'), 1));
            b.box->set_item_key(b.box->item_count() - 1, code);
            if (code == b.code)
                b.box->set_current_index(b.box->item_count() - 1);
        }
    }
    // Parameters that could not be read are not overwritten with empty fields.
    BUSpeich->setEnabled(geladen_);
}

void FMMdepar::Form_Unload(bool&)
{
    client::windowpos_speich(*this, QStringLiteral("FMMdepar"));
}

// Stops at the first field that fails, shows its message and focuses it. "" gives
// "Berechtigungscode fehlt", and "12" for LS gives the LS message.
bool FMMdepar::codes_pruefen()
{
    struct Code {
        controls::TextBox* feld;
        const char* meldung;
    };
    const Code codes[] = {{TXTBercls, "Berechtigung für Artikeltyp LS muss <10 sein"},
                          {TXTBercb, "Berechtigung für Artikeltyp B* muss <10 sein"},
                          {TXTBercexpert, "Berechtigung für Experten muss <10 sein"}};
    for (const Code& c : codes) {
        // An empty code would read as 0 at the next start and make everyone an expert.
        const QString text = c.feld->text().trimmed();
        bool zahl = false;
        // Blanks are trimmed first, so " 5 " passes as 5.
        const int wert = text.toInt(&zahl);
        if (zahl && wert >= 0 && wert <= 9)
            continue;
        platform::msg_box(text.isEmpty() ? QStringLiteral("Berechtigungscode fehlt") : QString::fromUtf8(c.meldung),
                          platform::MsgButtons::ok, platform::MsgIcon::none, QStringLiteral("Tavelund"), this);
        c.feld->setFocus();
        return false;
    }
    return true;
}

void FMMdepar::BUSpeich_Click()
{
    // Checked again even though the button is disabled without a successful load.
    if (!geladen_ || !codes_pruefen())
        return;
    // The local settings are written before the server call. If the server save then fails, the
    // settings stay saved and the dialog stays open.
    platform::settings::save(app, mdepar, QStringLiteral("Prog"), TXTProg->text());
    platform::settings::save(app, mdepar, QStringLiteral("Data"), TXTData->text());
    const bool ok = cacheapi::server_use(QStringLiteral("FMMdepar.BUSpeich_Click"), [&] {
        cacheapi::ObjectGuard offen = para_oeffnen();
        // With no Para for the company, a new one is created and its Firma is set from the login
        // company as a number.
        const bool neu = !offen;
        if (neu)
            offen = cache_factory().New(para_klasse);
        db::ServerObject& para = *offen;
        if (neu) {
            para.set(QStringLiteral("Firma"), db::Value::number(login().firma.toStdString()));
        }
        para.set(QStringLiteral("KopfText"), db::Value(LIKText->item_key(LIKText->current_index())));
        para.set(QStringLiteral("KopfTexthg"), db::Value(LIKTextHg->item_key(LIKTextHg->current_index())));
        para.set(QStringLiteral("KopfTextlief"), db::Value(LIKTextLief->item_key(LIKTextLief->current_index())));
        // One digit each, as the start-up and the server read them ("07" is 7).
        para.set(QStringLiteral("BerCodeLS"), db::Value(QString::number(TXTBercls->text().toInt())));
        para.set(QStringLiteral("BerCodeB"), db::Value(QString::number(TXTBercb->text().toInt())));
        para.set(QStringLiteral("BerCodeExpert"), db::Value(QString::number(TXTBercexpert->text().toInt())));
        // The first character of the shown text is stored. With nothing selected, the stored value
        // is an empty string.
        para.set(QStringLiteral("bewart"), db::Value(co_bewart->currentText().left(1)));
        para.sys_Save();
        offen.close();
    });
    // The dialog closes only when the server save succeeded.
    if (ok)
        hide_window();
}

void FMMdepar::BUClose_Click()
{
    hide_window();
}

}  // namespace orbisk::returns
