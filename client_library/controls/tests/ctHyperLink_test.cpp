/*
 * Tests ctHyperLink with its opener replaced by one that records each URL and reports success. A
 * left click, Enter and Space open the target, while a right click and other keys do not. A link
 * without a target opens nothing.
 */
#include "controls/ctHyperLink.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace orbisk::controls;

namespace {

struct HyperLink : ::testing::Test {
    std::vector<QUrl> opened;
    void SetUp() override
    {
        // set_opener is called on the class, so the recording opener serves every link in the
        // test.
        ctHyperLink::set_opener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    // An empty opener after each test, so the class is not left holding a lambda bound to the
    // fixture.
    void TearDown() override { ctHyperLink::set_opener({}); }
};

}  // namespace

TEST_F(HyperLink, OpensItsTargetOnClickEnterAndSpace)
{
    ctHyperLink link("Tavelund GmbH", QUrl("https://tavelund.example"));
    link.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&link));

    QTest::mouseClick(&link, Qt::LeftButton);
    QTest::mouseClick(&link, Qt::RightButton);
    link.setFocus();
    QTest::keyClick(&link, Qt::Key_Return);
    QTest::keyClick(&link, Qt::Key_Space);
    QTest::keyClick(&link, Qt::Key_A);
    EXPECT_EQ(opened, std::vector<QUrl>(3, QUrl("https://tavelund.example")));
}

TEST_F(HyperLink, WithoutATargetNothingOpens)
{
    ctHyperLink link("niemand");
    // Without a target, open returns false and calls no opener, so opened ends with only the
    // mailto URL.
    EXPECT_FALSE(link.open());
    link.set_target(QUrl("mailto:entwicklung@orbisk.example"));
    EXPECT_TRUE(link.open());
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("mailto:entwicklung@orbisk.example")});
}
