#include "controls/ctList.h"

#include <QApplication>
#include <algorithm>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace orbisk::controls;

namespace {

const QChar lf(10);

QString row(const QStringList& cells) { return cells.join(lf); }

// The position list's shape: three text columns, two check columns.
struct PositionList : ::testing::Test {
    ctList list;

    void SetUp() override
    {
        list.add_column("Pos", 40);
        list.add_column("Bezeichnung", 200);
        list.add_column("Wert", 80, Qt::AlignRight);
        list.add_column("Lager", 50);
        list.add_column("Reparatur", 50);
        list.set_multi_select(true);
        for (int i = 0; i < 3; ++i) {
            const QString n = QString::number(i + 1);
            list.add_row(row({n, "Artikel " + n, n + ",00"}));
            list.set_row_key(i, QString("key-%1").arg(i + 1));
            list.set_check_cell(i, 4, 0);
            list.set_check_cell(i, 5, 1);
        }
        list.resize(500, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    QPoint cell_centre(int row, int column) const
    {
        QTreeWidget* view = list.view();
        return view->visualRect(view->model()->index(row, column - 1)).center();
    }
    QWidget* viewport() const { return list.view()->viewport(); }
    // The other list's rows read as this one's: texts, keys and check cells.
    void expect_rows_of(const ctList& other) const
    {
        ASSERT_EQ(other.row_count(), list.row_count());
        for (int r = 0; r < list.row_count(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(other.row_text(r), list.row_text(r));
            EXPECT_EQ(other.row_key(r), list.row_key(r));
            for (int c = 1; c <= list.column_count(); ++c)
                EXPECT_EQ(other.check_cell(r, c), list.check_cell(r, c));
        }
    }
};

}  // namespace

TEST_F(PositionList, RowsFromZeroColumnsFromOne)
{
    EXPECT_EQ(list.row_count(), 3);
    EXPECT_EQ(list.cell_text(0, 1), "1");
    EXPECT_EQ(list.cell_text(2, 2), "Artikel 3");
    EXPECT_EQ(list.row_text(1), row({"2", "Artikel 2", "2,00", "", ""}));
    EXPECT_EQ(list.row_key(2), "key-3");
    EXPECT_EQ(list.cell_text(3, 1), "");  // no such row
    EXPECT_EQ(list.cell_text(0, 0), "");  // columns start at 1
    EXPECT_EQ(list.current_row(), -1);

    list.insert_row(0, row({"0", "oben"}));
    EXPECT_EQ(list.cell_text(0, 2), "oben");
    EXPECT_EQ(list.row_key(1), "key-1");
    list.set_row_text(0, row({"9", "neu", "7,50"}));
    EXPECT_EQ(list.cell_text(0, 3), "7,50");
    list.set_cell_text(0, 2, "geändert");
    EXPECT_EQ(list.cell_text(0, 2), "geändert");

    list.remove_row(100);  // a row that is not there changes nothing
    list.remove_row(0);
    EXPECT_EQ(list.row_count(), 3);
    EXPECT_EQ(list.row_key(0), "key-1");
    list.clear();
    EXPECT_EQ(list.row_count(), 0);
}

// Rows added at once with their check cells read as the rows added cell by cell, in one
// insertion and without a notice per cell; a column of check cells with no title shows.
TEST_F(PositionList, RowsAddedAtOnceWithCheckCellsAreTheRowsAddedCellByCell)
{
    ctList at_once;
    for (const char* heading : {"Pos", "Bezeichnung", "Wert", "Lager", ""})
        at_once.add_column(heading, 50);
    at_once.view()->setColumnHidden(4, true);
    QAbstractItemModel* model = at_once.view()->model();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QList<ctList::Row> rows;
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        rows.append({{n, "Artikel " + n, n + ",00"}, QString("key-%1").arg(i + 1), {{4, 0}, {5, 1}, {9, 1}}});
    }
    at_once.add_rows(rows);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(at_once.view()->isColumnHidden(4));
    expect_rows_of(at_once);
}

// Rows with check cells put in place of the rows shown read as when the list was cleared and
// they were added: the items already there take their check cells too.
TEST_F(PositionList, RowsWithCheckCellsReplacingTheRowsShownKeepTheirCheckCells)
{
    ctList replaced;
    for (const char* heading : {"Pos", "Bezeichnung", "Wert", "Lager", "Reparatur"})
        replaced.add_column(heading, 50);
    QList<ctList::Row> plain;
    for (int i = 0; i < 3; ++i)
        plain.append({{QString::number(i + 1)}, QString::number(i + 1)});
    replaced.add_rows(plain);
    QList<ctList::Row> rows;
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        rows.append({{n, "Artikel " + n, n + ",00"}, QString("key-%1").arg(i + 1), {{4, 0}, {5, 1}}});
    }
    replaced.replace_rows(rows);
    expect_rows_of(replaced);
}

// A cell changed on a row the list shows, by code or after a click, tells the view, so that it
// is drawn anew: texts and check cells, of rows added at once with check cells and without.
TEST_F(PositionList, ACellChangedOnAShownRowTellsTheView)
{
    ctList shown;
    for (const char* heading : {"Pos", "Bezeichnung", "Wert", "Lager", "Reparatur"})
        shown.add_column(heading, 60);
    QList<ctList::Row> rows;
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        rows.append({{n, "Artikel " + n, n + ",00"}, n, {{4, 0}, {5, 1}}});
    }
    rows.append({{"4", "ohne"}, "4"});
    rows.append({{"5", "nie ein Haken"}, "5"});
    shown.add_rows(rows);
    shown.resize(500, 300);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    QAbstractItemModel* model = shown.view()->model();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    auto told = [&](int row, int column) {
        return std::any_of(changed.begin(), changed.end(), [&](const QList<QVariant>& notice) {
            const QModelIndex from = notice.at(0).toModelIndex(), to = notice.at(1).toModelIndex();
            return from.row() <= row && row <= to.row() && from.column() <= column - 1 && column - 1 <= to.column();
        });
    };
    const struct {
        int row, column, value;
    } checks[] = {{1, 4, 1}, {1, 5, 0}, {0, 5, 0}, {3, 4, 1}, {3, 4, 0}};
    for (const auto& c : checks) {
        SCOPED_TRACE(QString("check %1 %2 %3").arg(c.row).arg(c.column).arg(c.value).toStdString());
        changed.clear();
        shown.set_check_cell(c.row, c.column, c.value);
        EXPECT_EQ(shown.check_cell(c.row, c.column), c.value);
        EXPECT_TRUE(told(c.row, c.column));
    }
    for (const int r : {2, 3, 4}) {
        SCOPED_TRACE(r);
        changed.clear();
        shown.set_row_text(r, row({"9", "neu", "9,99"}));
        for (int column = 1; column <= 3; ++column)
            EXPECT_TRUE(told(r, column)) << column;
        changed.clear();
        shown.set_cell_text(r, 2, "anders");
        EXPECT_TRUE(told(r, 2));
        EXPECT_EQ(shown.cell_text(r, 2), "anders");
    }
}

TEST_F(PositionList, MoneyColumnIsRightAligned)
{
    const QVariant alignment = list.view()->topLevelItem(0)->data(2, Qt::TextAlignmentRole);
    EXPECT_TRUE(Qt::Alignment(alignment.toInt()) & Qt::AlignRight);
}

TEST_F(PositionList, SelChangeWhenCodeOrUserChangesTheCurrentRow)
{
    QSignalSpy sel(&list, &ctList::SelChange);
    list.set_current_row(1);
    EXPECT_EQ(sel.count(), 1);
    list.set_current_row(1);
    EXPECT_EQ(sel.count(), 1);
    EXPECT_EQ(list.current_row(), 1);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, cell_centre(2, 2));
    EXPECT_EQ(sel.count(), 2);
    EXPECT_EQ(list.current_row(), 2);
    list.set_current_row(-1);
    EXPECT_EQ(list.current_row(), -1);
    EXPECT_EQ(sel.count(), 3);
    list.set_current_row(0);
    list.clear();  // the current row goes with the rows
    EXPECT_EQ(sel.count(), 5);
    EXPECT_EQ(list.current_row(), -1);
}

TEST_F(PositionList, ClickOnACheckCellRaisesCellClickAndDoesNotToggle)
{
    QSignalSpy cell(&list, &ctList::CellClick);
    QSignalSpy click(&list, &ctList::Click);
    QSignalSpy down(&list, &ctList::MouseDown);
    for (const int column : {4, 5}) {
        const QPoint at = cell_centre(1, column);
        // The tick box sits at the cell's left edge.
        const QPoint box(list.view()->visualRect(list.view()->model()->index(1, column - 1)).left() + 10, at.y());
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, box);
    }
    ASSERT_EQ(cell.count(), 2);
    EXPECT_EQ(cell.at(0), (QList<QVariant>{1, 4}));
    EXPECT_EQ(cell.at(1), (QList<QVariant>{1, 5}));
    EXPECT_EQ(click.count(), 2);
    EXPECT_EQ(down.at(0).at(0).toInt(), ctList::LeftButton);
    EXPECT_EQ(list.check_cell(1, 4), 0);
    EXPECT_EQ(list.check_cell(1, 5), 1);

    list.set_check_cell(1, 4, 1);
    EXPECT_EQ(list.check_cell(1, 4), 1);
}

TEST_F(PositionList, ClickOutsideTheRowsRaisesNoClick)
{
    QSignalSpy click(&list, &ctList::Click);
    QSignalSpy cell(&list, &ctList::CellClick);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(20, viewport()->height() - 5));
    EXPECT_EQ(click.count(), 0);
    EXPECT_EQ(cell.count(), 0);
}

TEST_F(PositionList, RightClickOnARowReportsItAndLeavesTheSelection)
{
    list.set_current_row(0);
    QSignalSpy right(&list, &ctList::RowRightClick);
    QSignalSpy down(&list, &ctList::MouseDown);
    QSignalSpy sel(&list, &ctList::SelChange);
    QTest::mouseClick(viewport(), Qt::RightButton, {}, cell_centre(2, 2));
    ASSERT_EQ(right.count(), 1);
    EXPECT_EQ(right.at(0).at(0).toInt(), 2);
    EXPECT_EQ(down.at(0).at(0).toInt(), ctList::RightButton);
    EXPECT_EQ(sel.count(), 0);
    EXPECT_EQ(list.current_row(), 0);
}

TEST_F(PositionList, HeaderRightClickNamesTheColumnFromOne)
{
    QSignalSpy header(&list, &ctList::HeaderRightClick);
    QHeaderView* head = list.view()->header();
    const QPoint at(head->sectionViewportPosition(4) + 10, head->height() / 2);
    QTest::mouseClick(head->viewport(), Qt::RightButton, {}, at);
    ASSERT_EQ(header.count(), 1);
    EXPECT_EQ(header.at(0).at(0).toInt(), 5);
}

TEST_F(PositionList, DoubleClickOnARow)
{
    QSignalSpy dbl(&list, &ctList::DblClick);
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, cell_centre(0, 2));
    EXPECT_EQ(dbl.count(), 1);
    EXPECT_EQ(list.current_row(), 0);
}

TEST_F(PositionList, MultipleSelection)
{
    for (int r = 0; r < list.row_count(); ++r)
        list.select_row(r);
    EXPECT_TRUE(list.is_row_selected(0) && list.is_row_selected(1) && list.is_row_selected(2));
    list.select_row(1, false);
    EXPECT_FALSE(list.is_row_selected(1));
    EXPECT_FALSE(list.is_row_selected(7));
}

TEST_F(PositionList, TitleAboveTheList)
{
    list.set_title("Warenwert excl. = 1.234,50 EUR");
    EXPECT_EQ(list.title(), "Warenwert excl. = 1.234,50 EUR");
}

TEST_F(PositionList, ReportHoldsTheVisibleColumnsAndCells)
{
    list.report_title = "Belege Tavelund";
    list.report_body_font_size = 12;
    list.set_column_width(2, 0);  // a hidden column is not printed
    const ListReport report = list.report();
    EXPECT_EQ(report.title, "Belege Tavelund");
    EXPECT_EQ(report.body_font_size, 12);
    ASSERT_EQ(report.columns.size(), 4);
    EXPECT_EQ(report.columns.at(0).heading, "Pos");
    EXPECT_EQ(report.columns.at(1).heading, "Wert");
    EXPECT_EQ(report.columns.at(1).width, 80);
    EXPECT_TRUE(report.columns.at(1).alignment & Qt::AlignRight);
    ASSERT_EQ(report.rows.size(), 3);
    EXPECT_EQ(report.rows.at(2), (QStringList{"3", "3,00", "0", "1"}));
}

namespace {

// A document list of n rows, row i named after its round and number.
QList<ctList::Row> document_rows(int n, const QString& round)
{
    QList<ctList::Row> rows;
    for (int i = 0; i < n; ++i)
        rows.append({{round + QString::number(i), "01.02.26", "Lieferant " + QString::number(i % 7)}, round + "-key" + QString::number(i)});
    return rows;
}

struct DocumentList {
    ctList list;
    DocumentList()
    {
        list.add_column("Belnr", 80);
        list.add_column("Datum", 80);
        list.add_column("Name", 160);
        list.resize(360, 300);
        list.show();
    }
};

// The rows written over the cells the list kept from its last refill, character by character as
// a list filled from a query writes them.
void refill_in_place(ctList& list, const QList<ctList::Row>& rows)
{
    ctList::RowsInPlace in_place(list);
    for (const ctList::Row& row : rows) {
        ctList::Row& to = in_place.next(row.cells.size());
        for (qsizetype c = 0; c < row.cells.size(); ++c)
            to.cells[c].setUnicode(row.cells.at(c).constData(), row.cells.at(c).size());
        to.key.setUnicode(row.key.constData(), row.key.size());
    }
    in_place.replace();
}

}  // namespace

// Filled again in place, the list looks and answers as one cleared and filled again: every size
// against the one before (the same, more, a few less, most of them gone, none), each time scrolled
// down with a row chosen, as a user leaves it before "Filter"; once with a check cell, which must
// not pass to the row put in its place. Texts are written over the cells of the refill before,
// longer and shorter than those; a text read out of the list before keeps its value.
TEST(ListRefill, RowsReplacedInPlaceAreAsIfClearedAndAdded)
{
    DocumentList replaced, cleared;
    for (DocumentList* l : {&replaced, &cleared}) {
        l->list.add_rows(document_rows(40, "a"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&l->list));
    }
    int round = 0;
    for (const int n : {40, 60, 35, 10, 0, 12}) {
        SCOPED_TRACE(n);
        const QString name = QString(QChar('b' + round)).repeated(1 + round % 3);
        ++round;
        for (DocumentList* l : {&replaced, &cleared}) {
            if (n == 35)
                l->list.set_check_cell(3, 3, 1);
            if (l->list.row_count() > 0) {
                l->list.set_current_row(l->list.row_count() - 1);
                l->list.view()->scrollToBottom();
            }
            QApplication::processEvents();
        }
        const QString held = replaced.list.cell_text(0, 1);
        refill_in_place(replaced.list, document_rows(n, name));
        EXPECT_EQ(held, cleared.list.cell_text(0, 1));
        cleared.list.clear();
        cleared.list.add_rows(document_rows(n, name));
        QApplication::processEvents();

        EXPECT_EQ(replaced.list.current_row(), -1);
        EXPECT_TRUE(replaced.list.view()->selectedItems().isEmpty());
        ASSERT_EQ(replaced.list.row_count(), n);
        for (int r = 0; r < n; ++r) {
            EXPECT_FALSE(replaced.list.view()->topLevelItem(r)->data(2, Qt::CheckStateRole).isValid()) << r;
            EXPECT_EQ(replaced.list.row_text(r), cleared.list.row_text(r));
            EXPECT_EQ(replaced.list.row_key(r), cleared.list.row_key(r));
        }
        EXPECT_EQ(replaced.list.view()->verticalScrollBar()->value(), cleared.list.view()->verticalScrollBar()->value());
        EXPECT_EQ(replaced.list.view()->viewport()->grab().toImage(), cleared.list.view()->viewport()->grab().toImage())
            << "the rows shown are the new ones";
    }
}

// A refill given up (its query failed) leaves the list as it was, and the next one works.
TEST(ListRefill, ARefillNotHandedToTheListChangesNothing)
{
    DocumentList l;
    l.list.add_rows(document_rows(5, "a"));
    refill_in_place(l.list, document_rows(5, "b"));
    {
        ctList::RowsInPlace given_up(l.list);
        for (int i = 0; i < 3; ++i)
            given_up.next(3).cells[0] = "x";
    }
    ASSERT_EQ(l.list.row_count(), 5);
    EXPECT_EQ(l.list.cell_text(4, 1), "b4");
    EXPECT_EQ(l.list.row_key(4), "b-key4");
    refill_in_place(l.list, document_rows(6, "c"));
    ASSERT_EQ(l.list.row_count(), 6);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(l.list.row_text(r), "c" + QString::number(r) + "\n01.02.26\nLieferant " + QString::number(r % 7));
}
