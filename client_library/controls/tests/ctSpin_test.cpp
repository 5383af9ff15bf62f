/*
 * Checks the order of ctSpin's two signals. Each press of an arrow button, and each Down or Up
 * key, emits SpinDirection with the direction and then Spin. A handler of SpinDirection has run
 * before the handler of Spin, so a value kept in the first can be read in the second.
 */
#include "controls/ctSpin.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orbisk::controls;

TEST(ctSpin, SpinDirectionThenSpinForEachArrowAndKey)
{
    ctSpin spin;
    spin.resize(20, 40);
    spin.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&spin));

    QStringList events;
    // The lambdas log each signal in the order it arrives, so the list below checks both the pairs
    // and their order.
    QObject::connect(&spin, &ctSpin::SpinDirection, [&](int d) { events << QString("SpinDirection %1").arg(d); });
    QObject::connect(&spin, &ctSpin::Spin, [&] { events << "Spin"; });

    QTest::mouseClick(spin.back_button(), Qt::LeftButton);
    QTest::mouseClick(spin.forward_button(), Qt::LeftButton);
    // Keys reach the widget only once it has focus; the expected list shows Down maps to direction
    // 1 and Up to 0.
    spin.setFocus();
    QTest::keyClick(&spin, Qt::Key_Down);
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(events, (QStringList{"SpinDirection 0", "Spin", "SpinDirection 1", "Spin", "SpinDirection 1", "Spin",
                                   "SpinDirection 0", "Spin"}));
}

TEST(ctSpin, TheHandlerOfSpinDirectionRunsBeforeSpin)
{
    // A window keeps the direction from SpinDirection and reads it in Spin.
    ctSpin spin;
    // Starts at -1, so a Spin with no SpinDirection before it would show up as -1 in seen.
    int kept = -1;
    std::vector<int> seen;
    QObject::connect(&spin, &ctSpin::SpinDirection, [&](int d) { kept = d; });
    QObject::connect(&spin, &ctSpin::Spin, [&] { seen.push_back(kept); });
    // Calling spin from code emits the same pair of signals: forward gives 1 and back gives 0.
    spin.spin(ctSpin::forward);
    spin.spin(ctSpin::back);
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
}
