/*
 * Print dialog for a returns document. Loading copies the document id and numbers from the start
 * window and arms a timer. The timer's handler asks the server for up to three printers for this
 * workstation and lists the sub-documents that can be printed. Choosing an entry refills the
 * head-text and customer lists and sets the printer buttons. A button prints through the server's
 * drucken call or, for a fax printer, fills the shared AusgabeDaten and shows the fax window
 * modally. After that, the start window is given the document id and the dialog hides, keeping its
 * contents.
 */
#include "FMDruck.h"

#include "FMQXFax.h"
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
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <unistd.h>

namespace orbisk::returns {

using cacheapi::cache_factory;
using cacheapi::login;
using cacheapi::str_piece;

namespace {

const QString kopf_klasse = QStringLiteral("MALVORIN.Kopf");
const QString bar = QStringLiteral("|");
const QChar lf(QLatin1Char('\n'));

// Day 0 of the server's day numbers is 31 December 1840.
long long tageszahl(const QDate& d)
{
    // Example: 1 January 1841 gives 1, and 31 December 1840 gives 0.
    return QDate(1840, 12, 31).daysTo(d);
}

QString hostname()
{
    // Zeroed, with one byte held back from gethostname, so the name stays NUL-terminated even when
    // it is cut short.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

bool nur_ziffern(const QString& s)
{
    // Compiled once. The + means an empty string does not count as digits.
    static const QRegularExpression ziffern(QStringLiteral("^[0-9]+$"));
    return ziffern.match(s).hasMatch();
}

QString in_quotes(QString s)
{
    // Inner quotes are doubled: a"b becomes "a""b".
    return QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}


}  // namespace

// A function-local static, so every caller shares one instance, created on first use.
AusgabeDaten& ausgabe_daten()
{
    static AusgabeDaten daten;
    return daten;
}

QString arbeitsplatz_name()
{
    // Falls back to computername when clientname is unset, empty or "console". Both are
    // lowercased.
    QString name = qEnvironmentVariable("clientname").toLower();
    if (name.isEmpty() || name == QLatin1String("console"))
        name = qEnvironmentVariable("computername").toLower();
    return name;
}

// "true" in any case counts as set, as does a number other than zero in the C locale. So " 1 " and
// "0.5" give true, while "0", "" and "yes" give false.
bool fax_flag(const QString& field)
{
    const QString flag = field.trimmed();
    if (flag.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool zahl = false;
    const double wert = QLocale::c().toDouble(flag, &zahl);
    return zahl && wert != 0;
}

// Builds the server expression for the fax printout, or an empty string when firma, filiale or
// belnr is not all digits, or when a customer document has a non-digit customer. Example: firma 1,
// filiale 2, belnr 300, customer 77 gives
// $$DruckenKu^QXTLUtils(1,2,300,54,"user","text",0,flag,"subnr",days,77). A supplier document uses
// DruckenLi and leaves the customer off.
QString fax_ausdruck(const FaxFelder& f)
{
    for (const QString& zahl : {f.firma, f.filiale, f.belnr})
        if (!nur_ziffern(zahl))
            return {};
    if (!f.lieferant && !nur_ziffern(f.kunde))
        return {};
    QStringList felder{f.firma, f.filiale, f.belnr, QStringLiteral("54"), in_quotes(f.user), in_quotes(f.kopftext),
                       QStringLiteral("0"), f.vorhanden ? QStringLiteral("1") : QStringLiteral("0"),
                       in_quotes(f.subnr), QString::number(tageszahl(f.retourdatum))};
    if (!f.lieferant)
        felder.append(f.kunde);
    return (f.lieferant ? QStringLiteral("$$DruckenLi^QXTLUtils(") : QStringLiteral("$$DruckenKu^QXTLUtils(")) +
           felder.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Lays out four labelled rows and a row of three printer buttons. The buttons start hidden and
// disabled until Timer1_Timer finds printers for them.
FMDruck::FMDruck(ReturnsState& state, FMStart& start)
    : Window(QStringLiteral("FMDruck")),
      lisub(new controls::ctCombo(this)),
      liKund(new controls::ctCombo(this)),
      LIKText(new controls::ctCombo(this)),
      TXTRetdat(new controls::GTMaskDate(this)),
      BUClose(new QPushButton(QStringLiteral("Verwerfen"), this)),
      Timer1(new platform::Timer(this, 5, true)),
      state_(state),
      start_(start)
{
    setWindowTitle(QStringLiteral("ORBISK Tavelund Einkauf - Drucken"));
    lisub->setObjectName(QStringLiteral("lisub"));
    lisub->set_columns({QStringLiteral("Subnr"), QStringLiteral("Retourdatum"), QStringLiteral("Status"),
                        QStringLiteral("Wert")},
                       {90, 80, 70, 80});
    liKund->setObjectName(QStringLiteral("liKund"));
    liKund->set_columns({QStringLiteral("Kund.-Nr."), QStringLiteral("Name")}, {70, 200});
    LIKText->setObjectName(QStringLiteral("LIKText"));
    LIKText->set_columns({QStringLiteral("Code"), QStringLiteral("Bezeichnung")}, {50, 220});
    TXTRetdat->setObjectName(QStringLiteral("TXTRetdat"));
    // The chosen sub-document shows its four columns in one line: room for all of them.
    lisub->setMinimumContentsLength(36);
    for (controls::ctCombo* c : {liKund, LIKText})
        c->setMinimumContentsLength(16);
    BUClose->setObjectName(QStringLiteral("BUClose"));

    auto* felder = new QGridLayout;
    const std::pair<const char*, QWidget*> zeilen[] = {
        {"Druck von:", lisub}, {"Kunde:", liKund}, {"Kopftext:", LIKText}, {"Retour-Datum:", TXTRetdat}};
    int zeile = 0;
    for (const auto& [text, feld] : zeilen) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(feld);
        felder->addWidget(label, zeile, 0);
        // Only the date field keeps its own width; the other fields stretch with the column.
        felder->addWidget(feld, zeile, 1, zeile == 3 ? Qt::AlignLeft : Qt::Alignment());
        ++zeile;
    }
    felder->setColumnStretch(1, 1);
    for (int i = 1; i <= 3; ++i) {
        // The buttons are indexed 1 to 3, matching the printer indexes in AusgabeDaten.
        BUDruck[i] = new QPushButton(QStringLiteral("Drucker%1").arg(i), this);
        BUDruck[i]->setObjectName(QStringLiteral("BUDruck%1").arg(i));
        BUDruck[i]->hide();
        BUDruck[i]->setEnabled(false);
        connect(BUDruck[i], &QPushButton::clicked, this, [this, i] { BUDruck_Click(i); });
    }
    auto* knoepfe = controls::button_row({BUDruck[1], BUDruck[2], BUDruck[3]}, {BUClose});
    auto* aussen = new QVBoxLayout(this);
    aussen->addLayout(felder);
    aussen->addStretch(1);
    aussen->addLayout(knoepfe);

    connect(Timer1, &platform::Timer::fired, this, &FMDruck::Timer1_Timer);
    connect(lisub, &controls::ctCombo::SelChange, this, &FMDruck::lisub_SelChange);
    // Both signals of the sub-document list rerun the same refill.
    connect(lisub, &controls::ctCombo::Click, this, &FMDruck::lisub_SelChange);
    connect(liKund, &controls::ctCombo::SelChange, this, &FMDruck::liKund_SelChange);
    connect(BUClose, &QPushButton::clicked, this, &FMDruck::BUClose_Click);
}

// The document is captured when the window loads. Hiding keeps the window loaded, so these values
// hold until it is unloaded.
void FMDruck::Form_Load()
{
    beleg_id_ = state_.beleg.beleg_id;
    belnr_ = start_.TXTBelnr->text();
    lnr_ = start_.txtLnr->text();
    // The server work is left to the timer, so it runs after the load has finished.
    Timer1->set_enabled(true);
}

void FMDruck::Timer1_Timer()
{
    // Switched off first, so the server calls run once per load.
    Timer1->set_enabled(false);
    AusgabeDaten& d = ausgabe_daten();
    const QString belnr = belnr_;
    cacheapi::server_use(QStringLiteral("FMDruck.Timer1_Timer"), [&] {
        QString arbeitsplatz = arbeitsplatz_name();
        const QString drucker = cache_factory()
                                    .ClassObject(kopf_klasse)
                                    .call(QStringLiteral("GetPrinter"), {db::Value(hostname()), db::Ref(arbeitsplatz)})
                                    .to_string();
        for (int i = 0; i < 3; ++i) {
            BUDruck[i + 1]->hide();
            // Each printer takes three pieces: name, button text and fax flag. Printer 1 reads
            // pieces 1–3, and printer 2 reads pieces 4–6. With an empty name, that button stays
            // hidden and its stored printer data keeps its earlier values.
            const QString name = str_piece(drucker, bar, 3 * i + 1);
            if (name.isEmpty())
                continue;
            d.drucker_name[i + 1] = name;
            d.drucker_fax[i + 1] = fax_flag(str_piece(drucker, bar, 3 * i + 3));
            BUDruck[i + 1]->setText(str_piece(drucker, bar, 3 * i + 2));
            BUDruck[i + 1]->show();
        }
        QString id = beleg_id_;
        const QString kl =
            cache_factory().ClassObject(QStringLiteral("MALVORIN.Pos")).call(QStringLiteral("TestKL"), {db::Ref(id)}).to_string();
        lisub->clear_items();
        if (str_piece(kl, bar, 1) == QLatin1String("1")) {
            lisub->add_item(QStringLiteral("Neuer Kundenbeleg"));
            lisub->set_item_key(lisub->item_count() - 1, QStringLiteral("K"));
        }
        if (str_piece(kl, bar, 2) == QLatin1String("1")) {
            lisub->add_item(QStringLiteral("Neuer Lieferantenbeleg"));
            lisub->set_item_key(lisub->item_count() - 1, QStringLiteral("L"));
        }
        for (const Unterbeleg& u : unterbelege_hol(beleg_id_)) {
            // Sub-documents with status 5 or higher are not offered.
            if (u.status >= 5)
                continue;
            lisub->add_item(unterbeleg_text(belnr, u, state_.stamm));
            // Key of an existing sub-document: kkr|subnr|knr|date|notnr. lisub_SelChange reads
            // pieces 2 to 5 back.
            lisub->set_item_key(lisub->item_count() - 1,
                                QStringList{u.kkr, u.subnr, u.knr, u.retourdatum.toString(QStringLiteral("dd.MM.yyyy")),
                                            u.notnr}
                                    .join(bar));
        }
        // Nothing is chosen, so the buttons stay disabled until the user picks an entry.
        lisub->set_current_index(-1);
    });
    TXTRetdat->set_date_value(platform::today());
    // Room for the printer buttons just shown; a saved size then wins.
    adjustSize();
    client::windowpos_hol(*this, QStringLiteral("FMDruck"));
}

QString FMDruck::gewaehlter_schluessel() const
{
    return lisub->item_key(lisub->current_index());
}

// Each shown button is enabled only when an entry is chosen, the head status is below 5 and, for a
// new customer document, a customer is given. Hidden buttons are left alone.
void FMDruck::knoepfe_setzen()
{
    const QString key = gewaehlter_schluessel();
    const bool offen = start_.kopf_status() < 5;
    const bool kunde_fehlt = key == QLatin1String("K") && liKund->text().isEmpty();
    for (int i = 1; i <= 3; ++i)
        if (!BUDruck[i]->isHidden())
            BUDruck[i]->setEnabled(!key.isEmpty() && offen && !kunde_fehlt);
}

void FMDruck::lisub_SelChange()
{
    const QString key = gewaehlter_schluessel();
    if (key.isEmpty())
        return;
    TXTRetdat->setEnabled(true);
    LIKText->setEnabled(true);
    cacheapi::server_use(QStringLiteral("FMDruck.lisub_SelChange"), [&] {
        QString kopftext, kopftext_hg, kopftext_lief;
        // Missing parameters leave all three default head texts empty.
        try {
            cacheapi::ObjectGuard para(cache_factory().OpenId(QStringLiteral("MALVORIN.Para"), login().firma));
            kopftext = para->get(QStringLiteral("KopfText")).to_string();
            kopftext_hg = para->get(QStringLiteral("KopfTexthg")).to_string();
            kopftext_lief = para->get(QStringLiteral("KopfTextlief")).to_string();
            para.close_quietly();
        } catch (const db::Error&) {
            // A company without parameters has no default head texts.
        }
        QString firma = login().firma;
        const QString liste =
            cache_factory().ClassObject(kopf_klasse).call(QStringLiteral("GetText"), {db::Ref(firma)}).to_string();
        LIKText->clear_items();
        // The empty first row, at index 0, stays chosen when no code matches the default.
        LIKText->add_item(QString());
        int vorwahl = 0;
        // The default head text is KopfText for a new customer document. For anything else it is
        // KopfTexthg or KopfTextlief, depending on the document's kopf_hg.
        const QString standard = key == QLatin1String("K") ? kopftext : state_.beleg.kopf_hg ? kopftext_hg : kopftext_lief;
        db::ResultSet rs = cache_factory().ResultSet(QStringLiteral("QX.XW"), QStringLiteral("Liste"));
        rs.execute({db::Value(liste)});
        while (rs.Next()) {
            const QString satz = rs.GetData(1).to_string();
            const QString code = str_piece(satz, bar, 1);
            LIKText->add_item(code + lf + str_piece(satz, bar, 2));
            LIKText->set_item_key(LIKText->item_count() - 1, code);
            if (!standard.isEmpty() && code == standard)
                vorwahl = LIKText->item_count() - 1;
        }
        cacheapi::obj_close(rs);
        LIKText->set_current_index(vorwahl);

        // An existing sub-document fixes the customer (piece 3), the head text (piece 5) and the
        // date (piece 4). If the head-text code is not in the list, the default chosen above
        // stays.
        if (!str_piece(key, bar, 2).isEmpty()) {
            const QString art = str_piece(key, bar, 1);
            if (art == QLatin1String("K")) {
                liKund->setEnabled(true);
                liKund->clear_items();
                liKund->add_item(str_piece(key, bar, 3));
                liKund->set_item_key(0, str_piece(key, bar, 3));
                liKund->set_current_index(0);
            } else {
                liKund->setEnabled(false);
            }
            const QString code = str_piece(key, bar, 5);
            for (int i = 0; i < LIKText->item_count(); ++i)
                if (LIKText->item_key(i) == code) {
                    LIKText->set_current_index(i);
                    break;
                }
            TXTRetdat->set_date_value(QDate::fromString(str_piece(key, bar, 4), QStringLiteral("dd.MM.yyyy")));
        } else {
            // A new customer document lists the customers of this document with none chosen, so
            // knoepfe_setzen keeps the buttons off until one is picked.
            if (key == QLatin1String("K")) {
                liKund->setEnabled(true);
                QString id = beleg_id_;
                const QString kunden = cache_factory()
                                           .ClassObject(QStringLiteral("MALVORIN.Pos"))
                                           .call(QStringLiteral("GetKunden"), {db::Value(firma), db::Ref(id)})
                                           .to_string();
                liKund->clear_items();
                db::ResultSet k = cache_factory().ResultSet(QStringLiteral("QX.XW"), QStringLiteral("Liste"));
                k.execute({db::Value(kunden)});
                while (k.Next()) {
                    const QString satz = k.GetData(1).to_string();
                    liKund->add_item(str_piece(satz, bar, 1) + lf + str_piece(satz, bar, 2));
                    liKund->set_item_key(liKund->item_count() - 1, str_piece(satz, bar, 1));
                }
                cacheapi::obj_close(k);
                liKund->set_current_index(-1);
            } else {
                liKund->setEnabled(false);
            }
            TXTRetdat->set_date_value(platform::today());
        }
    });
    // After the customer box is refilled: a customer left from the entry chosen before counts
    // for nothing.
    knoepfe_setzen();
}

void FMDruck::liKund_SelChange()
{
    knoepfe_setzen();
}

// Several arguments go by reference, so the server may change them. An answer of 1 passes
// silently, 2 gives a warning, and anything else an information box. The return only tells whether
// the server call went through, so BUDruck_Click carries on after either message.
bool FMDruck::drucken(int index)
{
    AusgabeDaten& d = ausgabe_daten();
    const QString key = gewaehlter_schluessel();
    QString firma = login().firma, filiale = login().filiale, drucker = d.drucker_name[index], user = user_code(),
            kopftext = LIKText->item_key(LIKText->current_index()), art = str_piece(key, bar, 1),
            subnr = str_piece(key, bar, 2), kunde = liKund->text();
    // vorhanden is set for an existing sub-document, one with a subnr.
    bool falsch = false, vorhanden = !subnr.isEmpty();
    long long antwort = 0;
    const bool ok = cacheapi::server_use(QStringLiteral("FMDruck.BUDruck_Click drucken"), [&] {
        antwort = cache_factory()
                      .ClassObject(kopf_klasse)
                      .call(QStringLiteral("drucken"),
                            {db::Ref(firma), db::Ref(filiale), db::Value(belnr_), db::Ref(drucker),
                             db::Ref(user), db::Ref(kopftext), db::Ref(art), db::Ref(falsch), db::Ref(vorhanden),
                             db::Ref(subnr), db::Value(TXTRetdat->date_value()), db::Ref(kunde)})
                      .to_int();
    });
    // 2: the server kept the sub-document as printed, but its print queue did not take the printout.
    if (ok && antwort == 2)
        platform::msg_box(QStringLiteral("Beleg als gedruckt vermerkt, aber vom Drucker nicht angenommen.\n"
                                         "Bitte den Beleg erneut drucken, sobald der Drucker bereit ist."),
                          platform::MsgButtons::ok, platform::MsgIcon::warning, windowTitle(), this);
    else if (ok && antwort != 1)
        platform::msg_box(QStringLiteral("Beleg kann nicht gedruckt werden"), platform::MsgButtons::ok,
                          platform::MsgIcon::information, windowTitle(), this);
    return ok;
}

// Fills the fax fields of the shared AusgabeDaten for FMQXFax. When the expression cannot be built
// or the date is invalid, it shows a message and still returns true.
bool FMDruck::faxen(int index)
{
    (void)index;
    AusgabeDaten& d = ausgabe_daten();
    const QString key = gewaehlter_schluessel();
    const QString art = str_piece(key, bar, 1), belnr = belnr_;
    FaxFelder f{login().firma, login().filiale, belnr, user_code(), LIKText->item_key(LIKText->current_index()),
                str_piece(key, bar, 2), liKund->text(), !str_piece(key, bar, 2).isEmpty(), art == QLatin1String("L"),
                TXTRetdat->date_value()};
    d.fax_retdat = TXTRetdat->date_value();
    d.fax_druck[2] = QStringLiteral("TL");
    d.fax_beleg[1] = belnr;
    // For a supplier document the fax goes to the supplier number taken at load; otherwise it goes
    // to the customer shown.
    d.fax_beleg[3] = f.lieferant ? lnr_ : liKund->text();
    d.fax_druck[1] = fax_ausdruck(f);
    if (d.fax_druck[1].isEmpty() || !d.fax_retdat.isValid()) {
        platform::msg_box(QStringLiteral("Dokument kann nicht gefaxt werden"), platform::MsgButtons::ok,
                          platform::MsgIcon::information, QStringLiteral("Orbisk Faxen"), this);
        return true;
    }
    const bool ok = cacheapi::server_use(QStringLiteral("FMDruck.BUDruck_Click GetFaxdat"), [&] {
        d.fax_beleg[2] = art;
        QString firma = login().firma;
        const QString daten = cache_factory()
                                  .ClassObject(kopf_klasse)
                                  .call(QStringLiteral("GetFaxdat"), {db::Ref(firma), db::Ref(d.fax_beleg[2]),
                                                                     db::Ref(d.fax_beleg[3])})
                                  .to_string();
        // The answer's pieces are the fax number, the company contact and the contact.
        d.fax_nr = str_piece(daten, bar, 1);
        d.fax_firmakontakt = str_piece(daten, bar, 2);
        d.fax_kontakt = str_piece(daten, bar, 3);
        d.fax_betreff = QStringLiteral("TL ") + belnr;
    });
    if (!ok)
        return false;
    // FMQXFax reads the fax fields set above. It is unloaded once the modal show returns.
    auto* fax = new FMQXFax(state_);
    fax->show_modal(this);
    fax->unload();
    return true;
}

void FMDruck::BUDruck_Click(int index)
{
    // Indexes outside 1 to 3 are ignored. The chosen printer's fax flag then picks faxing or
    // printing.
    if (index < 1 || index > 3)
        return;
    const bool ok = ausgabe_daten().drucker_fax[index] ? faxen(index) : drucken(index);
    if (!ok)
        return;
    // The document that was printed, not whatever row the list has chosen meanwhile.
    start_.beleg_nach_ausgabe(beleg_id_);
    hide_window();
}

void FMDruck::BUClose_Click()
{
    // Only hides, so the lists and choices stay for the next show while the window remains loaded.
    hide_window();
}

void FMDruck::Form_Unload(bool& cancel)
{
    (void)cancel;
    // Never cancels; it only saves the window position under the same key that Timer1_Timer reads.
    client::windowpos_speich(*this, QStringLiteral("FMDruck"));
}

}  // namespace orbisk::returns
