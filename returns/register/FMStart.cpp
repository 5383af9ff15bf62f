/*
 * Runs the main window of the returns program. Timer1_Timer logs in and loads the master data,
 * units, return kinds and return types, then fills the document list through the server's header
 * search. Clicking a row loads that document's header into the hidden frame Frame1, where its
 * fields, combos, valuation options and package grid are edited, then saved, discarded or deleted
 * from the frame's toolbar. The shared ReturnsState holds the master data and the window
 * callbacks, and beleg_ keeps the current document's id, its position count and the kopf_geaendert
 * flag. Each field handler sets that flag, and actions that would drop a changed header with
 * status below 3 ask first; a row click leaves that question to Timer2.
 */
#include "FMStart.h"

#include "FilterSatz.h"
#include "KopfRegeln.h"
#include "Registerfenster.h"

#include "FMPass.h"
#include "OrbiskSu.h"
#include "cacheapi.h"
#include "cacheapi_login.h"
#include "cacheapi_text.h"
#include "frmProgrammverlauf.h"
#include "windowpos.h"

#include "controls/Icons.h"
#include "controls/ListReportPrinter.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"

#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace orbisk::returns {

using cacheapi::CacheFehlermeldung;
using cacheapi::cache_factory;
using cacheapi::db_open;
using cacheapi::db_release;
using cacheapi::login;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Server class behind every header call of this window: the list search, GetId, KopfLoad, posanz,
// KopfSpeich, Kopfloesch and the partner name lookups.
const QString kopf_klasse = QStringLiteral("MALVORIN.Kopf");

// The leading number of a typed text, as the save sends a supplier field: "0" for none.
db::Value zahl_wert(const QString& text)
{
    // Optional blanks, an optional sign, digits and an optional decimal part: " 12.5 kg" gives
    // 12.5, "3." gives 3, and "" or "abc" give 0.
    static const QRegularExpression zahl(QStringLiteral("^\\s*([-+]?\\d+(\\.\\d+)?)"));
    const QRegularExpressionMatch m = zahl.match(text);
    return db::Value::number(m.hasMatch() ? m.captured(1).toStdString() : std::string("0"));
}

}  // namespace

// The constructor only builds and lays out widgets; logging in and loading data wait for Timer1,
// which Form_Load starts.
FMStart::FMStart(ReturnsState& state)
    : Window(QStringLiteral("FMStart")),
      Tool1(new controls::ctToolBar(this)),
      menu_bar(new QMenuBar(this)),
      Timer1(new platform::Timer(this, 10, true)),
      Timer2(new platform::Timer(this, 1, true)),
      state_(state),
      beleg_(state.beleg)
{
    setWindowTitle(QStringLiteral("ORBISK"));
    // The three builders create every widget the layout below places, so they must run first.
    build_menus();
    build_list_part();
    build_frame();

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menu_bar);
    layout->setContentsMargins(6, 0, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(Tool1);
    auto* suche = new QHBoxLayout;
    suche->addWidget(new QLabel(QStringLiteral("Suche nach Belegnummer:"), this));
    suche->addWidget(TXTSuBelnr);
    suche->addWidget(BUEinzel);
    suche->addSpacing(24);
    suche->addWidget(BUFilter);
    suche->addWidget(BUDruck);
    suche->addStretch(1);
    layout->addLayout(suche);
    // The list takes the height the frame leaves, never less than 1000 twips.
    layout->addWidget(LIBeleg, 1);
    layout->addWidget(Frame1);
    // Twips become pixels by integer division; at 15 twips per pixel the list keeps at least 66
    // pixels.
    LIBeleg->setMinimumHeight(1000 / client::twips_per_pixel);
    // The header frame stays hidden until a document is loaded or a new one is started.
    Frame1->hide();
    fenster_groesse();

    connect_handlers();
    registerfenster_einsetzen(*this);
}

// Toolbar buttons are told apart by index, so inserting or moving a button here changes which
// tool1_ constant it answers to.
void FMStart::build_menus()
{
    QMenu* datei = menu_bar->addMenu(QStringLiteral("&Datei"));
    mLogin = datei->addAction(QStringLiteral("&Login"));
    datei->addSeparator();
    Beenden = datei->addAction(QStringLiteral("&Beenden"));
    QMenu* hilfe = menu_bar->addMenu(QStringLiteral("&Hilfe"));
    HilfeUeber = hilfe->addAction(QStringLiteral("Hilfe &über ..."));
    mProgrammverlauf = hilfe->addAction(QStringLiteral("Programmverlauf anzeigen"));

    Tool1->setObjectName(QStringLiteral("Tool1"));
    Tool1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    using controls::theme_icon;
    Tool1->add_button(QStringLiteral("Neu"), QStringLiteral("Neuer Beleg"), theme_icon(QStringLiteral("document-new")));
    Tool1->add_button(QStringLiteral("Filter"), QStringLiteral("Belege Filtern"),
                      theme_icon(QStringLiteral("view-filter")));
    Tool1->start_group();
    Tool1->add_button(QStringLiteral("Parameter"), QStringLiteral("Parameter"),
                      theme_icon(QStringLiteral("preferences-system")));
    const QString retart = QStringLiteral("Retourarten ( Paket/Bahn/.. )");
    Tool1->add_button(retart, retart, theme_icon(QStringLiteral("package-x-generic")));
    Tool1->add_button(QStringLiteral("Retourtypen"), QStringLiteral("Retourtypen"),
                      theme_icon(QStringLiteral("document-properties")));
    Tool1->add_button(QStringLiteral("Allgemein"), QStringLiteral("Allgemein"),
                      theme_icon(QStringLiteral("preferences-other")));
    Tool1->start_group();
    Tool1->add_button(QStringLiteral("Ende"), QStringLiteral("Programm Beenden"),
                      theme_icon(QStringLiteral("application-exit")));
    // Parameter stays disabled until Timer1_Timer knows whether the user is an expert of the
    // company.
    Tool1->set_button_enabled(tool1_parameter, false);
}

void FMStart::build_list_part()
{
    TXTSuBelnr = new controls::TextBox(this);
    TXTSuBelnr->setObjectName(QStringLiteral("TXTSuBelnr"));
    // Typed document numbers are digits only.
    TXTSuBelnr->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    // A typed number has at most belnr_stellen digits, and the box is just wide enough for them.
    TXTSuBelnr->setMaxLength(belnr_stellen);
    TXTSuBelnr->setFixedWidth(controls::digits_width(*TXTSuBelnr, belnr_stellen));
    BUEinzel = new QPushButton(QStringLiteral("Einzel"), this);
    // Enabled by TXTSuBelnr_Change once the search box holds text.
    BUEinzel->setEnabled(false);
    BUFilter = new QPushButton(QStringLiteral("Filter"), this);
    BUDruck = new QPushButton(QStringLiteral("Drucken"), this);

    // The cells are filled in belegliste_hol, where each row's key is the document id that
    // beleg_hol reads.
    LIBeleg = new controls::ctList(this);
    LIBeleg->setObjectName(QStringLiteral("LIBeleg"));
    LIBeleg->add_column(QStringLiteral("Beleg      "), 70);
    LIBeleg->add_column(QStringLiteral("Datum"), 75);
    LIBeleg->add_column(QStringLiteral("Erfasser"), 70);
    LIBeleg->add_column(QStringLiteral("Lieferant"), 70);
    LIBeleg->add_column(QStringLiteral("Name"), 400);
    LIBeleg->add_column(QStringLiteral("Wert"), 75, Qt::AlignRight);
    LIBeleg->add_column(QString(), 75);
}

void FMStart::build_frame()
{
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // Builds a field inside Frame1; display-only fields show values from the server or from
    // lookups, while the three number fields stay editable.
    auto text = [this](const char* name, bool anzeige) {
        auto* box = new controls::TextBox(Frame1);
        box->setObjectName(QString::fromLatin1(name));
        if (anzeige)
            controls::make_display_only(*box);
        return box;
    };
    TXTBelnr = text("TXTBelnr", true);
    TXTDatum = new controls::GTMaskDate(Frame1);
    TXTDatum->setObjectName(QStringLiteral("TXTDatum"));
    TXTErfPers = text("TXTErfPers", true);
    TXTErfDatum = text("TXTErfDatum", true);
    txtLnr = text("txtLnr", false);
    TXTLName = text("TXTLName", true);
    TXTLnr1 = text("TXTLnr1", false);
    TXTLName1 = text("TXTLName1", true);
    TXTKnr = text("TXTKnr", false);
    TXTKName = text("TXTKName", true);
    // Both supplier fields share lnr_stellen; the customer field uses knr_stellen.
    for (controls::TextBox* lnr : {txtLnr, TXTLnr1})
        lnr->setMaxLength(lnr_stellen);
    TXTKnr->setMaxLength(knr_stellen);
    auto such_knopf = [this](const char* name) {
        auto* b = new QPushButton(Frame1);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(controls::search_icon());
        b->setToolTip(QStringLiteral("Suchen"));
        // With auto-default off, pressing Return never turns a focused search button into the
        // default button.
        b->setAutoDefault(false);
        return b;
    };
    BULSu = such_knopf("BULSu");
    BUL1Su = such_knopf("BUL1Su");
    BUKuSu = such_knopf("BUKuSu");
    LIStatus = new controls::ctCombo(Frame1);
    LIStatus->setObjectName(QStringLiteral("LIStatus"));
    LIRetart = new controls::ctCombo(Frame1);
    LIRetart->setObjectName(QStringLiteral("LIRetart"));
    LIRetTyp = new controls::ctCombo(Frame1);
    LIRetTyp->setObjectName(QStringLiteral("LIRetTyp"));
    // The boxes ask for the width of a few letters and give way before the window grows.
    for (controls::ctCombo* c : {LIStatus, LIRetart, LIRetTyp}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The status box asks for the width of 9 characters, the return kind and type for 12.
        c->setMinimumContentsLength(c == LIStatus ? 9 : 12);
    }

    auto* bewertung = new QGroupBox(QStringLiteral(" Bewertungsart "), Frame1);
    OPBewAkt = new controls::OptionButton(QStringLiteral("aktueller"), bewertung);
    OPBewLetzt = new controls::OptionButton(QStringLiteral("letzter"), bewertung);
    OPBewDurch = new controls::OptionButton(QStringLiteral("durchschn. Einstand"), bewertung);
    auto* bew_layout = new QVBoxLayout(bewertung);
    bew_layout->addWidget(OPBewAkt);
    bew_layout->addWidget(OPBewLetzt);
    bew_layout->addWidget(OPBewDurch);
    bew_layout->addStretch(1);

    lipaketnr = new controls::ctGrid(Frame1);
    lipaketnr->setObjectName(QStringLiteral("lipaketnr"));
    // One column of package numbers, 150 wide, edited in place; CellEdited marks the header
    // changed.
    lipaketnr->set_columns({QStringLiteral("Paketnummern")}, {150});
    // As wide as its column, as high as the fields beside it.
    lipaketnr->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    // Context menu of the package grid; lipaketnr_RowRightClick opens it on the clicked row.
    m_pullup1 = new QMenu(this);
    m_pullup_l1 = m_pullup1->addAction(QStringLiteral("Löschen"));

    Tool2 = new controls::ctToolBar(Frame1);
    Tool2->setObjectName(QStringLiteral("Tool2"));
    Tool2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Tool2->setIconSize(QSize(16, 16));
    // Caption, theme icon and whether a separator group starts before the button; the order of the
    // entries gives each button the index that the tool2_ constants name.
    const struct {
        const char* caption;
        const char* icon;
        bool gruppe;
    } eintraege[] = {{"Speichern", "document-save", false},  {"Verwerfen", "document-revert", false},
                     {"Positionen", "view-list-details", true}, {"Info", "dialog-information", false},
                     {"Drucken", "document-print", true},       {"Verbuchen", "document-send", false},
                     {"Löschen", "edit-delete", true}};
    for (const auto& e : eintraege) {
        if (e.gruppe)
            Tool2->start_group();
        // Read as UTF-8 because "Löschen" holds a non-ASCII letter.
        const QString caption = QString::fromUtf8(e.caption);
        Tool2->add_button(caption, caption, controls::theme_icon(QString::fromLatin1(e.icon)));
    }

    // One grid: labels in column 0, 3 and 5 (and 7) beside their fields; the number fields with
    // their search buttons, the names from column 3 to the right edge.
    auto* felder = new QGridLayout;
    // The buddy lets a label's mnemonic move the focus to its field.
    auto label = [this](const char* t, QWidget* feld) {
        auto* l = new QLabel(QString::fromUtf8(t), Frame1);
        l->setBuddy(feld);
        return l;
    };
    // Fixed widths counted in digits: the document number and the partner numbers fit 9, the date
    // 11, the user 6.
    TXTBelnr->setFixedWidth(controls::digits_width(*TXTBelnr, 9));
    TXTDatum->setFixedWidth(controls::digits_width(*TXTDatum, 11));
    TXTErfPers->setFixedWidth(controls::digits_width(*TXTErfPers, 6));
    TXTErfDatum->setFixedWidth(controls::digits_width(*TXTErfDatum, 9));
    for (controls::TextBox* nr : {txtLnr, TXTLnr1, TXTKnr})
        nr->setFixedWidth(controls::digits_width(*nr, 9));
    for (controls::TextBox* name : {TXTLName, TXTLName1, TXTKName})
        name->setMinimumWidth(controls::digits_width(*name, 10));
    // Row 0 holds number, date, who entered it and when; the number spans columns 1 and 2, so it
    // ends where the search buttons of the rows below end.
    felder->addWidget(label("Beleg-Nr.:", TXTBelnr), 0, 0);
    felder->addWidget(TXTBelnr, 0, 1, 1, 2, Qt::AlignLeft);
    felder->addWidget(label("Datum:", TXTDatum), 0, 3);
    felder->addWidget(TXTDatum, 0, 4, Qt::AlignLeft);
    felder->addWidget(label("erfasst von:", TXTErfPers), 0, 5);
    felder->addWidget(TXTErfPers, 0, 6);
    felder->addWidget(label("am:", TXTErfDatum), 0, 7);
    felder->addWidget(TXTErfDatum, 0, 8, Qt::AlignLeft);
    struct Partner {
        const char* text;
        controls::TextBox* nr;
        QPushButton* such;
        controls::TextBox* name;
    };
    const Partner partner[] = {{"Lieferant:", txtLnr, BULSu, TXTLName},
                               {"Lieferant Art.-Daten:", TXTLnr1, BUL1Su, TXTLName1},
                               {"Kunde:", TXTKnr, BUKuSu, TXTKName}};
    int row = 1;
    // Rows 1 to 3: label, number, search button, and the name across columns 3 to 9.
    for (const Partner& p : partner) {
        felder->addWidget(label(p.text, p.nr), row, 0);
        felder->addWidget(p.nr, row, 1);
        felder->addWidget(p.such, row, 2);
        felder->addWidget(p.name, row, 3, 1, 7);
        ++row;
    }
    // The row after the partners holds status, return kind and return type; the type spans columns
    // 6 to 9.
    felder->addWidget(label("Status:", LIStatus), row, 0);
    felder->addWidget(LIStatus, row, 1, 1, 2);
    felder->addWidget(label("Retourart:", LIRetart), row, 3);
    felder->addWidget(LIRetart, row, 4);
    felder->addWidget(label("Retourtyp:", LIRetTyp), row, 5);
    felder->addWidget(LIRetTyp, row, 6, 1, 4);
    // Extra width goes to column 4 and, twice as much, to the name column 9; the empty row below
    // takes the extra height, so the fields stay at the top.
    felder->setColumnStretch(4, 1);
    felder->setColumnStretch(9, 2);
    felder->setRowStretch(row + 1, 1);

    auto* oben = new QHBoxLayout;
    oben->addLayout(felder, 1);
    oben->addWidget(bewertung);
    oben->addWidget(lipaketnr);

    auto* frame_layout = new QVBoxLayout(Frame1);
    frame_layout->addLayout(oben);
    frame_layout->addWidget(Tool2);

    // The tab goes from each number field to its own search button.
    const QList<QWidget*> kette{TXTDatum, txtLnr,   BULSu,    TXTLnr1,  BUL1Su,     TXTKnr,     BUKuSu,
                                LIStatus, LIRetart, LIRetTyp, OPBewAkt, OPBewLetzt, OPBewDurch, lipaketnr};
    for (qsizetype i = 1; i < kette.size(); ++i)
        QWidget::setTabOrder(kette[i - 1], kette[i]);
}

void FMStart::fenster_groesse()
{
    // Measured with the header frame shown: the window never needs to grow for it. It opens at
    // the size the list's columns and the frame ask for; the saved position, restored on load,
    // wins over it.
    Frame1->setVisible(true);
    const QSize minimum = layout()->totalMinimumSize();
    const QSize hint = layout()->totalSizeHint();
    Frame1->setVisible(false);
    setMinimumSize(minimum);
    // expandedTo takes the larger value of each dimension: a hint of 800×500 with a minimum of
    // 850×400 opens at 850×500.
    resize(hint.expandedTo(minimum));
}

void FMStart::connect_handlers()
{
    using controls::ctList;
    using controls::TextBox;
    connect(Timer1, &platform::Timer::fired, this, &FMStart::Timer1_Timer);
    connect(Timer2, &platform::Timer::fired, this, &FMStart::Timer2_Timer);
    connect(Tool1, &controls::ctToolBar::ButtonClick, this, &FMStart::Tool1_ButtonClick);
    connect(Tool2, &controls::ctToolBar::ButtonClick, this, &FMStart::Tool2_ButtonClick);
    connect(mLogin, &QAction::triggered, this, &FMStart::mLogin_Click);
    connect(Beenden, &QAction::triggered, this, &FMStart::Beenden_Click);
    connect(HilfeUeber, &QAction::triggered, this, &FMStart::HilfeUeber_Click);
    connect(mProgrammverlauf, &QAction::triggered, this, &FMStart::mProgrammverlauf_Click);

    // SelChange and Click both reach LIBeleg_Click, which skips reloading the document already
    // shown.
    connect(LIBeleg, &ctList::Click, this, &FMStart::LIBeleg_Click);
    connect(LIBeleg, &ctList::SelChange, this, &FMStart::LIBeleg_SelChange);
    connect(LIBeleg, &ctList::DblClick, this, &FMStart::LIBeleg_DblClick);
    connect(BUEinzel, &QPushButton::clicked, this, &FMStart::BUEinzel_Click);
    connect(BUFilter, &QPushButton::clicked, this, &FMStart::BUFilter_Click);
    connect(BUDruck, &QPushButton::clicked, this, &FMStart::BUDruck_Click);
    connect(TXTSuBelnr, &TextBox::Change, this, &FMStart::TXTSuBelnr_Change);
    connect(TXTSuBelnr, &TextBox::KeyPress, this, &FMStart::TXTSuBelnr_KeyPress);

    connect(TXTDatum, &TextBox::Change, this, &FMStart::TXTDatum_Change);
    connect(TXTKnr, &TextBox::Change, this, &FMStart::TXTKnr_Change);
    connect(txtLnr, &TextBox::Change, this, &FMStart::txtLnr_Change);
    connect(TXTLnr1, &TextBox::Change, this, &FMStart::TXTLnr1_Change);
    connect(LIStatus, &controls::ctCombo::SelChange, this, &FMStart::LIStatus_SelChange);
    connect(LIRetart, &controls::ctCombo::SelChange, this, &FMStart::LIRetart_SelChange);
    connect(LIRetTyp, &controls::ctCombo::SelChange, this, &FMStart::LIRetTyp_SelChange);
    connect(lipaketnr, &controls::ctGrid::CellEdited, this, &FMStart::lipaketnr_CellEdited);
    connect(OPBewAkt, &controls::OptionButton::Click, this, &FMStart::OPBewAkt_Click);
    connect(OPBewLetzt, &controls::OptionButton::Click, this, &FMStart::OPBewLetzt_Click);
    connect(OPBewDurch, &controls::OptionButton::Click, this, &FMStart::OPBewDurch_Click);
    connect(txtLnr, &TextBox::LostFocus, this, &FMStart::txtLnr_LostFocus);
    connect(TXTLnr1, &TextBox::LostFocus, this, &FMStart::TXTLnr1_LostFocus);
    connect(TXTKnr, &TextBox::LostFocus, this, &FMStart::TXTKnr_LostFocus);
    connect(TXTKnr, &TextBox::GotFocus, this, &FMStart::TXTKnr_GotFocus);
    connect(BULSu, &QPushButton::clicked, this, &FMStart::BULSu_Click);
    connect(BUL1Su, &QPushButton::clicked, this, &FMStart::BUL1Su_Click);
    connect(BUKuSu, &QPushButton::clicked, this, &FMStart::BUKuSu_Click);
    connect(lipaketnr, &controls::ctGrid::LostFocus, this, &FMStart::lipaketnr_LostFocus);
    connect(lipaketnr, &controls::ctGrid::RowRightClick, this, &FMStart::lipaketnr_RowRightClick);
    connect(m_pullup_l1, &QAction::triggered, this, &FMStart::m_pullup_l1_Click);
}

// ---- window -----------------------------------------------------------------------------------

void FMStart::Form_Load()
{
    // Restores the position that Form_Unload saves under the same key. The start-up work runs from
    // Timer1_Timer, which only this line enables.
    client::windowpos_hol(*this, QStringLiteral("FMStart"));
    Timer1->set_enabled(true);
}

void FMStart::Form_Activate()
{
    TXTSuBelnr->setFocus();
}

// cancel is never set, so closing this window always saves its position, drops the server
// connection and ends the process with code 0.
void FMStart::Form_Unload(bool& cancel)
{
    (void)cancel;
    client::windowpos_speich(*this, QStringLiteral("FMStart"));
    cacheapi::cache_disconnect();
    platform::end_process(0);
}

QString FMStart::titel() const
{
    return windowTitle();
}

bool FMStart::verwerfen_fragen()
{
    // True only when the user answers Yes.
    return platform::msg_box(QStringLiteral("Änderungen wirklich verwerfen"), MsgButtons::yes_no, MsgIcon::none,
                             titel(), this) == platform::MsgAnswer::yes;
}

// The header status is the LIStatus index; callers treat a status below 3 as one whose unsaved
// changes deserve a discard question.
int FMStart::kopf_status() const
{
    return LIStatus->current_index();
}

// ---- start-up ---------------------------------------------------------------------------------

void FMStart::Timer1_Timer()
{
    cacheapi::Client& c = cacheapi::client();
    // Start fields that fail once would fail the same way again: from the second pass on the
    // login dialog asks, with the connection profile of the first.
    c.verbindung.cmdline = state_.command_line;
    for (;;) {
        c.login.login_manuell = true;
        // The loop repeats until user_anmeld succeeds; if the client reports that it is ending,
        // start-up stops here and nothing is loaded.
        if (cacheapi::user_anmeld())
            break;
        if (c.ending)
            return;
        c.verbindung.cmdline = QStringLiteral("login=") + c.verbindung.login_name;
    }

    const cacheapi::LoginDaten& l = login();
    // The user shown is the text after the first '|' of user_anzeige, while beleg_neu takes the
    // text before it: for "X|Y|Z" the title shows Y and a new header X.
    setWindowTitle(QStringLiteral("ORBISK Tavelund Einkauf             Firma: ") + l.firma
                   + QStringLiteral("     Filiale: ") + l.filiale + QStringLiteral("     Benutzer:  ")
                   + l.user_anzeige.section(QLatin1Char('|'), 1, 1));

    // The expert level must be known before ist_experte enables Parameter, and the status names
    // must exist before LIStatus is filled.
    stammdaten_laden();
    beleg_.getartikel_jn = QStringLiteral("J");
    retart_load();
    rettyp_load();
    state_.stamm.status_text = status_namen();
    Tool1->set_button_enabled(tool1_parameter, ist_experte(state_.stamm));
    for (const QString& name : state_.stamm.status_text)
        LIStatus->add_item(name);
    einheiten_laden();
    // Runs before belegliste_hol, which searches nothing while filter_satz_lesen gives an empty
    // text.
    filter_satz_vorrollen(platform::today());
    belegliste_hol();
    // Signals only after the list has been filled.
    emit gestartet();
}

void FMStart::stammdaten_laden()
{
    // The company's expert level; without parameters, or with a level that is not one digit,
    // only group 9 counts as expert (as the server counts).
    short level = 9;
    // Any server error other than a missing parameter object is reported through
    // CacheFehlermeldung, and the level then stays 9 as well.
    try {
        db_open();
        try {
            cacheapi::ObjectGuard para(cache_factory().OpenId(QStringLiteral("MALVORIN.Para"), login().firma));
            const QString code = para->get(QStringLiteral("BerCodeExpert")).to_string().trimmed();
            // Only a single digit counts: "5" gives level 5, while "12", "" or "x" keep 9.
            if (code.size() == 1 && code[0].isDigit())
                level = short(code.toShort());
            para.close_quietly();
        } catch (const db::Error& e) {
            if (!e.is_no_object())
                throw;
        }
        db_release(false);
    } catch (const std::exception& e) {
        CacheFehlermeldung(e, QStringLiteral("FMStart.Timer1_Timer Experten-Berechtigung"));
    }
    // Written on every path, so a failed read still leaves the default 9.
    state_.stamm.bercode_experte = level;
}

void FMStart::einheiten_laden()
{
    Stammdaten& s = state_.stamm;
    short anz = 0;
    // Index 0 stays unused: rows go to 1 to einh_max, so with three units einh_anz is 3 and
    // code[1] to code[3] are filled.
    std::array<QString, Stammdaten::einh_max + 1> code, text;
    const bool ok = cacheapi::server_use(QStringLiteral("FMStart.Timer1_Timer Einheiten"), [&] {
        db::ResultSet rs = cache_factory().ResultSet(QStringLiteral("MALVORIN.Pos"), QStringLiteral("ListeEinheiten"));
        rs.execute({db::Value(login().firma)});
        // The tables hold 100 units; further rows are not read.
        while (anz < Stammdaten::einh_max && rs.Next()) {
            ++anz;
            code[anz] = cacheapi::zeichen_wandel(rs.GetData(1).to_string(), QStringLiteral("ORBISK"), false);
            text[anz] = cacheapi::zeichen_wandel(rs.GetData(2).to_string(), QStringLiteral("ORBISK"), false);
        }
        cacheapi::obj_close(rs);
    });
    // On a server failure the previous units stay in the master data.
    if (!ok)
        return;
    s.einh_anz = anz;
    s.einh_code = code;
    s.einh_text = text;
}

// Refills a return-kind or return-type combo: an empty first item, then one item per row with
// the description as text and the key the row gives.
static void combo_fuellen(controls::ctCombo* combo, const QString& klasse, const QString& query, const QString& context,
                          const std::function<QString(const db::ResultSet&)>& key)
{
    // Keys and texts are collected first and the combo is cleared only after the read succeeded,
    // so a failed read leaves the old items.
    QStringList keys, texte;
    const bool ok = cacheapi::server_use(context, [&] {
        db::ResultSet rs = cache_factory().ResultSet(klasse, query);
        // Rows are for the login's company and branch; result column 3 is the description shown.
        rs.execute({db::Value(login().firma), db::Value(login().filiale)});
        while (rs.Next()) {
            keys.append(key(rs));
            texte.append(rs.GetData(3).to_string());
        }
        cacheapi::obj_close(rs);
    });
    if (!ok)
        return;
    combo->clear_items();
    // The empty first item means none chosen: set_buttons counts a kind or type as given only for
    // an index above 0.
    combo->add_item(QString());
    for (int i = 0; i < keys.size(); ++i) {
        combo->add_item(texte[i]);
        // The key goes to the item just appended, which is the last one.
        combo->set_item_key(combo->item_count() - 1, keys[i]);
    }
}

void FMStart::retart_load()
{
    combo_fuellen(LIRetart, QStringLiteral("MALVORIN.Art"), QStringLiteral("Art"),
                  QStringLiteral("FMStart.retart_load Retourarten"),
                  [](const db::ResultSet& rs) { return rs.GetData(2).to_string(); });
}

void FMStart::rettyp_load()
{
    // rettyp_daten: code "|" the type's seven flags
    combo_fuellen(LIRetTyp, QStringLiteral("MALVORIN.Typ"), QStringLiteral("Typ"),
                  QStringLiteral("FMStart.rettyp_load Retourtypen"), [](const db::ResultSet& rs) {
                      // Example key "T1|0100001": the save and beleg_hol use "T1", and Tool2's
                      // Positionen reads the flags after the '|'.
                      return rs.GetData(2).to_string() + QLatin1Char('|') + rs.GetData(4).to_string();
                  });
}

// ---- main toolbar and menus -------------------------------------------------------------------

void FMStart::fenster_zeigen(const std::function<void()>& fenster)
{
    // Seam: the working windows come with their own parts; until then the entry opens nothing.
    if (fenster)
        fenster();
}

void FMStart::Tool1_ButtonClick(int index)
{
    // Computed before the switch: New and End ask only when a header with status below 3 has
    // unsaved edits.
    const bool fragen = kopf_status() < 3 && beleg_.kopf_geaendert;
    switch (index) {
    case tool1_neu:
        if (!fragen || verwerfen_fragen())
            beleg_neu();
        break;
    case tool1_filter:
        fenster_zeigen(state_.fenster.filter);
        break;
    case tool1_retart:
    case tool1_rettyp:
    case tool1_allgemein:
        // Return kinds, return types and Allgemein require an expert; anyone else gets a message
        // and nothing opens.
        if (!ist_experte(state_.stamm)) {
            platform::msg_box(QStringLiteral("Berechtigung zu gering"), MsgButtons::ok, MsgIcon::information, titel(),
                              this);
            break;
        }
        if (index == tool1_retart) {
            fenster_zeigen(state_.fenster.retart);
            // After the kind window call returns, the header's combo is refilled so new or changed
            // kinds show up; with no window set nothing is reloaded.
            if (state_.fenster.retart)
                retart_load();
        } else if (index == tool1_rettyp) {
            fenster_zeigen(state_.fenster.rettyp);
            if (state_.fenster.rettyp)
                rettyp_load();
        } else {
            fenster_zeigen(state_.fenster.mdepar);
        }
        break;
    case tool1_ende:
        if (!fragen || verwerfen_fragen())
            unload();
        break;
    default:
        break;
    }
}

void FMStart::mLogin_Click()
{
    cacheapi::client().fm_pass()->show_modeless(this);
}

void FMStart::Beenden_Click()
{
    unload();
}

void FMStart::HilfeUeber_Click()
{
    fenster_zeigen(state_.fenster.about);
}

void FMStart::mProgrammverlauf_Click()
{
    client::history_window()->show_modeless(this);
}

// ---- document list ----------------------------------------------------------------------------

bool FMStart::belegliste_hol()
{
    // An empty filter set means no search: the list is left as it is and true is returned.
    const QString satz = filter_satz_lesen();
    if (satz.isEmpty())
        return true;
    const QStringList f = filter_satz_felder(satz);
    // Written over the cells of the last refill: the list is refilled after every save.
    controls::ctList::RowsInPlace zeilen(*LIBeleg);
    // Rows are built into zeilen while reading, and only replace below puts them into the list, so
    // a failed search keeps the previous rows.
    const bool ok = cacheapi::server_use(QStringLiteral("FMStart.belegliste_hol Suche"), [&] {
        db::ResultSet rs = cache_factory().ResultSet(kopf_klasse, QStringLiteral("Suche"));
        // The list shows every row: they come at once, the first while the server sends the rest.
        rs.execute_all({db::Value(login().firma), db::Value(f[0]), db::Value(filter_datum_lesen(f[1])),
                    db::Value(filter_datum_lesen(f[2])), db::Value(f[3]), db::Value(f[4]), db::Value(f[5]),
                    db::Value(f[6]), db::Value(f[7])});
        controls::CellFormatter format;
        while (rs.Next()) {
            // Result column 1 is the document id kept as row key; columns 2 to 6 give number,
            // date, entering user, supplier and name; column 7 is the value, formatted by
            // wert_text.
            controls::ctList::Row& zeile = zeilen.next(6);
            QStringList& zellen = zeile.cells;
            rs.assign_to(2, zellen[0]);
            zellen[1] = format.short_date(rs.GetData(3).to_date());
            rs.assign_to(4, zellen[2]);
            rs.assign_to(5, zellen[3]);
            rs.assign_to(6, zellen[4]);
            wert_text(rs.GetData(7).to_double(), format, zellen[5]);
            rs.assign_to(1, zeile.key);
        }
        cacheapi::obj_close(rs);
    });
    if (!ok)
        return false;
    // Updates are paused so the list repaints once for all replaced rows.
    LIBeleg->setUpdatesEnabled(false);
    zeilen.replace();
    LIBeleg->setUpdatesEnabled(true);
    return true;
}

void FMStart::LIBeleg_SelChange()
{
    // Selection changes made under an EreignisSperre load nothing.
    if (!beleg_.ereignis_sperre)
        LIBeleg_Click();
}

void FMStart::LIBeleg_Click()
{
    const int row = LIBeleg->current_row();
    if (row < 0)
        return;
    // The list raises SelChange on the press and Click on the release of one mouse click: the
    // header shown is this row's document already, so nothing is loaded (or asked) again.
    if (!Frame1->isHidden() && !beleg_.beleg_id.isEmpty() && LIBeleg->row_key(row) == beleg_.beleg_id)
        return;
    // Unsaved edits of a header below status 3 hold the load back: Timer2_Timer asks and, on Yes,
    // loads whatever row is current by then.
    if (kopf_status() < 3 && beleg_.kopf_geaendert) {
        // The question follows once the list's event has returned.
        Timer2->set_enabled(true);
        return;
    }
    zeile_laden();
}

void FMStart::zeile_laden()
{
    // The current row is read again, because when called from Timer2 the selection may have moved
    // since the click.
    const int row = LIBeleg->current_row();
    if (row < 0)
        return;
    // The frame is shown only when the header was read.
    if (beleg_hol(LIBeleg->row_key(row)))
        Frame1->show();
}

void FMStart::Timer2_Timer()
{
    // Yes drops the edits and loads the selected row.
    if (verwerfen_fragen()) {
        zeile_laden();
        return;
    }
    // No moves the selection back to the row whose cell 1 equals the header's number; the lock
    // keeps that move from loading or asking again.
    EreignisSperre sperre(beleg_);
    for (int row = 0; row < LIBeleg->row_count(); ++row) {
        if (LIBeleg->cell_text(row, 1) == TXTBelnr->text()) {
            LIBeleg->set_current_row(row);
            break;
        }
    }
}

void FMStart::LIBeleg_DblClick()
{
    // A pending discard question decides first, so that the editor never opens on the header
    // of one document and the positions of another.
    const int row = LIBeleg->current_row();
    // Disabling the timer first keeps it from asking a second time after the question has run
    // here.
    if (Timer2->enabled()) {
        Timer2->set_enabled(false);
        Timer2_Timer();
    }
    // Answered "No", the question moved the selection back to the header's own document.
    if (row < 0 || LIBeleg->current_row() != row || Frame1->isHidden() || LIBeleg->row_key(row) != beleg_.beleg_id)
        return;
    fenster_zeigen(state_.fenster.positionen);
}

void FMStart::BUEinzel_Click()
{
    const QString nummer = TXTSuBelnr->text();
    // An empty search box does nothing.
    if (nummer.isEmpty())
        return;
    // Unsaved edits are dropped only after Yes; No keeps the header and skips the lookup.
    if (kopf_status() < 3 && beleg_.kopf_geaendert && !verwerfen_fragen())
        return;
    QString id;
    const bool ok = cacheapi::server_use(QStringLiteral("FMStart.BUEinzel_Click GetId"), [&] {
        db::ServerObject kopf = cache_factory().ClassObject(kopf_klasse);
        // GetId maps company, branch and typed number to the document id; an empty id means no
        // such document.
        id = kopf.call(QStringLiteral("GetId"), {db::Value(login().firma), db::Value(login().filiale), db::Value(nummer)})
                 .to_string();
    });
    if (!ok)
        return;
    if (id.isEmpty()) {
        platform::msg_box(QStringLiteral("Beleg nicht gespeichert"), MsgButtons::ok, MsgIcon::information, titel(),
                          this);
        TXTSuBelnr->setFocus();
        return;
    }
    // Only a document that was found and read clears the search box; a failed header read keeps
    // the number for another try.
    if (beleg_hol(id)) {
        Frame1->show();
        TXTSuBelnr->clear();
    }
}

void FMStart::TXTSuBelnr_Change()
{
    BUEinzel->setEnabled(!TXTSuBelnr->text().isEmpty());
}

void FMStart::TXTSuBelnr_KeyPress(int& key_ascii)
{
    // Key 13 is Return; setting it to 0 swallows the key before Einzel runs.
    if (key_ascii == 13) {
        key_ascii = 0;
        BUEinzel_Click();
    }
}

void FMStart::BUFilter_Click()
{
    belegliste_hol();
}

void FMStart::BUDruck_Click()
{
    const QDateTime jetzt = platform::now();
    // Title: fixed text, 42 spaces, then the time stamp of the print.
    LIBeleg->report_title =
        QStringLiteral("Belege Tavelund") + QString(42, QLatin1Char(' ')) + controls::report_time_stamp(jetzt);
    LIBeleg->report_sub_title = QString();
    const print::PrintResult r = controls::print_list_report(*LIBeleg);
    // A message appears only for results that ask to be told.
    if (r.to_be_told())
        platform::msg_box(r.message, MsgButtons::ok, MsgIcon::information, titel(), this);
}

// ---- document header --------------------------------------------------------------------------

namespace {

// A header as KopfLoad and posanz give it.
struct KopfDaten {
    // Filled in the order of KopfLoad's reference parameters; anz comes from posanz.
    QString belnr, erfpers, knr, retart, rettyp, bewart, pakete;
    QDate datum, erfdatum;
    short status = 0;
    int lnr = 0, lnr1 = 0, anz = 0;
    bool hg = false;
};

std::optional<KopfDaten> kopf_lesen(const QString& id, const QString& context)
{
    KopfDaten k;
    // The list key is text, so a non-numeric id reads as 0.
    int kopf_id = id.toInt();
    const bool ok = cacheapi::server_use(context, [&] {
        db::ServerObject kopf = cache_factory().ClassObject(kopf_klasse);
        kopf.call(QStringLiteral("KopfLoad"),
                  {db::Ref(kopf_id), db::Ref(k.belnr), db::Ref(k.datum), db::Ref(k.status), db::Ref(k.erfpers),
                   db::Ref(k.erfdatum), db::Ref(k.lnr), db::Ref(k.lnr1), db::Ref(k.knr), db::Ref(k.retart),
                   db::Ref(k.rettyp), db::Ref(k.bewart), db::Ref(k.pakete), db::Ref(k.hg)});
        // The position count is read in the same server use as the header.
        k.anz = kopf.call(QStringLiteral("posanz"), {db::Ref(kopf_id)}).to_int();
    });
    // Empty on a server failure; the caller then keeps the current header.
    if (!ok)
        return std::nullopt;
    return k;
}

}  // namespace

bool FMStart::beleg_hol(const QString& id)
{
    const std::optional<KopfDaten> gelesen = kopf_lesen(id, QStringLiteral("FMStart.beleg_hol KopfLoad"));
    if (!gelesen)
        return false;
    const KopfDaten& k = *gelesen;
    // The id, hg flag and position count are kept in beleg_, where saving and set_buttons read
    // them.
    beleg_.beleg_id = id;
    beleg_.kopf_hg = k.hg;
    beleg_.pos_anz = k.anz;

    TXTBelnr->setText(k.belnr);
    TXTDatum->set_date_value(k.datum);
    TXTErfPers->setText(k.erfpers);
    TXTErfDatum->setText(filter_datum_text(k.erfdatum));
    // Supplier numbers come as integers, so a supplier 0 shows as "0".
    txtLnr->setText(QString::number(k.lnr));
    TXTLnr1->setText(QString::number(k.lnr1));
    TXTKnr->setText(k.knr);
    // The status number is used directly as the combo index.
    LIStatus->set_current_index(k.status);
    // The lookups run after both supplier numbers are set: TXTLnr1 already holds its number, so
    // txtLnr_LostFocus does not copy the supplier over it.
    txtLnr_LostFocus();
    TXTLnr1_LostFocus();
    TXTKnr_LostFocus();
    // Kinds match by key, types by the code before '|'; with no match the combo keeps its former
    // selection.
    for (int i = 0; i < LIRetart->item_count(); ++i) {
        if (LIRetart->item_key(i) == k.retart) {
            LIRetart->set_current_index(i);
            break;
        }
    }
    for (int i = 0; i < LIRetTyp->item_count(); ++i) {
        if (LIRetTyp->item_key(i).section(QLatin1Char('|'), 0, 0) == k.rettyp) {
            LIRetTyp->set_current_index(i);
            break;
        }
    }
    // An unknown letter checks no option.
    bewart_setzen(k.bewart);
    lipaketnr->clear();
    for (const QString& paket : paket_zeilen(k.pakete))
        lipaketnr->add_row(paket);
    // Reset last, after every field of the header is filled, so the loaded header counts as
    // unchanged.
    beleg_.kopf_geaendert = false;
    set_buttons();
    return true;
}

void FMStart::beleg_nach_ausgabe(const QString& id)
{
    // Printing changed the document's status on the server; unsaved header edits are dropped only
    // after the question a row click asks. Kept, they get the status that the printing gave.
    const bool fragen = kopf_status() < 3 && beleg_.kopf_geaendert && id == beleg_.beleg_id && !Frame1->isHidden();
    if (!fragen || verwerfen_fragen()) {
        beleg_hol(id);
        return;
    }
    // On No, only the status and the position count are taken from the server; the edited fields
    // and the changed flag stay.
    const std::optional<KopfDaten> k = kopf_lesen(id, QStringLiteral("FMStart.beleg_nach_ausgabe KopfLoad"));
    if (!k)
        return;
    LIStatus->set_current_index(k->status);
    beleg_.pos_anz = k->anz;
    set_buttons();
}

void FMStart::bewart_setzen(const QString& bewart)
{
    // All options are cleared first, so an empty or unknown kind leaves none checked; the letter
    // is stored either way.
    for (controls::OptionButton* o : {OPBewAkt, OPBewLetzt, OPBewDurch})
        o->setChecked(false);
    if (bewart == QLatin1String("A"))
        OPBewAkt->setChecked(true);
    else if (bewart == QLatin1String("L"))
        OPBewLetzt->setChecked(true);
    else if (bewart == QLatin1String("D"))
        OPBewDurch->setChecked(true);
    beleg_.kopf_bewart = bewart;
}

void FMStart::beleg_neu()
{
    Frame1->show();
    // "NEU" stays in the number field until a save returns the number from the server.
    TXTBelnr->setText(QStringLiteral("NEU"));
    TXTDatum->set_date_value(platform::today());
    // The entering person is the part of user_anzeige before the first '|'.
    TXTErfPers->setText(login().user_anzeige.section(QLatin1Char('|'), 0, 0));
    TXTErfDatum->setText(filter_datum_text(platform::today()));
    LIStatus->set_current_index(0);
    for (controls::TextBox* t : {txtLnr, TXTLName, TXTLnr1, TXTLName1})
        t->clear();
    // The customer starts as 99999, and its name is looked up at once.
    TXTKnr->setText(QStringLiteral("99999"));
    TXTKName->clear();
    TXTKnr_LostFocus();
    LIRetart->set_current_index(0);
    LIRetTyp->set_current_index(0);

    // The company's default valuation kind; a company without parameters has none.
    QString bewart;
    // The result of server_use is not checked: on a failure bewart stays empty and no option is
    // checked.
    cacheapi::server_use(QStringLiteral("FMStart.beleg_neu Bewertungsart"), [&] {
        try {
            cacheapi::ObjectGuard para(cache_factory().OpenId(QStringLiteral("MALVORIN.Para"), login().firma));
            bewart = para->get(QStringLiteral("bewart")).to_string();
            para.close_quietly();
        } catch (const db::Error& e) {
            if (!e.is_no_object())
                throw;
        }
    });
    bewart_setzen(bewart);
    LIRetart->set_current_index(0);
    LIRetTyp->set_current_index(0);
    txtLnr->setFocus();
    lipaketnr->clear();
    // One empty row gives the package grid a cell to type into.
    lipaketnr->add_row(QString());
    // Reset after all fields are set, so the new header counts as unchanged.
    beleg_.kopf_geaendert = false;
    // An empty id marks the header as unsaved: set_buttons reports it as not stored, and
    // KopfSpeich receives an empty id.
    beleg_.beleg_id.clear();
    beleg_.pos_anz = 0;
    beleg_.kopf_hg = false;
    set_buttons();
}

void FMStart::set_buttons()
{
    // The header's situation is collected and kopf_knoepfe decides each button; kind and type
    // count as given only above the empty item at index 0.
    KopfLage l;
    l.status = kopf_status();
    l.experte = ist_experte(state_.stamm);
    l.kopf_geaendert = beleg_.kopf_geaendert;
    l.lnr_da = !txtLnr->text().isEmpty();
    l.lnr1_da = !TXTLnr1->text().isEmpty();
    l.retart_da = LIRetart->current_index() > 0;
    l.rettyp_da = LIRetTyp->current_index() > 0;
    l.pos_anz = beleg_.pos_anz;
    l.gespeichert = !beleg_.beleg_id.isEmpty();
    const KopfKnoepfe k = kopf_knoepfe(l);
    LIStatus->setEnabled(k.status_box);
    Tool2->set_button_enabled(tool2_speichern, k.speichern);
    Tool2->set_button_enabled(tool2_verwerfen, k.verwerfen);
    Tool2->set_button_enabled(tool2_positionen, k.positionen);
    Tool2->set_button_enabled(tool2_info, k.info);
    Tool2->set_button_enabled(tool2_drucken, k.drucken);
    Tool2->set_button_enabled(tool2_verbuchen, k.verbuchen);
    Tool2->set_button_enabled(tool2_loeschen, k.loeschen);
}

void FMStart::set_kopf_geaendert()
{
    // Every field handler ends here, so the buttons follow each edit.
    beleg_.kopf_geaendert = true;
    set_buttons();
}

void FMStart::TXTDatum_Change() { set_kopf_geaendert(); }
void FMStart::TXTKnr_Change() { set_kopf_geaendert(); }
void FMStart::txtLnr_Change() { set_kopf_geaendert(); }
void FMStart::TXTLnr1_Change() { set_kopf_geaendert(); }
void FMStart::LIStatus_SelChange() { set_kopf_geaendert(); }
void FMStart::LIRetart_SelChange() { set_kopf_geaendert(); }
void FMStart::LIRetTyp_SelChange() { set_kopf_geaendert(); }

void FMStart::lipaketnr_CellEdited(int row, int column)
{
    (void)row;
    (void)column;
    set_kopf_geaendert();
}

void FMStart::OPBewAkt_Click()
{
    set_kopf_geaendert();
    beleg_.kopf_bewart = QStringLiteral("A");
}

void FMStart::OPBewLetzt_Click()
{
    set_kopf_geaendert();
    beleg_.kopf_bewart = QStringLiteral("L");
}

void FMStart::OPBewDurch_Click()
{
    set_kopf_geaendert();
    beleg_.kopf_bewart = QStringLiteral("D");
}

bool FMStart::partner_pruefen(controls::TextBox* nr, controls::TextBox* name, const QString& methode,
                              const QString& meldung)
{
    // An empty number clears the name and counts as not found, with no server call.
    if (nr->text().isEmpty()) {
        name->clear();
        return false;
    }
    QString gefunden;
    // For example, "FMStart.txtLnr_LostFocus lname" names the failing step.
    const QString context = QStringLiteral("FMStart.") + nr->objectName() + QStringLiteral("_LostFocus ") + methode;
    // On a server failure it returns false and leaves both fields as they are.
    if (!cacheapi::server_use(context, [&] {
            // firma is copied into a local because the call takes it by reference.
            QString firma = login().firma;
            gefunden = cache_factory().ClassObject(kopf_klasse).call(methode, {db::Ref(firma), db::Value(nr->text())})
                           .to_string();
        }))
        return false;
    if (gefunden.isEmpty()) {
        // The number stays, and so does the name shown before.
        platform::msg_box(meldung, MsgButtons::ok, MsgIcon::information, titel(), this);
        nr->setFocus();
        return false;
    }
    name->setText(gefunden);
    return true;
}

void FMStart::txtLnr_LostFocus()
{
    if (partner_pruefen(txtLnr, TXTLName, QStringLiteral("lname"), QStringLiteral("Lieferant nicht gespeichert"))
        && TXTLnr1->text().isEmpty()) {
        // Example: supplier 4711 with an empty article-data supplier copies 4711 there and looks
        // up that name too.
        TXTLnr1->setText(txtLnr->text());
        TXTLnr1_LostFocus();
    }
}

void FMStart::TXTLnr1_LostFocus()
{
    partner_pruefen(TXTLnr1, TXTLName1, QStringLiteral("lname"), QStringLiteral("Lieferant nicht gespeichert"));
}

void FMStart::TXTKnr_LostFocus()
{
    partner_pruefen(TXTKnr, TXTKName, QStringLiteral("kname"), QStringLiteral("Kunde nicht gespeichert"));
}

void FMStart::TXTKnr_GotFocus()
{
    TXTKnr->selectAll();
}

void FMStart::BULSu_Click()
{
    const QString nr = OrbiskSu::qx_lnr_su();
    // An empty result from the search dialog changes nothing.
    if (!nr.isEmpty()) {
        txtLnr->setText(nr);
        txtLnr_LostFocus();
    }
}

void FMStart::BUL1Su_Click()
{
    const QString nr = OrbiskSu::qx_lnr_su();
    if (!nr.isEmpty()) {
        TXTLnr1->setText(nr);
        TXTLnr1_LostFocus();
    }
}

void FMStart::BUKuSu_Click()
{
    const QString nr = OrbiskSu::qx_knr_su();
    if (!nr.isEmpty()) {
        TXTKnr->setText(nr);
        TXTKnr_LostFocus();
    }
}

void FMStart::lipaketnr_LostFocus()
{
    // Ends an open cell editor so a typed package number reaches the grid.
    lipaketnr->end_editing();
}

void FMStart::lipaketnr_RowRightClick(int row)
{
    if (row < 0)
        return;
    // The row is selected first, so the menu's delete removes the row that was clicked.
    lipaketnr->set_current_row(row);
    m_pullup1->popup(QCursor::pos());
}

void FMStart::m_pullup_l1_Click()
{
    const int row = lipaketnr->current_row();
    if (row >= 0)
        lipaketnr->remove_row(row);
    // The grid always keeps at least one row, an empty one if the last was deleted.
    if (lipaketnr->row_count() == 0)
        lipaketnr->add_row(QString());
    set_kopf_geaendert();
}

// ---- header toolbar ---------------------------------------------------------------------------

void FMStart::Tool2_ButtonClick(int index)
{
    switch (index) {
    case tool2_speichern:
        kopf_speichern();
        break;
    case tool2_verwerfen:
        // Discarding hides the frame; unsaved edits below status 3 are dropped only on Yes, and No
        // leaves everything shown.
        if (kopf_status() < 3 && beleg_.kopf_geaendert) {
            if (verwerfen_fragen()) {
                Frame1->hide();
                beleg_.kopf_geaendert = false;
            }
        } else {
            Frame1->hide();
        }
        break;
    case tool2_positionen:
        // The seventh flag after '|' is the "LS-Nummer Pflicht" column: with key "T1|0000001" it
        // is true, and a key without seven flags gives false.
        beleg_.ls_pflicht = LIRetTyp->item_key(LIRetTyp->current_index()).section(QLatin1Char('|'), 1).mid(6, 1)
                            == QLatin1String("1");
        fenster_zeigen(state_.fenster.positionen);
        break;
    case tool2_info:
        fenster_zeigen(state_.fenster.info);
        break;
    case tool2_drucken:
        fenster_zeigen(state_.fenster.drucken);
        break;
    case tool2_verbuchen:
        fenster_zeigen(state_.fenster.verbuchen);
        break;
    case tool2_loeschen:
        kopf_loeschen();
        break;
    default:
        break;
    }
    // Buttons are recomputed after every action, also after a No.
    set_buttons();
}

void FMStart::kopf_speichern()
{
    // Commits a cell still being edited, so its text is saved.
    lipaketnr->end_editing();
    // Without its date a document drops out of the list and is found only by its number.
    if (!TXTDatum->date_value().isValid()) {
        platform::msg_box(QStringLiteral("Bitte geben Sie ein gültiges Belegdatum ein."), MsgButtons::ok,
                          MsgIcon::information, titel(), this);
        TXTDatum->setFocus();
        return;
    }
    // With no option checked, an empty kind is sent.
    QString bewart = OPBewAkt->isChecked()     ? QStringLiteral("A")
                     : OPBewLetzt->isChecked() ? QStringLiteral("L")
                     : OPBewDurch->isChecked() ? QStringLiteral("D")
                                               : QString();
    QStringList zeilen;
    for (int row = 0; row < lipaketnr->row_count(); ++row)
        zeilen.append(lipaketnr->cell_text(row, 0));
    QString pakete = paket_text(zeilen);
    // A first save stores status 1 ("erfasst"); the box shows it once the save went through.
    const int status = kopf_status() == 0 ? 1 : kopf_status();
    // Copied into locals because the call takes them by reference.
    QString firma = login().firma, filiale = login().filiale, id = beleg_.beleg_id;
    QString antwort;
    const bool ok = cacheapi::server_use(QStringLiteral("FMStart.Tool2_ButtonClick Speichern"), [&] {
        // Supplier numbers go through zahl_wert, so an empty field is sent as 0; the type is sent
        // by its code only.
        antwort = cache_factory().ClassObject(kopf_klasse).call(
            QStringLiteral("KopfSpeich"),
            {db::Ref(firma), db::Ref(filiale), db::Ref(id), db::Value(TXTBelnr->text()),
             db::Value(TXTDatum->date_value()), db::Value(status), db::Value(TXTErfPers->text()),
             db::Value(TXTErfDatum->text()), zahl_wert(txtLnr->text()), zahl_wert(TXTLnr1->text()),
             db::Value(TXTKnr->text()), db::Value(LIRetart->item_key(LIRetart->current_index())),
             db::Value(LIRetTyp->item_key(LIRetTyp->current_index()).section(QLatin1Char('|'), 0, 0)),
             db::Ref(bewart), db::Ref(pakete)})
                      .to_string();
    });
    if (!ok)
        return;
    // The answer is id|number|hg: "123|000045|1" sets id 123, shows number 000045 and sets
    // kopf_hg; a missing part reads as empty.
    const QStringList f = antwort.split(QLatin1Char('|'));
    beleg_.beleg_id = f.value(0);
    TXTBelnr->setText(f.value(1));
    beleg_.kopf_hg = f.value(2) == QLatin1String("1");
    if (kopf_status() == 0)
        LIStatus->set_current_index(1);
    beleg_.kopf_geaendert = false;
    set_buttons();
    // The list is refilled so the saved header shows up in it.
    belegliste_hol();
}

void FMStart::kopf_loeschen()
{
    QString id = beleg_.beleg_id;
    // On a server failure nothing changes locally.
    if (!cacheapi::server_use(QStringLiteral("FMStart.Tool2_ButtonClick Löschen"), [&] {
            cache_factory().ClassObject(kopf_klasse).call(QStringLiteral("Kopfloesch"), {db::Ref(id)});
        }))
        return;
    {
        // Removing the current row must not load the next one.
        EreignisSperre sperre(beleg_);
        for (int row = 0; row < LIBeleg->row_count(); ++row) {
            if (LIBeleg->row_key(row) == beleg_.beleg_id) {
                LIBeleg->remove_row(row);
                break;
            }
        }
    }
    // The frame is hidden, but its fields keep the deleted header's values until the next load.
    Frame1->hide();
    // The document is gone: nothing is left whose changes a question could protect.
    beleg_.kopf_geaendert = false;
}

}  // namespace orbisk::returns
