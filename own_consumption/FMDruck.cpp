/*
 * Builds Selvan's printed record list from a selection window, a progress window and a preview.
 * FMDruck::BUDRU_Click checks both dates, then loads the preview, whose Form_Load runs
 * druck_liste. druck_liste reads the selection back through FMDruck::auswahl, asks the server for
 * the matching record keys, fetches each record and adds it to the document as one table row,
 * while the FMDrfort meter counts the records. Every page the document starts emits NewPage, and
 * druck_kopf answers it by writing the header and the selection text. Closing either the selection
 * or the preview re-enables and shows the start window.
 */
#include "FMDruck.h"

#include "DateField.h"

#include "FMStart.h"

#include "cacheapi.h"
#include "cacheapi_selvan.h"
#include "controls/PlainControls.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orbisk::selvan {

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Handed to dbcalld together with the keys vector, as the character that splits the server's
// answer into elements.
const QChar ff(255);
const QString datum_format = QStringLiteral("dd.MM.yyyy");
const QColor kopf_farbe(0, 255, 0);

// Puts double quotes around the text as quote_doppeln returns it, so a typed value enters the
// server command as one string argument.
QString literal(const QString& text) { return u'"' + cacheapi::quote_doppeln(text) + u'"'; }

// A null date gives empty text, so a bound that is not set prints blank after its label.
QString datum_text(const QDate& d) { return d.isValid() ? d.toString(datum_format) : QString(); }

void meldung(const QString& text) { platform::msg_box(text, MsgButtons::ok, MsgIcon::none, programm_titel); }

}  // namespace

// ---- the module druck's texts ------------------------------------------------------------------

QString auswahl_text(const DruckAuswahl& a)
{
    QString t;
    // When either bound is set, both labels print; the unset one stays empty, e.g. only a
    // from-date gives "  Von Datum <date>  bis Datum ,".
    if (a.von.isValid() || a.bis.isValid())
        t += QStringLiteral("  Von Datum ") + datum_text(a.von) + QStringLiteral("  bis Datum ") + datum_text(a.bis)
             + u',';
    if (!a.pcode.isEmpty())
        t += QStringLiteral("   nur Mitarbeiter ") + a.pcode + u',';
    if (a.nur_erfasst)
        t += QStringLiteral("   nur erfaßte Selvanore,");
    // Every part ends with ",", and druck_kopf chops the last one off.
    return t;
}

QString kopf_zeile(const QDate& heute, int seite)
{
    // The 88 spaces push the date and page number toward the right of the landscape line.
    return QStringLiteral("ORBISK Selvanorsliste") + QString(88, u' ') + heute.toString(datum_format)
           + QStringLiteral("   Seite: ") + QString::number(seite);
}

QStringList druck_zellen(const QString& key, const QString& satz)
{
    // Fields 9 and 10 are joined as "a/b". When both are empty only "/" is left, and it is cleared
    // so the cell stays empty; "3/" keeps its slash.
    QString korrektur = feld(satz, 9) + u'/' + feld(satz, 10);
    if (korrektur == QStringLiteral("/"))
        korrektur.clear();
    bool zahl = false;
    // A numeric quantity prints with two decimals and the locale's decimal sign, e.g. 2.5 as 2.50;
    // text that is not a number passes through unchanged.
    const double menge = feld(satz, 2).toDouble(&zahl);
    // The ten cells follow tabellen_kopf in order: date from field 3, Pcode from 14, the key as
    // Nr., and then fields 1, 5, 2, 13, 8, the correction and 15.
    return {datum_text(datum_aus_zahl(feld(satz, 3))),
            feld(satz, 14),
            key,
            feld(satz, 1),
            feld(satz, 5),
            zahl ? QLocale().toString(menge, 'f', 2) : feld(satz, 2),
            feld(satz, 13),
            feld(satz, 8),
            korrektur,
            feld(satz, 15)};
}

int feld_zahl(const QString& text)
{
    const QString t = text.trimmed();
    // A leading sign is kept. Digits are counted only while the index is below 10, so at most ten
    // characters reach toInt.
    int i = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    while (i < t.size() && t[i].isDigit() && i < 10)
        ++i;
    // toInt returns 0 when it fails: " 12ab" gives 12, but "abc", a bare "-" and an overflowing
    // "9999999999" all give 0.
    return t.left(i).toInt();
}

// ---- FMDruck -----------------------------------------------------------------------------------

FMDruck::FMDruck(FMStart& start)
    : Window(QStringLiteral("FMDruck")),
      SDATVON(new controls::GTMaskDate(this)),
      SDATBIS(new controls::GTMaskDate(this)),
      SPCODE(new QComboBox(this)),
      CHErf(new QCheckBox(QStringLiteral("nur erfaßte"), this)),
      BUDRU(new QPushButton(QStringLiteral("Drucken"), this)),
      BUAusst(new QPushButton(QStringLiteral("Ausstieg"), this)),
      start_(start),
      vorschau_(new platform::WindowSlot<FMVorschau>([this] { return new FMVorschau(*this); })),
      drfort_(new platform::WindowSlot<FMDrfort>())
{
    setWindowTitle(QStringLiteral("ORBISK Selvanor drucken"));
    SPCODE->setEditable(true);
    SPCODE->setValidator(controls::make_latin1_validator(SPCODE));  // the server stores ISO 8859-1 only
    SPCODE->setInsertPolicy(QComboBox::NoInsert);
    const QFontMetrics fm = fontMetrics();
    // Each date field gets the width of a full sample date plus room for its frame.
    const int datum_breite = fm.horizontalAdvance(QStringLiteral("00.00.0000")) + 14;
    SDATVON->setFixedWidth(datum_breite);
    SDATBIS->setFixedWidth(datum_breite);
    SPCODE->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("00000000")) + 40);

    auto* felder = new QGridLayout;
    felder->setHorizontalSpacing(8);
    auto* datum = new QLabel(QStringLiteral("Datum"), this);
    datum->setBuddy(SDATVON);
    auto* bis = new QLabel(QStringLiteral("bis"), this);
    bis->setBuddy(SDATBIS);
    auto* personal = new QLabel(QStringLiteral("Personal"), this);
    personal->setBuddy(SPCODE);
    felder->addWidget(datum, 0, 0);
    felder->addWidget(SDATVON, 0, 1);
    felder->addWidget(bis, 0, 2);
    felder->addWidget(SDATBIS, 0, 3);
    felder->addWidget(personal, 1, 0);
    felder->addWidget(SPCODE, 1, 1, 1, 3);
    felder->addWidget(CHErf, 2, 1, 1, 3);
    felder->setColumnStretch(4, 1);

    auto* knoepfe = controls::button_row({BUDRU}, {BUAusst});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(felder);
    layout->addSpacing(8);
    layout->addLayout(knoepfe);

    connect(BUDRU, &QPushButton::clicked, this, &FMDruck::BUDRU_Click);
    connect(BUAusst, &QPushButton::clicked, this, &FMDruck::BUAusst_Click);
}

// The window slots are raw pointers created in the constructor, so they are deleted here.
FMDruck::~FMDruck()
{
    delete vorschau_;
    delete drfort_;
}

DruckAuswahl FMDruck::auswahl() const
{
    // Reads the fields as they are now; druck_kopf calls this on every new page, so it gets the
    // values at the time of printing.
    return {SDATVON->date_value(), SDATBIS->date_value(), SPCODE->currentText(), CHErf->isChecked()};
}

FMVorschau* FMDruck::vorschau() { return vorschau_->if_loaded(); }
FMDrfort& FMDruck::fortschritt() { return drfort_->get(); }

void FMDruck::BUDRU_Click()
{
    // A bound typed but no date (31.02.26) would print without that bound.
    for (controls::GTMaskDate* datum : {SDATVON, SDATBIS})
        if (!client::date_readable(*datum, QStringLiteral("Hinweis"), this))
            return;
    // The buttons are disabled so that no second run can start while the preview is built.
    // FMStart::BUDRU_Click enables them again before the next show.
    BUDRU->setEnabled(false);
    BUAusst->setEnabled(false);
    // Lets the disabled buttons paint before the long document build starts.
    platform::do_events();
    // Creates or loads the preview, whose loading builds the whole document.
    vorschau_->get();
    hide_window();
}

void FMDruck::BUAusst_Click()
{
    // Form_Unload ignores cancel, so a local placeholder is enough.
    bool cancel = false;
    Form_Unload(cancel);
}

// The close box only hides the selection too: it keeps its fields for the next print run.
void FMDruck::Form_QueryUnload(bool& cancel, platform::UnloadMode mode)
{
    // Closings that the user did not start go ahead unchanged.
    if (mode != platform::UnloadMode::user_close)
        return;
    // Setting cancel keeps the window loaded; BUAusst_Click only hides it, so the fields keep
    // their values.
    cancel = true;
    BUAusst_Click();
}

void FMDruck::Form_Unload(bool& cancel)
{
    (void)cancel;
    hide_window();
    // Undoes the setEnabled(false) of FMStart::BUDRU_Click.
    start_.setEnabled(true);
    start_.show();
}

// ---- FMDrfort ----------------------------------------------------------------------------------

FMDrfort::FMDrfort() : Window(QStringLiteral("FMDrfort")), Meter(new controls::ctMeter(this))
{
    setWindowTitle(QStringLiteral("Ausdruck wird formatiert"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Meter);
    // The window is twice as wide as its title text, and its height comes from the layout with the
    // meter.
    resize(fontMetrics().horizontalAdvance(QStringLiteral("Ausdruck wird formatiert")) * 2, sizeHint().height());
}

// ---- FMVorschau --------------------------------------------------------------------------------

FMVorschau::FMVorschau(FMDruck& druck)
    : Window(QStringLiteral("FMVorschau")),
      dr(new print::PreviewWidget(this)),
      PGScroll(new QScrollBar(Qt::Horizontal, this)),
      SEIT(new QLabel(this)),
      Zoom(new QScrollBar(Qt::Vertical, this)),
      PFrom(new controls::TextBox(this)),
      Pto(new controls::TextBox(this)),
      BUDRUCK(new QPushButton(QStringLiteral("Drucken"), this)),
      BUAusst(new QPushButton(QStringLiteral("Ausstieg"), this)),
      druck_(druck)
{
    setWindowTitle(QStringLiteral("ORBISK Selvanor Druckvorschau"));
    // The range stays 1..1 until druck_liste sets the maximum from the page count.
    PGScroll->setRange(1, 1);
    PGScroll->setPageStep(1);
    PGScroll->setMinimumWidth(160);
    Zoom->setRange(print::PreviewWidget::min_zoom, print::PreviewWidget::max_zoom);
    Zoom->setSingleStep(5);
    Zoom->setPageStep(25);
    // Set before the valueChanged connection below exists, so Zoom_Change does not run and the
    // start zoom is pushed to dr by hand.
    Zoom->setValue(70);
    dr->set_zoom(Zoom->value());
    const int seite_breite = fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12;
    PFrom->setFixedWidth(seite_breite);
    Pto->setFixedWidth(seite_breite);
    SEIT->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000 von 000")) + 8);

    auto* zoom_spalte = new QVBoxLayout;
    zoom_spalte->addWidget(new QLabel(QStringLiteral("Zoom:"), this));
    zoom_spalte->addWidget(Zoom, 1);
    auto* oben = new QHBoxLayout;
    oben->addWidget(dr, 1);
    oben->addLayout(zoom_spalte);

    auto* unten = new QHBoxLayout;
    unten->setSpacing(8);
    unten->addWidget(new QLabel(QStringLiteral("Seite:"), this));
    unten->addWidget(PGScroll);
    unten->addWidget(SEIT);
    unten->addSpacing(16);
    unten->addWidget(PFrom);
    unten->addWidget(new QLabel(QStringLiteral("bis"), this));
    unten->addWidget(Pto);
    unten->addWidget(BUDRUCK);
    unten->addStretch(1);
    unten->addWidget(BUAusst);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(oben, 1);
    layout->addLayout(unten);
    resize(1100, 760);

    // Connected before druck_liste starts the document, so every page, the first included, gets
    // druck_kopf's header.
    connect(&dr->document(), &print::Document::NewPage, this, &FMVorschau::druck_kopf);
    connect(PGScroll, &QScrollBar::valueChanged, this, &FMVorschau::PGScroll_Change);
    connect(Zoom, &QScrollBar::valueChanged, this, &FMVorschau::Zoom_Change);
    connect(PFrom, &controls::TextBox::LostFocus, this, &FMVorschau::PFrom_LostFocus);
    connect(Pto, &controls::TextBox::LostFocus, this, &FMVorschau::Pto_LostFocus);
    connect(BUDRUCK, &QPushButton::clicked, this, &FMVorschau::BUDRUCK_Click);
    connect(BUAusst, &QPushButton::clicked, this, &FMVorschau::BUAusst_Click);
}

void FMVorschau::Form_Load() { druck_liste(); }

void FMVorschau::druck_liste()
{
    FMDrfort& f = druck_.fortschritt();
    f.Meter->set_value(0);
    f.show_modeless(&druck_);
    // 100 / 15 is integer division and gives 6 pixels: the meter sits just inside the lower left
    // corner of the selection window.
    f.move(druck_.x() + 100 / 15, druck_.y() + druck_.height() - f.height() - 100 / 15);
    // Lets the progress window appear before the server call blocks.
    platform::do_events();

    print::Document& doc = dr->document();
    doc.set_orientation(QPageLayout::Landscape);
    doc.start_doc();
    doc.set_font_size(10);
    bool erste = true;

    const DruckAuswahl a = druck_.auswahl();
    const QString von = a.von.isValid() ? cacheapi::datum_zahl(a.von) : QString();
    const QString bis = a.bis.isValid() ? cacheapi::datum_zahl(a.bis) : QString();
    std::vector<QString> keys;
    bool fehler = false;
    // Unset dates and pcode go in as empty strings. The flag is "0" only for "nur erfaßte". n is
    // the number of keys returned.
    const int n = cacheapi::dbcalld(QStringLiteral("D DRU1^QXUSLVA(") + literal(von) + u',' + literal(bis) + u','
                                        + literal(a.pcode) + u',' + literal(a.nur_erfasst ? QStringLiteral("0") : QString())
                                        + u')',
                                    ff, keys, fehler);
    // The meter runs from 1 to n, and i below is the value shown for each record.
    f.Meter->set_minimum(1);
    f.Meter->set_maximum(n);

    const std::vector<print::TableColumn> spalten = print::parse_column_format(tabellen_format);
    const QStringList kopf = tabellen_kopf.split(u'|');
    for (int i = 1; i <= n; ++i) {
        f.Meter->set_value(i);
        platform::do_events();
        const QString& key = keys[size_t(i - 1)];
        // Keys go into the command bare: only record numbers.
        if (!ist_satznummer(key))
            continue;
        // Cleared for each record, so an earlier error does not carry over to this call.
        fehler = false;
        const QString satz = cacheapi::dbcall(
            QStringLiteral("S P0=$$ASCIANSI^%UML(^SELV(FIRMA,1,") + key + QStringLiteral(")) W:$F($ZV,\"MSM\") P0"),
            fehler);
        // A record deleted since the keys were read has no line: it is left out.
        if (satz.isEmpty())
            continue;
        // The cells go in apart, so that a "|" in a text stays in its cell.
        doc.add_table(spalten, kopf, {druck_zellen(key, satz)}, kopf_farbe, QColor(), !erste);
        // The last argument to add_table is false only for the first record's row.
        erste = false;
    }

    f.hide_window();
    // The preview is shown before end_doc, so the progress window has gone when the preview
    // appears.
    show_modeless(nullptr);
    doc.end_doc();
    // An empty document still keeps the range at 1..1.
    PGScroll->setMaximum(std::max(1, doc.page_count()));
    SEIT->setText(QString::number(PGScroll->value()) + QStringLiteral(" von ") + QString::number(doc.page_count()));
    platform::do_events();
}

void FMVorschau::druck_kopf()
{
    print::Document& doc = dr->document();
    doc.set_font_size(14);
    doc.set_bold(true);
    // The page number is the document's page_count at the moment the new page is signalled.
    doc.set_header(kopf_zeile(platform::today(), doc.page_count()));
    doc.set_bold(false);
    doc.set_font_size(12);
    doc.write_line(QString());
    doc.write_line(QString());
    const QString t = auswahl_text(druck_.auswahl());
    if (!t.isEmpty())
        doc.write_line(QStringLiteral("   Selektion:  ") + t.chopped(1));
    doc.write_line(QString());
    // The body goes back to size 10, the size that druck_liste set for the table.
    doc.set_font_size(10);
}

void FMVorschau::PGScroll_Change()
{
    dr->set_preview_page(PGScroll->value());
    SEIT->setText(QString::number(PGScroll->value()) + QStringLiteral(" von ")
                  + QString::number(dr->document().page_count()));
}

void FMVorschau::Zoom_Change() { dr->set_zoom(Zoom->value()); }

void FMVorschau::BUDRUCK_Click()
{
    // An empty page field gives 0 through feld_zahl, and that 0 is what print_range receives.
    const print::PrintResult r = dr->print_range(feld_zahl(PFrom->text()), feld_zahl(Pto->text()));
    // Without a printer the pages went into a file, or nothing was printed: the user hears where.
    if (!r.ok || !r.pdf_path.isEmpty())
        meldung(r.message);
}

void FMVorschau::von_bis_pruefen(controls::TextBox* zurueck)
{
    // Checked only when both fields are filled: from 5 and to 3 shows the message and puts the
    // focus back in the field just left.
    if (!PFrom->text().isEmpty() && !Pto->text().isEmpty() && feld_zahl(PFrom->text()) > feld_zahl(Pto->text())) {
        meldung(QStringLiteral("Von kann nich größer als Bis sein"));
        zurueck->setFocus();
    }
}

void FMVorschau::PFrom_LostFocus()
{
    // Text without a leading number also gives 0 here and is rejected. The from/to check below
    // still runs afterwards.
    if (!PFrom->text().isEmpty() && feld_zahl(PFrom->text()) < 1) {
        meldung(QStringLiteral("Kann nicht kleiner als 1 sein"));
        PFrom->setFocus();
    }
    von_bis_pruefen(PFrom);
}

void FMVorschau::Pto_LostFocus()
{
    // The upper page number may not exceed the pages built by druck_liste.
    if (!Pto->text().isEmpty() && feld_zahl(Pto->text()) > dr->document().page_count()) {
        meldung(QStringLiteral("Kann nicht größer als Seitenanzahl sein"));
        Pto->setFocus();
    }
    von_bis_pruefen(Pto);
}

void FMVorschau::BUAusst_Click() { unload(); }

void FMVorschau::Form_Unload(bool& cancel)
{
    (void)cancel;
    // The selection window stays hidden, because FMDruck::BUDRU_Click hid it, so the start window
    // is shown and re-enabled directly.
    hide();
    FMStart& start = druck_.start();
    start.setEnabled(true);
    start.show();
}

}  // namespace orbisk::selvan
