/*
 * Tests ctCombo filled with items whose parts, a code and a text, are joined by a line break.
 * text() reads the code, and set_text chooses the item with that code. item_text with no part
 * number gives the code, and part 2 gives the text. When code changes the index, only SelChange is
 * raised; a user's choice raises Click too.
 */
#include "controls/ctCombo.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbisk::controls;

namespace {

// The line break that joins an item's code to its text.
const QChar lf(10);

struct HeadTexts : ::testing::Test {
    ctCombo combo;
    void SetUp() override
    {
        combo.set_columns({"Code", "Bezeichnung"}, {50, 200});
        // Item 0 is the empty one, so the codes sit at indexes 1 and 2, and set_text("") chooses
        // item 0.
        combo.add_item(QString());
        for (const auto& [code, text] : {std::pair{"K1", "Rücksendung"}, std::pair{"K2", "Gutschrift"}}) {
            combo.add_item(QString("%1%2%3").arg(code).arg(lf).arg(text));
            // item_count() - 1 is the item just added: K1 gets key-K1 at index 1, and K2 gets
            // key-K2 at index 2.
            combo.set_item_key(combo.item_count() - 1, QString("key-%1").arg(code));
        }
    }
};

}  // namespace

TEST_F(HeadTexts, ItemsFromZeroAndNoneChosenAfterFilling)
{
    EXPECT_EQ(combo.item_count(), 3);
    EXPECT_EQ(combo.current_index(), -1);
    EXPECT_EQ(combo.text(), "");
    EXPECT_EQ(combo.item_text(1), "K1");
    EXPECT_EQ(combo.item_text(1, 2), "Rücksendung");
    EXPECT_EQ(combo.item_key(2), "key-K2");
    EXPECT_EQ(combo.item_key(-1), "");
    EXPECT_EQ(combo.item_key(0), "");
}

TEST_F(HeadTexts, CodeSettingTheIndexRaisesSelChangeNotClick)
{
    QSignalSpy sel(&combo, &ctCombo::SelChange);
    QSignalSpy click(&combo, &ctCombo::Click);
    combo.set_current_index(2);
    // Setting the same index a second time raises no SelChange, so the count stays at 1.
    combo.set_current_index(2);
    EXPECT_EQ(sel.count(), 1);
    EXPECT_EQ(click.count(), 0);
    EXPECT_EQ(combo.text(), "K2");
    EXPECT_EQ(combo.item_key(combo.current_index()), "key-K2");
    combo.set_current_index(0);
    EXPECT_EQ(combo.text(), "");  // the empty item
    EXPECT_EQ(sel.count(), 2);
}

TEST_F(HeadTexts, UserChoiceRaisesSelChangeAndClick)
{
    // Index 0 first, so that Down moves to index 1 from a known place.
    combo.set_current_index(0);
    combo.show();
    QSignalSpy sel(&combo, &ctCombo::SelChange);
    QSignalSpy click(&combo, &ctCombo::Click);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.current_index(), 1);
    EXPECT_EQ(sel.count(), 1);
    EXPECT_EQ(click.count(), 1);
}

TEST_F(HeadTexts, SettingTheTextChoosesTheItemWithThatCode)
{
    struct Case {
        const char* text;
        int index;
        const char* read;
    } const cases[] = {
        {"K2", 2, "K2"},
        {"", 0, ""},
        {"ST", -1, "ST"},  // no such code: shown, no item chosen
        {"K1", 1, "K1"},
    };
    // The cases run in order on one combo. "ST" after the empty item shows ST with no item chosen,
    // and "K1" after it chooses item 1 again.
    for (const Case& c : cases) {
        combo.set_text(c.text);
        EXPECT_EQ(combo.current_index(), c.index) << c.text;
        EXPECT_EQ(combo.text(), c.read) << c.text;
    }
}

TEST_F(HeadTexts, ClearLeavesNoItem)
{
    combo.set_current_index(1);
    combo.clear_items();
    EXPECT_EQ(combo.item_count(), 0);
    EXPECT_EQ(combo.current_index(), -1);
    EXPECT_EQ(combo.item_key(combo.current_index()), "");
    // Adding to the emptied combo chooses nothing.
    combo.add_item("erfasst");
    EXPECT_EQ(combo.current_index(), -1);
    EXPECT_EQ(combo.item_text(0), "erfasst");
}

TEST(ctCombo, ItemsKeepAllTheirPartsWithoutColumnsSetUp)
{
    ctCombo combo;
    combo.add_item(QString());
    combo.add_item(QString("K1%1Rücksendung").arg(lf));
    combo.set_current_index(1);
    EXPECT_EQ(combo.item_text(1), "K1");
    EXPECT_EQ(combo.item_text(1, 2), "Rücksendung");
    EXPECT_EQ(combo.text(), "K1");
    // The box shows every part of the item joined by two spaces, while text() gives only the code.
    EXPECT_EQ(combo.currentText(), "K1  Rücksendung");
}
