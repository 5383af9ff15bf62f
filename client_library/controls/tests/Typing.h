#pragma once
// Types text as a keyboard would, also characters QTest::keyClicks cannot type, and moves the
// focus as a clerk does: Tab into a field (its text selected), keys one by one, Tab out.

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

namespace orbisk::controls::typing {

inline void type_text(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(widget, char(c.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// Keys of a script besides the characters typed: "{BS}" Backspace, "{ALL}" select all (Ctrl+A),
// "{END}" End, "{HOME}" Home, "{DEL}" Delete.
inline void type_keys(QWidget* widget, const QString& script)
{
    static const std::pair<const char*, std::pair<Qt::Key, Qt::KeyboardModifiers>> named[] = {
        {"{BS}", {Qt::Key_Backspace, Qt::NoModifier}}, {"{ALL}", {Qt::Key_A, Qt::ControlModifier}},
        {"{END}", {Qt::Key_End, Qt::NoModifier}},      {"{HOME}", {Qt::Key_Home, Qt::NoModifier}},
        {"{DEL}", {Qt::Key_Delete, Qt::NoModifier}}};
    qsizetype i = 0;
    while (i < script.size()) {
        bool key = false;
        for (const auto& [name, k] : named) {
            const QLatin1String n(name);
            if (script.mid(i, n.size()) == n) {
                QTest::keyClick(widget, k.first, k.second);
                i += n.size();
                key = true;
                break;
            }
        }
        if (!key)
            type_text(widget, script.mid(i++, 1));
    }
}

// Focus as Tab gives it: a line edit's text is selected.
inline void tab_into(QWidget* widget) { widget->setFocus(Qt::TabFocusReason); }

// Tab out of the focused widget to the next one of its window.
inline void tab_out(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Tab); }

// Tab into the field, type the script, Tab out.
inline void fill_in(QWidget* widget, const QString& script)
{
    tab_into(widget);
    type_keys(widget, script);
    tab_out(widget);
}

}  // namespace orbisk::controls::typing
