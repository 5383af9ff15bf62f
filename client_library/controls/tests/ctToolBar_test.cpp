/*
 * Checks ctToolBar and ctPush. Buttons and separators share one numbering from one, so index n is
 * actions().at(n - 1), and ButtonClick carries that index. A disabled button reports nothing,
 * whether it is clicked with the mouse or through click_button. ctPush raises Click only for user
 * clicks, not when code changes its pressed state.
 */
#include "controls/ctPush.h"
#include "controls/ctToolBar.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orbisk::controls;

TEST(ctToolBar, ButtonsAreNumberedFromOneWithSeparatorsCounted)
{
    ctToolBar bar;
    EXPECT_EQ(bar.add_button("Neu"), 1);
    EXPECT_EQ(bar.add_button("Speichern", "Position speichern"), 2);
    EXPECT_EQ(bar.add_button("Löschen"), 3);
    // The separator takes index 4, so the next button is 5, and a caption asked for at the
    // separator comes back empty.
    EXPECT_EQ(bar.add_separator(), 4);
    EXPECT_EQ(bar.add_button("Pos MDE"), 5);
    EXPECT_EQ(bar.button_caption(5), "Pos MDE");
    EXPECT_EQ(bar.button_caption(4), "");
    EXPECT_EQ(bar.button_count(), 5);
}

TEST(ctToolBar, UserClickReportsTheIndexUnlessDisabled)
{
    ctToolBar bar;
    bar.add_button("Neu");
    bar.add_separator();
    const int save = bar.add_button("Speichern");
    bar.show();
    QSignalSpy click(&bar, &ctToolBar::ButtonClick);
    // Indexes start at one and the action list at zero; with the separator, save is 3 and its
    // action is at position 2.
    auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(bar.actions().at(save - 1)));
    ASSERT_NE(button, nullptr);

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(click.count(), 1);
    // The separator holds index 2, so the clicked button reports 3.
    EXPECT_EQ(click.at(0).at(0).toInt(), 3);

    bar.set_button_enabled(save, false);
    EXPECT_FALSE(bar.button_enabled(save));
    QTest::mouseClick(button, Qt::LeftButton);
    // While the button is disabled, a click from code is suppressed just like a mouse click, so
    // the count stays at one.
    bar.click_button(save);
    EXPECT_EQ(click.count(), 1);

    bar.set_button_enabled(save, true);
    EXPECT_TRUE(bar.button_enabled(save));
    EXPECT_FALSE(bar.button_enabled(2));  // the separator
    EXPECT_FALSE(bar.button_enabled(9));  // no such button
}

TEST(ctPush, ToggleStateSetByCodeRaisesNoClick)
{
    ctPush push("Ändern");
    push.set_toggle(true);
    push.show();
    QSignalSpy click(&push, &ctPush::Click);

    // With toggle on, a click leaves the button pressed and raises Click once.
    QTest::mouseClick(&push, Qt::LeftButton);
    EXPECT_TRUE(push.is_pressed());
    EXPECT_EQ(click.count(), 1);

    push.set_pressed(false);  // "put the button back up"
    EXPECT_FALSE(push.is_pressed());
    EXPECT_EQ(click.count(), 1);

    // After code has put the button up, the next user click presses it again and counts as a
    // second Click.
    QTest::mouseClick(&push, Qt::LeftButton);
    EXPECT_TRUE(push.is_pressed());
    EXPECT_EQ(click.count(), 2);
}
