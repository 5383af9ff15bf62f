/*
 * A single sale-search window serves the position editor. It is kept in a function-local QPointer
 * and shown modal through zeigen, which points pos_ at the calling editor for the duration of the
 * showing and clears it afterwards. On load it copies the article and customer numbers from the
 * editor, sets the start date and searches at once. BUSuch_Click asks the server for matching sale
 * lines and lists them, each row keyed by its whole "|"-separated record. A double-click writes
 * fields of that record into the editor, and for an editor without an article artikel_uebernehmen
 * also runs the editor's article lookup and fills descriptions, quantity, price and value. Closing
 * hides the window instead of unloading it.
 */
#include "FMSuKomm.h"

#include "FMPos.h"
#include "PosRechnen.h"

#include "DateField.h"
#include "OrbiskSu.h"
#include "cacheapi.h"
#include "cacheapi_text.h"
#include "windowpos.h"

#include "controls/Icons.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/MousePointer.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace orbisk::returns::positions {

using cacheapi::cache_factory;

namespace {

// Field separator of the records the server returns; every feld lambda in this file splits by it.
const QString bar = QStringLiteral("|");
// The first showing searches this many days back.
constexpr int tage_zurueck = 200;
// The descriptions of a position: characters 1 to 30 and 31 to 90.
constexpr int bez1_laenge = 30;
// text.mid(30, 60) in artikel_uebernehmen takes these, so a 100-character description keeps
// characters 1 to 90 and loses the last 10.
constexpr int bez2_laenge = 60;

// Function-local static, so the one window outlives each editor; the QPointer turns null if the
// window object is destroyed, which zeigen and geladen check.
QPointer<FMSuKomm>& das_fenster()
{
    static QPointer<FMSuKomm> fenster;
    return fenster;
}

// The list row of a sale line: number, date, customer, line, article, description, delivery
// note, internal and supplier invoice.
QString zeile(const QString& satz)
{
    auto feld = [&](int n) { return cacheapi::str_piece(satz, bar, n); };
    QString datum;
    try {
        // Only a non-empty field 2 goes through zahl_datum, so an empty one leaves the date column
        // blank without raising.
        if (!feld(2).isEmpty())
            datum = cacheapi::zahl_datum(feld(2)).toString(QStringLiteral("yyyy-MM-dd"));
    } catch (const cacheapi::InvalidDateError&) {
        // A sale without a readable date still shows.
    }
    // The nine texts follow the column order set up in build: field 13 goes under "Anr" and field
    // 5 under "Bezeichnung".
    const QChar lf(QLatin1Char('\n'));
    return feld(1) + lf + datum + lf + feld(3) + lf + feld(4) + lf + feld(13) + lf + feld(5) + lf + feld(8) + lf +
           feld(6) + lf + feld(7);
}

}  // namespace

void verkauf_einrichten()
{
    // The editor reaches this window only through this seam, so this must run before the editor's
    // search is used.
    FMPos::nahtstellen().verkauf_suchen = [](FMPos& w) { FMSuKomm::zeigen(w); };
}

FMSuKomm::FMSuKomm(ReturnsState& state, FMStart& start)
    : Window(QStringLiteral("FMSuKomm")), state_(state), start_(start)
{
    setWindowTitle(QString::fromLatin1(titel));
    // Widgets are created before the connects below, which need the pointers.
    build();
    connect(BUSuch, &QPushButton::clicked, this, &FMSuKomm::BUSuch_Click);
    connect(BUSuKnr, &QPushButton::clicked, this, &FMSuKomm::BUSuKnr_Click);
    connect(BUClose, &QPushButton::clicked, this, &FMSuKomm::BUClose_Click);
    connect(TXTKnr, &controls::TextBox::LostFocus, this, &FMSuKomm::TXTKnr_LostFocus);
    connect(liau, &controls::ctList::DblClick, this, &FMSuKomm::liau_DblClick);
}

void FMSuKomm::zeigen(FMPos& pos)
{
    QPointer<FMSuKomm>& fenster = das_fenster();
    // A new window is made when there is none or the old one is neither loaded nor loading;
    // otherwise the existing one is reused with its criteria and hits.
    if (!fenster || !(fenster->is_loaded() || fenster->is_loading()))
        fenster = new FMSuKomm(pos.state(), pos.start());
    FMSuKomm* w = fenster;
    // Set before show_modal so that Form_Load and the double-click handler reach this editor.
    w->pos_ = &pos;
    // Modal without an owner: an owner would take the window with it when the editor goes.
    w->show_modal(nullptr);
    // The window may have been destroyed while modal, so the QPointer is checked rather than w;
    // clearing pos_ leaves no pointer to an editor that may go.
    if (fenster)
        fenster->pos_ = nullptr;
}

FMSuKomm* FMSuKomm::geladen()
{
    FMSuKomm* w = das_fenster();
    // A window that is still loading counts as not loaded here.
    return w && w->is_loaded() ? w : nullptr;
}

void FMSuKomm::build()
{
    // As long as the editor's fields that the criteria come from and go to.
    TXTAnr = new controls::TextBox(this);
    TXTAnr->setMaxLength(13);
    TXTAunr = new controls::TextBox(this);
    TXTAunr->setMaxLength(20);
    TXTKnr = new controls::TextBox(this);
    TXTKnr->setMaxLength(10);
    BUSuKnr = new QPushButton(this);
    BUSuKnr->setIcon(controls::search_icon());
    BUSuKnr->setToolTip(QStringLiteral("Kundensuche"));
    TXTDatum = new controls::GTMaskDate(this);
    OPK = new controls::OptionButton(QStringLiteral("Kassabon"), this);
    OPA = new controls::OptionButton(QStringLiteral("Auftrag"), this);
    OPA->setChecked(true);
    BUSuch = new QPushButton(QStringLiteral("Suchen"), this);
    BUClose = new QPushButton(QStringLiteral("Verwerfen"), this);
    controls::make_default_button(*BUSuch);
    controls::make_cancel_button(*BUClose);
    liau = new controls::ctList(this);
    struct Spalte {
        const char* titel;
        int breite;
        Qt::Alignment ausrichtung;
    };
    for (const Spalte& s : {Spalte{"Belg-Nr.", 70, Qt::AlignLeft}, Spalte{"Datum ", 80, Qt::AlignLeft},
                            Spalte{"Kunde ", 60, Qt::AlignLeft}, Spalte{"Pos ", 35, Qt::AlignHCenter},
                            Spalte{"Anr ", 60, Qt::AlignLeft}, Spalte{"Bezeichnung ", 280, Qt::AlignLeft},
                            Spalte{"LS.-Nr. ", 80, Qt::AlignLeft}, Spalte{"int. Re-Nr. ", 80, Qt::AlignLeft},
                            Spalte{"Li-Re-.Nr. ", 80, Qt::AlignLeft}})
        liau->add_column(QString::fromLatin1(s.titel), s.breite, s.ausrichtung);
    struct Name {
        QWidget* w;
        const char* name;
    };
    for (const Name& n : {Name{TXTAnr, "TXTAnr"}, Name{TXTAunr, "TXTAunr"}, Name{TXTKnr, "TXTKnr"},
                          Name{BUSuKnr, "BUSuKnr"}, Name{TXTDatum, "TXTDatum"}, Name{OPK, "OPK"}, Name{OPA, "OPA"},
                          Name{BUSuch, "BUSuch"}, Name{BUClose, "BUClose"}, Name{liau, "liau"}})
        n.w->setObjectName(QString::fromLatin1(n.name));

    const QFontMetrics fm(font());
    // Twelve zeros plus two average character widths, used for all four fields, so the number
    // fields and the date field line up.
    const int feld_breite = fm.horizontalAdvance(QStringLiteral("000000000000")) + fm.averageCharWidth() * 2;
    for (QWidget* w : std::initializer_list<QWidget*>{TXTAnr, TXTAunr, TXTKnr, TXTDatum})
        w->setFixedWidth(feld_breite);

    auto* felder = new QGridLayout;
    auto label = [this](const char* t) { return new QLabel(QString::fromUtf8(t), this); };
    felder->addWidget(label("Art.-Nr.:"), 0, 0);
    felder->addWidget(TXTAnr, 0, 1);
    felder->addWidget(label("Auftr.-Nr / Bon-Nr.:"), 0, 3);
    felder->addWidget(TXTAunr, 0, 4);
    felder->addWidget(label("Kund.-Nr.:"), 1, 0);
    felder->addWidget(TXTKnr, 1, 1);
    felder->addWidget(BUSuKnr, 1, 2);
    felder->addWidget(label("Datum ab:"), 1, 3);
    felder->addWidget(TXTDatum, 1, 4);
    auto* art = new QHBoxLayout;
    art->addWidget(OPK);
    art->addWidget(OPA);
    art->addStretch(1);
    felder->addLayout(art, 2, 1, 1, 4);
    // Column 2 holds only the customer search button; column 5 takes all extra width, so the
    // fields stay at their fixed size on the left.
    felder->setColumnMinimumWidth(2, BUSuKnr->sizeHint().width());
    felder->setColumnStretch(5, 1);

    auto* knoepfe = new QVBoxLayout;
    knoepfe->addWidget(BUSuch);
    knoepfe->addWidget(BUClose);
    knoepfe->addStretch(1);
    auto* oben = new QHBoxLayout;
    oben->addLayout(felder, 1);
    oben->addLayout(knoepfe);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(oben);
    layout->addWidget(liau, 1);
    int breite = 0;
    // Columns are counted from 1 here. When column_width reports the widths given above, the sum
    // is 825, so the window starts at least 865 wide.
    for (int c = 1; c <= liau->column_count(); ++c)
        breite += liau->column_width(c);
    // Room for the criteria and about sixteen text lines of the list.
    const int hoehe = oben->sizeHint().height() + fm.height() * 16;
    resize(std::max(layout->sizeHint().width(), breite + 40), std::max(layout->sizeHint().height(), hoehe));
}

// ---- life ---------------------------------------------------------------------------------------

void FMSuKomm::Form_Load()
{
    client::windowpos_hol(*this, QStringLiteral("FMSuKomm"));
    // Runs only when the window loads; because closing only hides it, later showings keep the
    // criteria the user left.
    if (pos_) {
        TXTAnr->setText(pos_->TXTAnr->text());
        TXTKnr->setText(pos_->TXTKnr->text());
    }
    // With tage_zurueck at 200, the default search covers the last 200 days.
    TXTDatum->set_date_value(platform::today().addDays(-tage_zurueck));
    // The window opens with hits already listed for the editor's article and customer.
    BUSuch_Click();
}

void FMSuKomm::Form_QueryUnload(bool& cancel, platform::UnloadMode mode)
{
    // The close box hides, as "Verwerfen" does: criteria and hits stay for the next showing.
    if (mode == platform::UnloadMode::user_close) {
        cancel = true;
        hide_window();
    }
}

void FMSuKomm::Form_Unload(bool& cancel)
{
    (void)cancel;
    client::windowpos_speich(*this, QStringLiteral("FMSuKomm"));
}

// ---- handlers -----------------------------------------------------------------------------------

void FMSuKomm::hinweis(const QString& text)
{
    // Messages carry the start window's title, not this window's.
    platform::msg_box(text, platform::MsgButtons::ok, platform::MsgIcon::information, start_.windowTitle(), this);
}

void FMSuKomm::BUSuch_Click()
{
    // An unreadable date would search without a start: the user corrects it first.
    if (!client::date_readable(*TXTDatum, start_.windowTitle(), this))
        return;
    // Keeps the hourglass over the list for the whole search, including both server calls.
    platform::Hourglass sanduhr(*liau);
    std::vector<QString> saetze;
    // server_use returns false when the work in the lambda fails; both server calls run inside it.
    const bool ok = cacheapi::server_use(QStringLiteral("FMSuKomm.BUSuch_Click GetAuftrag"), [&] {
        QString firma = cacheapi::login().firma, filiale = cacheapi::login().filiale;
        // Option OPK selects cash receipts, kind "B"; anything else searches orders, kind "A".
        QString art = OPK->isChecked() ? QStringLiteral("B") : QStringLiteral("A");
        db::ServerObject c = cache_factory().ClassObject(QStringLiteral("MALVORIN.Pos"));
        // Besides this window's criteria, the text of the start window's TXTLnr1 is passed as
        // well.
        const QString liste = c.call(QStringLiteral("GetAuftrag"),
                                     {db::Ref(firma), db::Ref(filiale), TXTAnr->text(), TXTAunr->text(),
                                      TXTKnr->text(), start_.TXTLnr1->text(), TXTDatum->date_value(), db::Ref(art)})
                                  .to_string();
        cacheapi::obj_close(c);
        // The list string from GetAuftrag is expanded by the result set into rows, each with one
        // record in column 1.
        db::ResultSet rs = cache_factory().ResultSet(QStringLiteral("QX.XW"), QStringLiteral("Liste"));
        rs.execute({db::Value(liste)});
        // Rows are collected first, so the list is only cleared once the whole search has
        // succeeded.
        while (rs.Next())
            saetze.push_back(rs.GetData(1).to_string());
        cacheapi::obj_close(rs);
    });
    // A failed search leaves the hits of the last one.
    if (!ok)
        return;
    liau->clear();
    for (const QString& satz : saetze) {
        liau->add_row(zeile(satz));
        // The whole record is kept as the row key, so a double-click reads every field without
        // asking the server again.
        liau->set_row_key(liau->row_count() - 1, satz);
    }
}

void FMSuKomm::BUSuKnr_Click()
{
    const QString knr = OrbiskSu::qx_knr_su();
    // An empty result leaves the customer field as it was.
    if (knr.isEmpty())
        return;
    TXTKnr->setText(knr);
    // The chosen number is checked as if the user had left the field.
    TXTKnr_LostFocus();
}

void FMSuKomm::TXTKnr_LostFocus()
{
    const QString knr = TXTKnr->text();
    // An empty customer number is not checked and searches without a customer.
    if (knr.isEmpty())
        return;
    QString name;
    // A failed server call returns silently and leaves the number in the field.
    if (!cacheapi::server_use(QStringLiteral("FMSuKomm.TXTKnr_LostFocus kname"), [&] {
            QString firma = cacheapi::login().firma;
            db::ServerObject c = cache_factory().ClassObject(QStringLiteral("MALVORIN.Kopf"));
            name = c.call(QStringLiteral("kname"), {db::Ref(firma), db::Value(knr)}).to_string();
            cacheapi::obj_close(c);
        }))
        return;
    // An unknown customer keeps its text but gets the focus back, so the user can correct it.
    if (name.isEmpty()) {
        hinweis(QStringLiteral("Kunde nicht gespeichert"));
        TXTKnr->setFocus();
    }
}

void FMSuKomm::BUClose_Click()
{
    hide_window();
}

void FMSuKomm::liau_DblClick()
{
    const int row = liau->current_row();
    // Nothing happens without a selected row or while no editor is attached.
    if (row < 0 || !pos_)
        return;
    FMPos& p = *pos_;
    const QString satz = liau->row_key(row);
    auto feld = [&](int n) { return cacheapi::str_piece(satz, bar, n); };
    // Fields 6, 7 and 8 are the internal invoice, supplier invoice and delivery note shown in the
    // list; fields 1 and 10 go to the sale and receipt references.
    p.TXTKRechnr->setText(feld(6));
    p.TXTKLiefRechnr->setText(feld(7));
    p.TXTKLsnr->setText(feld(8));
    p.TXTKAunr->setText(feld(1));
    p.TXTKBnr->setText(feld(10));
    // An article the editor already has is never replaced.
    if (p.TXTAnr->text().isEmpty())
        artikel_uebernehmen(p, satz);
    hide_window();
}

// The article of the sale line into a position without one. An article the lookup refuses
// (unknown, locked for the user, inactive) ends the take-over after the references, and the
// position is left without an article, as it came: the sale's descriptions, quantity and price
// would otherwise fill a position no lookup confirmed, and a refused number left in the field
// would be looked up again as soon as the focus leaves it.
void FMSuKomm::artikel_uebernehmen(FMPos& p, const QString& satz)
{
    auto feld = [&](int n) { return cacheapi::str_piece(satz, bar, n); };
    AktuellerBeleg& beleg = state_.beleg;
    // The lookup runs with getartikel_jn at "N", and the flag is set back to "J" before the result
    // is checked, so both paths leave it at "J".
    beleg.getartikel_jn = QStringLiteral("N");
    // Reset first, so that a true left from an earlier lookup cannot pass a refused article.
    p.zustand().artikel_ok = false;
    p.TXTAnr->setText(feld(13));
    p.TXTAnr_LostFocus();
    beleg.getartikel_jn = QStringLiteral("J");
    if (!p.zustand().artikel_ok) {
        EreignisSperre sperre(beleg);
        p.TXTAnr->clear();
        return;
    }
    const QString text = feld(5);
    // A 100-character description puts characters 1 to 30 in TXTBez1 and 31 to 90 in TXTBez2.
    p.TXTBez1->setText(text.left(bez1_laenge));
    p.TXTBez2->setText(text.mid(bez1_laenge, bez2_laenge));
    // Field 11 is read up to its first non-numeric character and shown with the decimals MEVKE
    // takes.
    p.MEVKE->setText(zahl_text(fuehrende_zahl(feld(11)), p.MEVKE->decimals()));
    {
        // The option is cleared and the kind set to "K" inside one EreignisSperre scope.
        EreignisSperre sperre(beleg);
        p.bewart_option(QString());
        p.zustand().pos_bewart = QStringLiteral("K");
    }
    p.txtest->setText(zahl_text(fuehrende_zahl(feld(12)), p.txtest->decimals()));
    // Computed last, from the editor's quantities once quantity and price are in place.
    p.Poswert->setText(zahl_text(positionswert(p.mengen()), p.Poswert->decimals()));
}

}  // namespace orbisk::returns::positions
