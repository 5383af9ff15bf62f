/*
 * Checks ctVList, a list that keeps no rows itself. While painting, it emits GetData with a
 * one-based row, and the handler fills that row's cells through set_cell_text and the other cell
 * setters. The HitList fixture builds a two-column list and, after showing it, pumps events and
 * repaints until deferred work has run out. The tests check that only visible rows are asked for,
 * that a handler may grow the row count or refresh from inside GetData, and how the current row,
 * scrolling and user events behave. Rows and columns in the list's API count from one, while the
 * Qt model counts from zero; shown() bridges the two.
 */
#include "controls/ctVList.h"

#include <QColor>
#include <QHeaderView>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbisk::controls;

namespace {

// list is the control under test; asked records every row that GetData was emitted for, in order.
struct HitList : ::testing::Test {
    ctVList list;
    QList<int> asked;

    void SetUp() override
    {
        // Columns are numbered from one: column 1 is 60 pixels wide and column 2 is 200.
        list.set_column_count(2);
        list.set_column(1, "Art.-Nr.", 60);
        list.set_column(2, "Bezeichnung", 200);
        // A fixed size keeps visible_rows, and with it the expected counts, the same from run to
        // run.
        list.resize(300, 200);
    }

    void show()
    {
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        settle();
    }

    // Lets deferred changes and the repaints they cause run out.
    void settle()
    {
        // Each round serves queued events and then forces a synchronous repaint. Changes that
        // schedule further work, such as a row count set from inside GetData, therefore get
        // painted and asked for within the twenty rounds.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            list.viewport()->repaint();
        }
    }

    int visible_rows() const
    {
        // Whole rows that fit in the viewport, plus one for a partly shown row at the bottom. For
        // example, a 170-pixel viewport with 30-pixel rows gives 5 + 1 = 6.
        return list.viewport()->height() / list.verticalHeader()->defaultSectionSize() + 1;
    }

    QString shown(int row, int column) const
    {
        // Converts the one-based row and column to the model's zero-based index and reads the
        // displayed text.
        return list.model()->index(row - 1, column - 1).data().toString();
    }
};

}  // namespace

TEST_F(HitList, AsksOnlyForTheRowsItShows)
{
    QObject::connect(&list, &ctVList::GetData, &list, [this](int row) {
        asked.append(row);
        list.set_cell_text(1, QString::number(row));
    });
    show();
    // With 3 rows, the list has fewer rows than fit on screen; with 50 and 10000 it has more.
    // Either way, the expected count is min(rows, visible_rows).
    for (const int rows : {3, 50, 10000}) {
        list.set_row_count(rows);
        settle();
        asked.clear();
        list.refresh();
        settle();  // twenty repaints: each row is asked for once
        const int shown_rows = std::min(rows, visible_rows());
        EXPECT_LE(asked.size(), shown_rows) << rows;
        // One fewer is allowed, since the partly shown bottom row counted by visible_rows may not
        // be asked for.
        EXPECT_GE(asked.size(), shown_rows - 1) << rows;
        // The smallest row asked is 1, so asking starts at the top row.
        EXPECT_EQ(*std::min_element(asked.begin(), asked.end()), 1) << rows;
        EXPECT_LE(*std::max_element(asked.begin(), asked.end()), shown_rows) << rows;
    }
}

TEST_F(HitList, HandlerSetsTextColourAndAlignment)
{
    QObject::connect(&list, &ctVList::GetData, &list, [this](int row) {
        list.set_cell_text(1, QString::number(row * 10));
        // An alignment of 1 for column 1 shows up as right alignment in the model's
        // TextAlignmentRole, as checked below.
        list.set_cell_alignment(1, 1);
        list.set_cell_text(2, QString("Artikel %1").arg(row));
        // Odd rows get the yellow background and even rows white, so model row 0 (row 1) is yellow
        // and model row 1 (row 2) is white.
        list.set_cell_back_color(2, row % 2 ? QColor(255, 255, 180) : QColor(Qt::white));
    });
    list.set_row_count(4);
    show();
    EXPECT_EQ(shown(3, 1), "30");
    EXPECT_EQ(shown(3, 2), "Artikel 3");
    const QModelIndex first = list.model()->index(0, 0);
    EXPECT_TRUE(Qt::Alignment(first.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignRight);
    EXPECT_EQ(list.model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 180));
    EXPECT_EQ(list.model()->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
}

TEST_F(HitList, RefreshOfOneRowAsksForThatRowAgain)
{
    // The suffix is changed only after the first paint, so a row that is asked for again shows "*"
    // while a row that is not keeps its earlier text.
    QString suffix;
    QObject::connect(&list, &ctVList::GetData, &list, [&](int row) {
        asked.append(row);
        list.set_cell_text(1, QString::number(row) + suffix);
    });
    list.set_row_count(5);
    show();
    asked.clear();
    suffix = "*";
    list.refresh_row(2);
    settle();
    EXPECT_EQ(asked, QList<int>{2});
    EXPECT_EQ(shown(2, 1), "2*");
    // Row 3 still shows its earlier text although its handler would now add "*", so the list keeps
    // cell text from earlier GetData calls.
    EXPECT_EQ(shown(3, 1), "3");
}

// The article search's way: a page of four hits is fetched when the list shows
// the row after the last one loaded; the row count stays one ahead until the end.
TEST_F(HitList, PagingFromInsideGetDataLosesNoRows)
{
    // Trace: the count starts at 1. Asking for row 1 loads 4 and sets the count to 5; asking for
    // row 5 loads 8 and sets 9, and so on up to 28 with a count of 29. Asking for row 29 loads
    // min(30, 32) = 30, sets the count to exactly 30 and makes row 30 current.
    const int hits = 30;
    int loaded = 0;
    QObject::connect(&list, &ctVList::GetData, &list, [&](int row) {
        // Only a row beyond the loaded ones fetches a page, and once all hits are loaded nothing
        // more is fetched.
        if (row > loaded && loaded < hits) {
            loaded = std::min(hits, loaded + 4);
            list.set_row_count(loaded < hits ? loaded + 1 : loaded);
            if (loaded == hits)
                list.set_current_row(loaded);
            list.refresh();
        }
        // The row that triggered the page is at most loaded after the fetch, so it still gets its
        // text in this same call.
        if (row <= loaded)
            list.set_cell_text(2, QString("Artikel %1").arg(row));
    });
    list.set_row_count(1);
    show();
    // Each pass scrolls down to reveal the extra row, which fetches the next page; at most twenty
    // passes, ending as soon as all hits are counted.
    for (int i = 0; i < 20 && list.row_count() < hits; ++i) {
        list.scrollToBottom();
        settle();
    }
    settle();
    EXPECT_EQ(list.row_count(), hits);
    EXPECT_EQ(list.model()->rowCount(), hits);
    EXPECT_EQ(list.current_row(), hits);
    for (int row = 1; row <= hits; ++row)
        EXPECT_EQ(shown(row, 2), QString("Artikel %1").arg(row));
}

// The own-consumption list's way: the row count runs 20 % ahead of the rows loaded.
TEST_F(HitList, GrowingTheRowCountFromInsideGetDataTwiceInOnePaint)
{
    // Trace: the count starts at 12 with 10 loaded. Asking for row 11 loads 20 and sets 20 * 12 /
    // 10 = 24; asking for row 21 loads 30 and sets 36.
    int loaded = 10;
    QObject::connect(&list, &ctVList::GetData, &list, [&](int row) {
        if (row > loaded) {
            loaded += 10;
            list.set_row_count(loaded * 12 / 10);
        }
        list.set_cell_text(1, QString::number(row));
    });
    list.set_row_count(12);
    show();
    list.scrollToBottom();
    settle();
    // The count set from inside the handler has reached the Qt model as well, so the two agree.
    EXPECT_EQ(list.model()->rowCount(), list.row_count());
    EXPECT_GT(list.row_count(), 12);
    // The last row shows its own number, so it was asked for after the last growth.
    EXPECT_EQ(shown(list.row_count(), 1), QString::number(list.row_count()));
}

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Adds one for each paint event; returning false lets every event reach the viewport.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Rows added below the last shown row move the scroll bar and draw nothing; rows added where
// the list has room are drawn, and so are the ones below once the list is scrolled to them.
TEST_F(HitList, RowsAddedOutOfSightDrawNothingUntilShown)
{
    QObject::connect(&list, &ctVList::GetData, &list, [this](int row) {
        asked.append(row);
        list.set_cell_text(1, QString::number(row));
    });
    list.set_row_count(2);
    show();
    asked.clear();
    // Rows 3 and 4 fit in the space below rows 1 and 2, so a few event rounds, without settle's
    // forced repaints, must already ask for them.
    list.set_row_count(4);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(asked.contains(3) && asked.contains(4)) << "rows added in sight are drawn";

    list.set_row_count(100);
    settle();
    // Kept to show that the later growth changes only the scroll bar's range.
    const int maximum = list.verticalScrollBar()->maximum();
    PaintCounter counter;
    list.viewport()->installEventFilter(&counter);
    asked.clear();
    // Rows 101 to 200 lie below the shown rows: no paint and no GetData may follow, only a larger
    // scroll bar maximum.
    list.set_row_count(200);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_GT(list.verticalScrollBar()->maximum(), maximum);

    // Scrolling to the new rows paints them and asks for the last row.
    list.scrollToBottom();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    EXPECT_TRUE(asked.contains(200));
    EXPECT_EQ(shown(200, 1), "200");
}

TEST_F(HitList, CurrentRowFromOneAndNone)
{
    // An empty handler is enough here: the tests read only the current row, not any cell text.
    QObject::connect(&list, &ctVList::GetData, &list, [&](int) {});
    list.set_row_count(5);
    show();
    // A current row of 0 means none; rows count from one, and row 9, beyond the 5 rows, leaves no
    // current row.
    EXPECT_EQ(list.current_row(), 0);
    list.set_current_row(3);
    EXPECT_EQ(list.current_row(), 3);
    list.set_current_row(0);
    EXPECT_EQ(list.current_row(), 0);
    list.set_current_row(9);
    EXPECT_EQ(list.current_row(), 0);
}

// The scroll bar and the rows drawn agree; code that makes a row current keeps a list at its top
// there (the first rows stay in sight) and brings the row into sight once the list is scrolled.
TEST_F(HitList, CurrentRowBelowTheScreen)
{
    QObject::connect(&list, &ctVList::GetData, &list, [this](int row) { list.set_cell_text(1, QString::number(row)); });
    // Three rows more than fit on screen, so the last row starts below the visible area.
    list.set_row_count(visible_rows() + 3);
    show();
    const int last = list.row_count();
    list.set_current_row(last);
    settle();
    EXPECT_EQ(list.current_row(), last);
    // While the list is at its top, making the last row current leaves the scroll bar at 0.
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_EQ(list.rowAt(0), 0) << "the first row is drawn at the top";

    // A scroll value of 1 counts as scrolled, so making the last row current now scrolls to the
    // maximum and puts model row last - 1 at the bottom pixel.
    list.verticalScrollBar()->setValue(1);
    list.set_current_row(last);
    settle();
    EXPECT_EQ(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
    EXPECT_EQ(list.rowAt(list.viewport()->height() - 1), last - 1) << "a scrolled list shows the row made current";
    // Making row 1 current brings the scroll bar back to 0.
    list.set_current_row(1);
    settle();
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_EQ(list.rowAt(0), 0);
}

TEST_F(HitList, UserEvents)
{
    QObject::connect(&list, &ctVList::GetData, &list, [&](int row) { list.set_cell_text(1, QString::number(row)); });
    list.set_row_count(5);
    show();
    QSignalSpy click(&list, &ctVList::Click);
    QSignalSpy dbl(&list, &ctVList::DblClick);
    QSignalSpy key(&list, &ctVList::KeyPress);
    // Centre of the second row: model row 1, which is row 2 in the list's numbering.
    const QPoint row2 = list.visualRect(list.model()->index(1, 0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row2);
    EXPECT_EQ(click.count(), 1);
    EXPECT_EQ(list.current_row(), 2);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, row2);
    EXPECT_EQ(dbl.count(), 1);
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_EQ(key.count(), 1);
    // Return is reported as 13, the carriage-return code, rather than as Qt's key value.
    EXPECT_EQ(key.at(0).at(0).toInt(), 13);
    const int clicks = click.count();
    // This point, three pixels above the viewport's bottom, is below all five rows, so the click
    // reaches no row and raises no Click.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, list.viewport()->height() - 3));
    EXPECT_EQ(click.count(), clicks);  // below the rows
}
