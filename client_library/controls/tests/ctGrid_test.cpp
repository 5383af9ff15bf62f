/*
 * Tests ctGrid in a window beside a second line edit, which gives focus somewhere to go. Cells are
 * edited as a user edits them: focus the grid, choose the cell, type one character to open a line
 * edit, then type the rest into it. Enter, Tab, end_editing or a LostFocus handler commit the edit
 * with CellEdited(row, column), and Escape drops it. Moving down or tabbing past a last row that
 * has text adds a row.
 */
#include "controls/ctGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "Typing.h"

using namespace orbisk::controls;
using orbisk::controls::typing::type_text;

namespace {

// The line break between a row's cells in add_row and row_text.
const QChar lf(10);

struct KindsGrid : ::testing::Test {
    QWidget window;
    ctGrid* grid = new ctGrid(&window);
    QLineEdit* elsewhere = new QLineEdit(&window);

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        layout->addWidget(elsewhere);
        grid->set_columns({"Art", "Bezeichnung"}, {60, 200});
        grid->add_row(QString("G%1Garantie").arg(lf));
        grid->add_row(QString("R%1Reparatur").arg(lf));
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // The tests follow QApplication::focusWidget, so they start only once the window is
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The editor ends its edit from a queued call.
    static void key_into(QWidget* editor, Qt::Key key)
    {
        // processEvents runs that queued call, so the checks after key_into see the edit already
        // ended.
        QTest::keyClick(editor, key);
        QCoreApplication::processEvents();
    }

    // The open editor is the focused widget cast to a line edit, or null when the focus is on a
    // widget of another kind.
    QLineEdit* editor() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

    // Opens the cell's editor as a user would, by typing into the current cell.
    QLineEdit* type_into(int row, int column, const QString& text)
    {
        grid->setFocus();
        grid->set_current_cell(row, column);
        // The first character goes to the grid, which opens the editor; the rest goes into that
        // editor.
        type_text(grid, text.left(1));
        QLineEdit* open = editor();
        EXPECT_NE(open, nullptr);
        // Focus still on the other line edit would mean no editor opened in the grid.
        EXPECT_NE(open, elsewhere);
        // Without an editor the rest is not typed, and the caller gets null.
        if (open)
            type_text(open, text.mid(1));
        return open;
    }
};

}  // namespace

TEST_F(KindsGrid, CellsFromZero)
{
    EXPECT_EQ(grid->row_count(), 2);
    EXPECT_EQ(grid->cell_text(0, 0), "G");
    EXPECT_EQ(grid->cell_text(1, 1), "Reparatur");
    EXPECT_EQ(grid->row_text(1), QString("R%1Reparatur").arg(lf));
    grid->set_cell_text(1, 1, "Rep.");
    EXPECT_EQ(grid->cell_text(1, 1), "Rep.");
    grid->set_current_cell(1, 0);
    EXPECT_EQ(grid->current_row(), 1);
    // A cell of -1, -1 chooses no cell at all.
    grid->set_current_cell(-1, -1);
    EXPECT_EQ(grid->current_row(), -1);
    // There is no row 5, so removing it leaves both rows, and removing row 0 moves R up to row 0.
    grid->remove_row(5);
    grid->remove_row(0);
    EXPECT_EQ(grid->cell_text(0, 0), "R");
    grid->clear();
    EXPECT_EQ(grid->row_count(), 0);
}

TEST_F(KindsGrid, EnterEndsTheEditWithCellEditedAndTheEditedText)
{
    QSignalSpy edited(grid, &ctGrid::CellEdited);
    QString seen_inside;
    // Read inside the handler, edit_text already holds the committed text "X".
    QObject::connect(grid, &ctGrid::CellEdited, [&] { seen_inside = grid->edit_text(); });
    QLineEdit* open = type_into(1, 0, "X");
    EXPECT_EQ(grid->edit_text(), open->text());
    key_into(open, Qt::Key_Return);
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0), (QList<QVariant>{1, 0}));
    EXPECT_EQ(grid->cell_text(1, 0), "X");
    EXPECT_EQ(seen_inside, "X");
}

TEST_F(KindsGrid, EscapeDropsTheEditWithoutCellEdited)
{
    QSignalSpy edited(grid, &ctGrid::CellEdited);
    QLineEdit* open = type_into(0, 1, "weg");
    key_into(open, Qt::Key_Escape);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(grid->cell_text(0, 1), "Garantie");
}

TEST_F(KindsGrid, EndEditingCommitsTheOpenCell)
{
    QSignalSpy edited(grid, &ctGrid::CellEdited);
    type_into(0, 1, "Austausch");
    grid->end_editing();
    EXPECT_EQ(grid->cell_text(0, 1), "Austausch");
    EXPECT_EQ(edited.count(), 1);
    grid->end_editing();  // nothing open: nothing happens
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(KindsGrid, LostFocusIgnoresTheGridsOwnEditors)
{
    QSignalSpy lost(grid, &ctGrid::LostFocus);
    QLineEdit* open = type_into(0, 0, "K");
    // The editor is a child of the grid, so its focus does not count as the grid losing focus.
    EXPECT_TRUE(grid->isAncestorOf(open));
    EXPECT_EQ(lost.count(), 0);
    key_into(open, Qt::Key_Return);  // back from the editor into the grid
    EXPECT_EQ(lost.count(), 0);
    elsewhere->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(lost.count(), 1);
}

TEST_F(KindsGrid, LostFocusHandlerCanCommitTheOpenCell)
{
    QSignalSpy edited(grid, &ctGrid::CellEdited);
    // With end_editing as the LostFocus handler, the open cell is committed as focus moves to the
    // other line edit.
    QObject::connect(grid, &ctGrid::LostFocus, grid, &ctGrid::end_editing);
    type_into(1, 1, "Umtausch");
    elsewhere->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(grid->cell_text(1, 1), "Umtausch");
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(KindsGrid, DownOnAFilledLastRowAddsARow)
{
    grid->setFocus();
    grid->set_current_cell(1, 0);
    // Row 1 is the last row and has text, so Down adds row 2 and moves to it.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->row_count(), 3);
    EXPECT_EQ(grid->current_row(), 2);
    QTest::keyClick(grid, Qt::Key_Down);  // the new row is empty: no second one
    EXPECT_EQ(grid->row_count(), 3);

    QLineEdit* open = type_into(2, 1, "Neu");
    key_into(open, Qt::Key_Tab);  // past the last cell of a row that now has text
    // Row 2 now holds "Neu", so Tab past its last cell adds row 3, making four rows.
    EXPECT_EQ(grid->row_count(), 4);
    EXPECT_EQ(grid->cell_text(2, 1), "Neu");
}

TEST_F(KindsGrid, RowRightClickWithTheRowOrMinusOne)
{
    QSignalSpy right(grid, &ctGrid::RowRightClick);
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, cell.center());
    // Five pixels above the viewport's foot lies below both rows, so the row reported is -1.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, QPoint(5, grid->viewport()->height() - 5));
    ASSERT_EQ(right.count(), 2);
    EXPECT_EQ(right.at(0).at(0).toInt(), 1);
    EXPECT_EQ(right.at(1).at(0).toInt(), -1);
}
