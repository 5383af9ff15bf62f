/*
 * Checks how the plain controls signal what happens to them: TextBox's Change, KeyPress and KeyUp,
 * the toggled signal of Qt's own QCheckBox, OptionButton's Click and its grouping by parent, and
 * the buttons that Enter and Escape click. ShownWindow adds each widget to one layout, then shows
 * the window and waits until it is active, because keys and focus only reach the widgets of an
 * active window.
 */
#include "controls/PlainControls.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "Typing.h"

using namespace orbisk::controls;
using orbisk::controls::typing::type_text;

namespace {

// A shown, active window; keys and focus only work in one.
struct ShownWindow {
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);

    template <typename W, typename... Args>
    W* add(Args&&... args)
    {
        // The widget is made without a parent; addWidget gives it to window, which deletes it.
        auto* w = new W(std::forward<Args>(args)...);
        layout->addWidget(w);
        return w;
    }
    void show()
    {
        window.show();
        window.activateWindow();
        // A failed ASSERT returns only from show, so the calling test goes on and its own checks
        // fail instead.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

}  // namespace

TEST(TextBox, ChangeOnEveryChangeByUserAndByCode)
{
    ShownWindow w;
    auto* box = w.add<TextBox>();
    w.show();
    QSignalSpy change(box, &TextBox::Change);
    box->setText("12");
    box->setText("12");  // the same text is no change
    type_text(box, "3");
    box->clear();
    // Three changes: the first setText, the typed 3 and the clear; the repeated setText counts for
    // nothing.
    EXPECT_EQ(change.count(), 3);
}

TEST(TextBox, KeyPressMayDropOrReplaceTheCharacter)
{
    struct Case {
        const char* typed;
        int replace_with;  // -1 leaves the key alone
        const char* want;
    } const cases[] = {
        {"abc", -1, "abc"},
        {"abc", 0, ""},
        {"abc", 'X', "XXX"},
        {"ä", 'A', "A"},
    };
    for (const Case& c : cases) {
        ShownWindow w;
        auto* box = w.add<TextBox>();
        w.show();
        QList<int> seen;
        // The key is passed by reference: the handler drops the character by setting it to 0, or
        // replaces it by setting another code.
        QObject::connect(box, &TextBox::KeyPress, [&](int& key) {
            seen.append(key);
            if (c.replace_with >= 0)
                key = c.replace_with;
        });
        type_text(box, QString::fromUtf8(c.typed));
        EXPECT_EQ(box->text(), QString::fromUtf8(c.want)) << c.typed << " " << c.replace_with;
        // The handler runs once per typed character, also for the characters it drops.
        EXPECT_EQ(seen.size(), QString::fromUtf8(c.typed).size());
    }
}

TEST(TextBox, KeyPressCarriesLatin1CodesAndRefusesOtherCharacters)
{
    ShownWindow w;
    auto* box = w.add<TextBox>();
    w.show();
    QList<int> seen;
    QObject::connect(box, &TextBox::KeyPress, [&](int& key) { seen.append(key); });
    type_text(box, QString::fromUtf8("aÄ€ÿ"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), QString::fromUtf8("aÄÿ"));
    // The € is outside Latin-1, so it is neither inserted nor passed to KeyPress; Ä and ÿ arrive
    // as their Latin-1 codes, and Return arrives as 13.
    EXPECT_EQ(seen, (QList<int>{'a', 0xC4, 0xFF, 13}));
}

TEST(TextBox, KeyUpCarriesTheKeyCode)
{
    ShownWindow w;
    auto* box = w.add<TextBox>();
    w.show();
    QSignalSpy up(box, &TextBox::KeyUp);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_A);
    ASSERT_EQ(up.count(), 3);
    EXPECT_EQ(up.at(0).at(0).toInt(), 13);
    EXPECT_EQ(up.at(1).at(0).toInt(), 36);
    // 65 is the code of the A key, not of the lower-case letter that the key types.
    EXPECT_EQ(up.at(2).at(0).toInt(), 65);
}

TEST(CheckBox, QtToggledIsClickOnEveryChangeAlsoByCode)
{
    QCheckBox box("Lager");
    QSignalSpy click(&box, &QCheckBox::toggled);
    box.setChecked(true);
    box.setChecked(true);
    box.click();
    // Two toggles: the first setChecked(true) and the click that clears the box; setting the box
    // to true a second time changes nothing.
    EXPECT_EQ(click.count(), 2);
}

TEST(OptionButton, ClickWhenSetByUserOrCodeNeverWhenCleared)
{
    enum Step { user_a, user_b, code_a, code_b, clear_a, clear_b };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int clicks_a, clicks_b;
        bool a_set, b_set;
    } const cases[] = {
        {"user sets a", {user_a}, 1, 0, true, false},
        {"user clicks the set one again", {user_a, user_a}, 1, 0, true, false},
        {"user moves from a to b", {user_a, user_b}, 1, 1, false, true},
        {"code sets b", {code_b}, 0, 1, false, true},
        {"code moves from b to a", {code_b, code_a}, 1, 1, true, false},
        {"code clears the set one, none is set", {code_a, clear_a}, 1, 0, false, false},
        {"clearing an unset one", {clear_b}, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        // Each case starts with a fresh group, so a and b, both its children, share it, and
        // setting one clears the other.
        QWidget group;
        auto* a = new OptionButton("aktueller", &group);
        auto* b = new OptionButton("letzter", &group);
        QSignalSpy click_a(a, &OptionButton::Click);
        QSignalSpy click_b(b, &OptionButton::Click);
        for (const Step step : c.steps) {
            switch (step) {
            case user_a: a->click(); break;
            case user_b: b->click(); break;
            case code_a: a->setChecked(true); break;
            case code_b: b->setChecked(true); break;
            case clear_a: a->setChecked(false); break;
            case clear_b: b->setChecked(false); break;
            }
        }
        // A button cleared because the other one was set emits no Click; only the button being set
        // does.
        EXPECT_EQ(click_a.count(), c.clicks_a) << c.name;
        EXPECT_EQ(click_b.count(), c.clicks_b) << c.name;
        EXPECT_EQ(a->isChecked(), c.a_set) << c.name;
        EXPECT_EQ(b->isChecked(), c.b_set) << c.name;
    }
}

TEST(OptionButton, GroupsAreTheirParents)
{
    QWidget window;
    QWidget first(&window), second(&window);
    auto* a = new OptionButton("A", &first);
    auto* b = new OptionButton("B", &second);
    // The buttons have different parents, so setting b leaves a set.
    a->setChecked(true);
    b->setChecked(true);
    EXPECT_TRUE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
}

TEST(DefaultAndCancelButtons, EnterAndEscapeClickThemFromAnyField)
{
    ShownWindow w;
    auto* field = w.add<TextBox>();
    auto* other = w.add<QPushButton>("Verwerfen");
    auto* search = w.add<QPushButton>("Suchen");
    // Enter clicks search and Escape clicks other while the focus is in a field.
    make_default_button(*search);
    make_cancel_button(*other);
    w.show();
    QSignalSpy searched(search, &QPushButton::clicked);
    QSignalSpy cancelled(other, &QPushButton::clicked);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(searched.count(), 1);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);

    // A focused push button takes the Enter itself.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Return);
    // Enter went to the focused button, so the default button was not clicked.
    EXPECT_EQ(searched.count(), 1);
    EXPECT_EQ(cancelled.count(), 2);

    search->setEnabled(false);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    // A disabled default button is not clicked by Enter.
    EXPECT_EQ(searched.count(), 1);
}
