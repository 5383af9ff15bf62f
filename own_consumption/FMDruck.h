#pragma once
// Selvan's printed list: the print selection FMDruck (date range, personnel code, only recorded
// records), the preview FMVorschau that builds the whole document when it loads (the module druck:
// druck_liste, druck_kopf) and the progress window FMDrfort that counts the records meanwhile.
//
// FMDruck is created at start-up and only hidden after use, so its fields keep their values; the
// preview is loaded for each print run and unloaded when it closes. The start window is disabled
// from its "Drucken" until the selection or the preview is closed.

#include "controls/MaskedFields.h"
#include "controls/PlainControls.h"
#include "controls/ctMeter.h"
#include "platform/Window.h"
#include "platform/print/PreviewWidget.h"

#include <QDate>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace orbisk::selvan {

class FMStart;
class FMVorschau;
class FMDrfort;

// What the selection asks for; a null date is not set.
struct DruckAuswahl {
    QDate von;
    QDate bis;
    QString pcode;
    bool nur_erfasst = false;
};

// The selection text of the page header, each part ending with ","; empty without a selection.
QString auswahl_text(const DruckAuswahl& a);
// The header line of a page.
QString kopf_zeile(const QDate& heute, int seite);
// The ten cells of a record's row: its key as DRU1 gave it and its stored line. A record without a
// date prints an empty date cell.
QStringList druck_zellen(const QString& key, const QString& satz);
// The leading whole number of a typed text, 0 when it has none (a page field's number).
int feld_zahl(const QString& text);

inline const QString tabellen_format =
    QStringLiteral("<+2.3cm|^+1.5cm|>+2.0cm|^+1.5cm|<+6cm|>+2cm|^+1cm|<+7cm|<+2cm|<+1.5cm");
inline const QString tabellen_kopf = QStringLiteral("Datum|Pcode|Nr.|Art.Nr.|Bezeichnung|Menge|VKE|Grund|Korr.-Art|Lk.-Nr");

class FMDruck : public platform::Window {
    Q_OBJECT
public:
    explicit FMDruck(FMStart& start);
    ~FMDruck() override;

    controls::GTMaskDate* SDATVON;
    controls::GTMaskDate* SDATBIS;
    QComboBox* SPCODE;
    QCheckBox* CHErf;
    QPushButton* BUDRU;
    QPushButton* BUAusst;

    FMStart& start() { return start_; }
    DruckAuswahl auswahl() const;
    // The preview of the current print run, or null.
    FMVorschau* vorschau();
    FMDrfort& fortschritt();

    void BUDRU_Click();
    void BUAusst_Click();

protected:
    void Form_QueryUnload(bool& cancel, platform::UnloadMode mode) override;
    void Form_Unload(bool& cancel) override;

private:
    FMStart& start_;
    platform::WindowSlot<FMVorschau>* vorschau_;
    platform::WindowSlot<FMDrfort>* drfort_;
};

class FMDrfort : public platform::Window {
    Q_OBJECT
public:
    FMDrfort();
    controls::ctMeter* Meter;
};

class FMVorschau : public platform::Window {
    Q_OBJECT
public:
    explicit FMVorschau(FMDruck& druck);

    print::PreviewWidget* dr;
    QScrollBar* PGScroll;
    QLabel* SEIT;
    QScrollBar* Zoom;
    controls::TextBox* PFrom;
    controls::TextBox* Pto;
    QPushButton* BUDRUCK;
    QPushButton* BUAusst;

    // Builds the whole document and shows the preview.
    void druck_liste();
    // The page header, at the start of every page.
    void druck_kopf();

    void BUAusst_Click();
    void BUDRUCK_Click();
    void PGScroll_Change();
    void Zoom_Change();
    void PFrom_LostFocus();
    void Pto_LostFocus();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    void von_bis_pruefen(controls::TextBox* zurueck);

    FMDruck& druck_;
};

}  // namespace orbisk::selvan
