#pragma once
// What the editors of the return kinds (FMRetart) and return types (FMRettyp) share: the
// company's and branch's table in an editable grid, a row menu to delete a row, "Speichern"
// that rewrites the server table and "Verwerfen". The two differ in the server class, the
// columns and the texts, which each gives as its Tabelle.
#include "controls/ctGrid.h"
#include "platform/Window.h"

#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QPushButton;

namespace orbisk::returns {

class RetTabelle : public platform::Window {
    Q_OBJECT
public:
    struct Tabelle {
        QString form;           // window and window-position key: "FMRetart"
        QString caption;
        QString klasse;         // server class, whose query has the class's last name part
        QString query;
        QStringList spalten;    // code, description, then the flag columns
        QString bereits;        // message of a code that another row has
        QString loeschen;       // the row menu's item
    };

    explicit RetTabelle(Tabelle tabelle);

    controls::ctGrid* grid;
    QPushButton* BUSpeich;
    QPushButton* BUClose;
    QMenu* m_popup;
    QAction* m_loeschen;
    int mindex = -1;  // the row of the last right click

    void grid_CellEdited(int row, int column);
    void grid_RowRightClick(int row);
    void m_loeschen_Click();
    void BUSpeich_Click();
    void BUClose_Click();

    // Number of flag columns after code and description.
    int flag_anz() const { return int(tabelle_.spalten.size()) - 2; }

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    struct Zeile {
        QString code, bez, flags;
    };
    // The rows to store, checked; false (with the message shown) when one cannot be stored.
    bool zeilen_pruefen(std::vector<Zeile>& zeilen);
    void meldung(const QString& text);

    Tabelle tabelle_;
    bool geladen_ = false;  // the table was read: only then may a save rewrite it
};

}  // namespace orbisk::returns
