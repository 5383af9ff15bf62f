#include "RetTabelle.h"

#include "cacheapi.h"
#include "controls/ColumnFit.h"
#include "controls/PlainControls.h"
#include "windowpos.h"

#include "platform/MessageBox.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbisk::returns {

using cacheapi::cache_factory;
using cacheapi::login;

RetTabelle::RetTabelle(Tabelle tabelle)
    : Window(tabelle.form),
      grid(new controls::ctGrid(this)),
      BUSpeich(new QPushButton(QStringLiteral("Speichern"), this)),
      BUClose(new QPushButton(QStringLiteral("Verwerfen"), this)),
      m_popup(new QMenu(this)),
      m_loeschen(m_popup->addAction(tabelle.loeschen)),
      tabelle_(std::move(tabelle))
{
    setWindowTitle(tabelle_.caption);
    BUSpeich->setObjectName(QStringLiteral("BUSpeich"));
    BUClose->setObjectName(QStringLiteral("BUClose"));

    // Widths in the windows' unit, which the grid converts for its font: the flags as wide as
    // their headings, the description takes the rest.
    QList<int> breiten{60, 210};
    while (breiten.size() < tabelle_.spalten.size())
        breiten.append(30);
    grid->set_columns(tabelle_.spalten, breiten);
    grid->verticalHeader()->hide();

    auto* knoepfe = controls::button_row({}, {BUSpeich, BUClose});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(knoepfe);
    // Every column stays visible, also at a remembered size from a smaller font.
    const QMargins rand = layout->contentsMargins();
    setMinimumWidth(grid->sizeHint().width() + rand.left() + rand.right());
    resize(minimumWidth() + controls::column_pixels(grid->font(), 70), grid->fontMetrics().height() * 22);

    connect(grid, &controls::ctGrid::CellEdited, this, &RetTabelle::grid_CellEdited);
    connect(grid, &controls::ctGrid::RowRightClick, this, &RetTabelle::grid_RowRightClick);
    connect(m_loeschen, &QAction::triggered, this, &RetTabelle::m_loeschen_Click);
    connect(BUSpeich, &QPushButton::clicked, this, &RetTabelle::BUSpeich_Click);
    connect(BUClose, &QPushButton::clicked, this, &RetTabelle::BUClose_Click);
}

void RetTabelle::Form_Load()
{
    client::windowpos_hol(*this, tabelle_.form);
    std::vector<QString> zeilen;
    const QChar lf(10);
    geladen_ = cacheapi::server_use(tabelle_.form + QStringLiteral(".Form_Load ") + tabelle_.query, [&] {
        db::ResultSet rs = cache_factory().ResultSet(tabelle_.klasse, tabelle_.query);
        rs.execute({db::Value(login().firma), db::Value(login().filiale)});
        while (rs.Next()) {
            QString zeile = rs.GetData(2).to_string() + lf + rs.GetData(3).to_string();
            // A flag the stored text lacks gives an empty cell.
            const QString flags = flag_anz() > 0 ? rs.GetData(4).to_string() : QString();
            for (int i = 0; i < flag_anz(); ++i)
                zeile += lf + (i < flags.size() ? QString(flags[i]) : QString());
            zeilen.push_back(zeile);
        }
        cacheapi::obj_close(rs);
    });
    grid->clear();
    for (const QString& z : zeilen)
        grid->add_row(z);
    if (grid->row_count() == 0)
        grid->add_row(QString());
    // A table that could not be read is not rewritten from an empty grid.
    BUSpeich->setEnabled(geladen_);
}

void RetTabelle::Form_Unload(bool&)
{
    client::windowpos_speich(*this, tabelle_.form);
}

void RetTabelle::meldung(const QString& text)
{
    platform::msg_box(text, platform::MsgButtons::ok, platform::MsgIcon::information, windowTitle(), this);
}

void RetTabelle::grid_CellEdited(int row, int column)
{
    if (column != 0)
        return;
    const QString code = grid->edit_text();
    for (int r = 0; r < grid->row_count(); ++r) {
        if (r != row && grid->cell_text(r, 0) == code) {
            grid->set_current_cell(-1, -1);
            meldung(tabelle_.bereits);
            return;
        }
    }
}

void RetTabelle::grid_RowRightClick(int row)
{
    if (row < 0)
        return;
    mindex = row;
    grid->set_current_row(row);
    m_popup->popup(QCursor::pos());
}

void RetTabelle::m_loeschen_Click()
{
    grid->remove_row(mindex);
    // The user adds rows from the last one: an empty grid keeps one.
    if (grid->row_count() == 0)
        grid->add_row(QString());
}

bool RetTabelle::zeilen_pruefen(std::vector<Zeile>& zeilen)
{
    for (int r = 0; r < grid->row_count(); ++r) {
        Zeile z{grid->cell_text(r, 0), grid->cell_text(r, 1), {}};
        // A code of blanks only counts as empty: the row is not stored.
        if (z.code.trimmed().isEmpty())
            continue;
        // "|" joins a type's code and flags in the main window, the grave accent the stored fields.
        int spalte = -1;
        if (z.code.contains(QLatin1Char('|')) || z.code.contains(QLatin1Char('`')))
            spalte = 0;
        else if (z.bez.contains(QLatin1Char('`')))
            spalte = 1;
        if (spalte >= 0) {
            grid->set_current_cell(r, spalte);
            meldung(QStringLiteral("Zeile %1: die Zeichen \"|\" und \"`\" sind hier nicht erlaubt").arg(r + 1));
            return false;
        }
        for (int i = 0; i < flag_anz(); ++i) {
            const QString f = grid->cell_text(r, 2 + i).trimmed();
            if (!f.isEmpty() && f != QLatin1String("0") && f != QLatin1String("1")) {
                grid->set_current_cell(r, 2 + i);
                meldung(QStringLiteral("Zeile %1: \"%2\" muss 1 oder 0 sein").arg(r + 1).arg(tabelle_.spalten[2 + i]));
                return false;
            }
            z.flags += f.isEmpty() ? QStringLiteral("0") : f;
        }
        zeilen.push_back(z);
    }
    return true;
}

void RetTabelle::BUSpeich_Click()
{
    grid->end_editing();
    // Every row is checked before the table is cleared, so that a bad row loses nothing.
    std::vector<Zeile> zeilen;
    if (!geladen_ || !zeilen_pruefen(zeilen))
        return;
    QStringList abgelehnt;
    const bool ok = cacheapi::server_use(tabelle_.form + QStringLiteral(".BUSpeich_Click Speich"), [&] {
        db::ServerObject klasse = cache_factory().ClassObject(tabelle_.klasse);
        const db::Value firma(login().firma), filiale(login().filiale);
        // The empty code and description clear the company's and branch's table.
        klasse.call(QStringLiteral("Speich"), {firma, filiale, db::Value(QString()), db::Value(QString())});
        for (const Zeile& z : zeilen) {
            std::vector<db::Arg> args{firma, filiale, db::Value(z.code), db::Value(z.bez)};
            if (flag_anz() > 0)
                args.push_back(db::Value(z.flags));
            if (klasse.call(QStringLiteral("Speich"), args).to_string() != QLatin1String("1"))
                abgelehnt.append(z.code);
        }
        cacheapi::obj_close(klasse);
    });
    if (!ok)
        return;
    if (!abgelehnt.isEmpty()) {
        meldung(QStringLiteral("Nicht gespeichert: ") + abgelehnt.join(QStringLiteral(", ")));
        return;
    }
    hide_window();
}

void RetTabelle::BUClose_Click()
{
    hide_window();
}

}  // namespace orbisk::returns
