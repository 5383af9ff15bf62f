// orbisk-controls-showcase: every control of the library in one window, filled
// as the returns program fills them. With --png FILE it renders the window
// offscreen into FILE and ends.

#include "controls/MaskedFields.h"
#include "controls/PlainControls.h"
#include "controls/ctCombo.h"
#include "controls/ctGrid.h"
#include "controls/ctList.h"
#include "controls/ctPush.h"
#include "controls/ctToolBar.h"
#include "controls/ctVList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

using namespace orbisk::controls;

namespace {

// The line-feed character that the multi-column rows below put between cells.
const QChar lf(10);

// row({"G", "Garantie"}) gives the two cells separated by one line feed.
QString row(const QStringList& cells) { return cells.join(lf); }

QWidget* header_frame(QWidget* parent)
{
    auto* frame = new QGroupBox(QStringLiteral("Belegkopf"), parent);
    // A four-column grid: label, field, label, field.
    auto* form = new QGridLayout(frame);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(6);

    // The lambdas capture frame so every field is created inside the group box.
    const auto number_field = [frame](const char* text) {
        // A six-digit mask for document and account numbers.
        auto* field = new GTMaskText(frame);
        field->set_mask("999999");
        field->setText(text);
        field->setMaximumWidth(90);
        return field;
    };
    const auto name_field = [frame](const QString& text) {
        auto* field = new TextBox(frame);
        field->setText(text);
        field->setReadOnly(true);
        return field;
    };
    auto* number = number_field("104711");
    auto* date = new GTMaskDate(frame);
    date->set_date_value(QDate(2026, 3, 2));
    date->setMaximumWidth(90);
    auto* supplier = number_field("2040");
    auto* supplier_name = name_field("Hartmann & Söhne GmbH");
    auto* customer = number_field("99999");
    auto* customer_name = name_field("Barverkauf");

    auto* status = new ctCombo(frame);
    for (const char* name : {"", "erfasst", "gedruckt", "teiloffen", "gebucht", "erledigt"})
        status->add_item(QString::fromUtf8(name));
    status->set_current_index(1);
    auto* kind = new ctCombo(frame);
    // A two-column combo with headings and widths.
    kind->set_columns({"Art", "Bezeichnung"}, {50, 180});
    kind->add_item(row({"G", "Garantie"}));
    kind->add_item(row({"R", "Reparatur"}));
    kind->add_item(row({"U", "Umtausch"}));
    kind->set_current_index(1);

    auto* value = new GTMaskNum(frame);
    value->set_decimals(2);
    value->set_value(1234.5);
    value->setReadOnly(true);
    value->setMaximumWidth(110);

    // r moves down one grid row at a time; name fields span columns 2 and 3.
    int r = 0;
    form->addWidget(new QLabel("Beleg-Nr.:"), r, 0);
    form->addWidget(number, r, 1);
    form->addWidget(new QLabel("Datum:"), r, 2);
    form->addWidget(date, r, 3);
    ++r;
    form->addWidget(new QLabel("Lieferant:"), r, 0);
    form->addWidget(supplier, r, 1);
    form->addWidget(supplier_name, r, 2, 1, 2);
    ++r;
    form->addWidget(new QLabel("Kunde:"), r, 0);
    form->addWidget(customer, r, 1);
    form->addWidget(customer_name, r, 2, 1, 2);
    ++r;
    form->addWidget(new QLabel("Status:"), r, 0);
    form->addWidget(status, r, 1);
    form->addWidget(new QLabel("Retourart:"), r, 2);
    form->addWidget(kind, r, 3);
    ++r;
    form->addWidget(new QLabel("Warenwert:"), r, 0);
    form->addWidget(value, r, 1);
    // Column 3 takes the spare width.
    form->setColumnStretch(3, 1);
    return frame;
}

QWidget* valuation_frame(QWidget* parent)
{
    auto* frame = new QGroupBox(QStringLiteral(" Bewertung / Verhalten"), parent);
    auto* layout = new QHBoxLayout(frame);
    auto* options = new QWidget(frame);
    auto* option_layout = new QVBoxLayout(options);
    option_layout->setContentsMargins(0, 0, 0, 0);
    auto* current = new OptionButton("aktueller", options);
    option_layout->addWidget(current);
    option_layout->addWidget(new OptionButton("durchschn. ", options));
    option_layout->addWidget(new OptionButton("letzter", options));
    current->setChecked(true);
    layout->addWidget(options);

    auto* checks = new QGridLayout;
    // Filled down a 3 by 2 grid: row i % 3, column i / 3, so the first three boxes form column 0.
    // Only the first and last start checked.
    const char* names[] = {"Lager", "Reparatur", "Garantie", "Austausch", "Kunden-Beleg", "Lief.-Beleg"};
    for (int i = 0; i < 6; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(names[i]), frame);
        box->setChecked(i == 0 || i == 5);
        checks->addWidget(box, i % 3, i / 3);
    }
    layout->addLayout(checks);
    layout->addStretch();
    return frame;
}

QWidget* packages_frame(QWidget* parent)
{
    auto* frame = new QGroupBox(QStringLiteral("Pakete"), parent);
    auto* layout = new QVBoxLayout(frame);
    auto* grid = new ctGrid(frame);
    grid->set_columns({"Paketnummern"});
    // A one-column grid whose last row is empty.
    for (const char* number : {"00340434161234567890", "00340434161234567906", ""})
        grid->add_row(number);
    grid->setMinimumWidth(200);
    layout->addWidget(grid);
    return frame;
}

QWidget* search_frame(QWidget* parent)
{
    auto* frame = new QGroupBox(QStringLiteral("Suche nach Artikel"), parent);
    auto* layout = new QVBoxLayout(frame);
    auto* filters = new QHBoxLayout;
    auto* text = new GTMaskText(frame);
    text->set_mask(">CCCCCCCCCCCCCCCCCC");
    text->setText("SCHRAUBE");
    auto* active = new QComboBox(frame);
    active->addItems({"", "J", "N", "Z"});
    active->setCurrentIndex(1);
    auto* search = new QPushButton("Suchen", frame);
    make_default_button(*search);
    filters->addWidget(new QLabel("Bezeichnung:"));
    filters->addWidget(text, 1);
    filters->addWidget(new QLabel("Aktiv:"));
    filters->addWidget(active);
    filters->addWidget(search);
    layout->addLayout(filters);

    // A virtual list over 10000 generated rows; nothing is stored.
    auto* hits = new ctVList(frame);
    hits->set_column_count(3);
    hits->set_column(1, "Art.-Nr.", 70);
    hits->set_column(2, "Bezeichnung", 260);
    hits->set_column(3, "Abt.-Nr.", 60);
    // r is the 1-based row, and every cell is computed from it alone. For r = 3: article 400121,
    // size M6 X 25, department 13, and a yellowish background because 3 is odd.
    QObject::connect(hits, &ctVList::GetData, hits, [hits](int r) {
        const QColor back = r % 2 ? QColor(255, 255, 180) : QColor(Qt::white);
        hits->set_cell_text(1, QString::number(400100 + r * 7));
        hits->set_cell_alignment(1, 1);
        hits->set_cell_text(2, QString("SCHRAUBE M%1 X %2 VERZINKT").arg(3 + r % 6).arg(10 + 5 * (r % 8)));
        hits->set_cell_text(3, QString::number(10 + r % 4));
        hits->set_cell_alignment(3, 1);
        for (int c = 1; c <= 3; ++c)
            hits->set_cell_back_color(c, back);
    });
    // Outside GetData, so this takes effect at once; rows cost nothing until shown.
    hits->set_row_count(10000);
    // Row 3 becomes current while the list is at its top, so the list does not scroll.
    hits->set_current_row(3);
    layout->addWidget(hits);
    return frame;
}

ctList* document_list(QWidget* parent)
{
    auto* list = new ctList(parent);
    list->set_title("Belege");
    list->add_column("Beleg      ", 70);
    list->add_column("Datum", 75);
    list->add_column("Erfasser", 70);
    list->add_column("Lieferant", 70);
    list->add_column("Name", 250);
    list->add_column("Wert", 90, Qt::AlignRight);
    list->add_column("", 75);
    const QStringList names{"Hartmann & Söhne GmbH", "Bergmann Werkzeuge", "Nordlicht Elektro KG",
                            "Ölmühle Brandt", "Weber Baubedarf"};
    // Twelve rows; each also gets a key made from its index i, apart from the shown cells.
    for (int i = 0; i < 12; ++i) {
        // The value is 87.5 × (i + 1) + 13.25 × i: 87.5 for i = 0 and 188.25 for i = 1.
        list->add_row(row({QString::number(104700 + i), QDate(2026, 2, 10 + i).toString("dd.MM.yy"),
                           i % 2 ? "MK" : "AS", QString::number(2040 + i * 3), names.at(i % names.size()),
                           format_number(87.5 * (i + 1) + i * 13.25, 2)}));
        list->set_row_key(i, QString::number(9000 + i));
    }
    list->set_current_row(2);
    return list;
}

ctList* position_list(QWidget* parent)
{
    auto* list = new ctList(parent);
    list->set_title("Warenwert excl. = 1.234,50 EUR");
    list->set_multi_select(true);
    // Three text columns, then six flag columns filled as check cells.
    list->add_column("Pos", 40, Qt::AlignRight);
    list->add_column("Bezeichnung", 210);
    list->add_column("Menge", 64, Qt::AlignRight);
    for (const char* flag : {"Lager", "Rep.", "Gar.", "Aust.", "Kd.-B.", "Lf.-B."})
        list->add_column(flag, 42);
    const char* items[] = {"SCHRAUBE M6 X 40 VERZINKT", "DÜBEL 8 MM NYLON", "WINKEL 40X40 STAHL",
                           "SCHLAUCHSCHELLE 20-32"};
    for (int i = 0; i < 4; ++i) {
        list->add_row(row({QString::number(i + 1), items[i], format_number(10 * (i + 1), 0) + " ST"}));
        for (int c = 4; c <= 9; ++c)
            list->set_check_cell(i, c, (i + c) % 3 == 0);
    }
    list->select_row(1);
    list->set_current_row(1);
    return list;
}

QWidget* build_window()
{
    auto* window = new QWidget;
    window->setWindowTitle("ORBISK Tavelund Einkauf - Steuerelemente");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Toolbar numbering counts the separator, so the buttons are 1 to 3, then 5 and 6.
    auto* toolbar = new ctToolBar(window);
    const QStyle* style = window->style();
    toolbar->add_button("Neu", "Neuer Beleg", style->standardIcon(QStyle::SP_FileIcon));
    toolbar->add_button("Speichern", "Beleg speichern", style->standardIcon(QStyle::SP_DialogSaveButton));
    toolbar->add_button("Löschen", "Beleg löschen", style->standardIcon(QStyle::SP_TrashIcon));
    toolbar->add_separator();
    toolbar->add_button("Positionen", "Positionen bearbeiten", style->standardIcon(QStyle::SP_FileDialogDetailedView));
    toolbar->add_button("Drucken", "Beleg drucken", style->standardIcon(QStyle::SP_DialogYesButton));
    // Disables the third button, the delete one.
    toolbar->set_button_enabled(3, false);
    outer->addWidget(toolbar);

    auto* body = new QWidget(window);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setSpacing(10);
    // Header at row 0 column 0, packages spanning rows 0 and 1 in column 1, valuation below the
    // header. The document list fills row 2 across columns 0 and 1, positions span rows 0 and 1 in
    // column 2, and search sits at row 2 column 2.
    grid->addWidget(header_frame(body), 0, 0);
    grid->addWidget(packages_frame(body), 0, 1, 2, 1);
    grid->addWidget(valuation_frame(body), 1, 0);

    auto* lists = new QGroupBox("Belegliste", body);
    auto* lists_layout = new QVBoxLayout(lists);
    lists_layout->addWidget(document_list(lists));
    grid->addWidget(lists, 2, 0, 1, 2);

    auto* positions = new QGroupBox("Positionen", body);
    auto* positions_layout = new QVBoxLayout(positions);
    positions_layout->addWidget(position_list(positions));
    grid->addWidget(positions, 0, 2, 2, 1);
    grid->addWidget(search_frame(body), 2, 2);
    // Columns 0 and 2 share spare width 3 to 4; row 2 takes the spare height.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(2, 4);
    grid->setRowStretch(2, 1);
    outer->addWidget(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 10);
    auto* edit = new ctPush("Ändern", window);
    // A toggle button shown pressed.
    edit->set_toggle(true);
    edit->set_pressed(true);
    auto* scroll = new QScrollBar(Qt::Horizontal, window);
    // A page selector from 1 to 12.
    scroll->setRange(1, 12);
    scroll->setFixedWidth(160);
    auto* discard = new QPushButton("Verwerfen", window);
    make_cancel_button(*discard);
    auto* save = new QPushButton("Speichern", window);
    buttons->addWidget(edit);
    buttons->addWidget(new QLabel("Seite:"));
    buttons->addWidget(scroll);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(discard);
    outer->addLayout(buttons);
    return window;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* png = nullptr;
    // Stops before the last argument, so --png needs a following FILE; a trailing --png is
    // ignored, and a repeated one takes the last file.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--png") == 0)
            png = argv[i + 1];
    }
    // Set before QApplication is constructed, which is when the platform is chosen.
    if (png)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // German becomes the default for QLocale objects created from here on.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    QWidget* window = build_window();
    // A fixed size, so each rendered PNG has the same dimensions.
    window->resize(1400, 820);
    window->show();
    if (png) {
        // Moves the pointer 10 pixels above and left of the window, so no hover highlight appears
        // in the picture.
        QCursor::setPos(window->mapToGlobal(QPoint(-10, -10)));  // no button under the pointer
        // Lets show, layout and pending paints run before the window is grabbed.
        QCoreApplication::processEvents();
        if (!window->grab().save(QString::fromLocal8Bit(png))) {
            std::fprintf(stderr, "cannot write %s\n", png);
            return 1;
        }
        // With --png the program ends without entering the event loop.
        return 0;
    }
    return app.exec();
}
