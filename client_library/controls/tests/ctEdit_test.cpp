/*
 * Tests two edit controls. ctMEdit raises Change when its text is set, and DblClick only on a left
 * double click. ctNEdit keeps only digits from keys and paste, yet takes any text set by code.
 */
#include "controls/ctMEdit.h"
#include "controls/ctNEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbisk::controls;

TEST(ctMEdit, DblClickAfterTheDoubleClickAndTextLikeATextBox)
{
    ctMEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QSignalSpy dbl(&edit, &ctMEdit::DblClick);
    QSignalSpy change(&edit, &ctMEdit::Change);

    edit.setText("3/1");
    EXPECT_EQ(change.count(), 1);
    QTest::mouseDClick(&edit, Qt::LeftButton);
    EXPECT_EQ(dbl.count(), 1);
    QTest::mouseDClick(&edit, Qt::RightButton);
    EXPECT_EQ(dbl.count(), 1);
    EXPECT_EQ(edit.text(), "3/1");
}

TEST(ctNEdit, TakesOnlyDigitsFromTheUserButAnyTextFromCode)
{
    ctNEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QSignalSpy dbl(&edit, &ctNEdit::DblClick);

    edit.setFocus();
    // Letters, signs, points and spaces are dropped and the digits keep their order, so "40a1-2.7
    // 3" gives 401273.
    QTest::keyClicks(&edit, "40a1-2.7 3");
    EXPECT_EQ(edit.text(), "401273");

    QApplication::clipboard()->setText("12x");
    edit.clear();
    // A paste holding any non-digit is dropped whole rather than filtered, so "12x" leaves the
    // edit empty.
    edit.paste();
    EXPECT_EQ(edit.text(), "");
    QApplication::clipboard()->setText("4711");
    edit.paste();
    EXPECT_EQ(edit.text(), "4711");

    edit.setText("neu");
    EXPECT_EQ(edit.text(), "neu");
    QTest::mouseDClick(&edit, Qt::LeftButton);
    EXPECT_EQ(dbl.count(), 1);
}
