/*
 * Builds a fixed tool bar whose buttons and separators share one numbering from 1, kept in
 * buttons_; each button's trigger raises ButtonClick with its number. Every lookup by number goes
 * through button(), which yields nothing for numbers out of range or for separators, so the
 * setters and click_button do nothing there. Gaps from start_group take no number.
 */
#include "controls/ctToolBar.h"

#include <QAction>
#include <QStyle>
#include <QToolButton>

namespace orbisk::controls {

ctToolBar::ctToolBar(QWidget* parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(20, 20));
}

int ctToolBar::add_button(const QString& caption, const QString& tool_tip, const QIcon& icon)
{
    QAction* action = addAction(icon, caption);
    // An empty tool tip falls back to the caption.
    action->setToolTip(tool_tip.isEmpty() ? caption : tool_tip);
    // Each entry looks like a button, not like a label on the bar.
    if (auto* tool_button = qobject_cast<QToolButton*>(widgetForAction(action)))
        tool_button->setAutoRaise(false);
    buttons_.append(action);
    // The number is the count after appending, so the first entry gets 1; separators use numbers
    // too, so button, separator, button are numbered 1, 2, 3.
    const int index = int(buttons_.size());
    connect(action, &QAction::triggered, this, [this, index] { emit ButtonClick(index); });
    return index;
}

void ctToolBar::start_group()
{
    // A gap, not an entry: the buttons keep their numbers.
    auto* gap = new QWidget(this);
    // The gap is twice the style's separator width.
    gap->setFixedWidth(2 * style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, this));
    gap->setAttribute(Qt::WA_TransparentForMouseEvents);
    addWidget(gap);
}

int ctToolBar::add_separator()
{
    buttons_.append(addSeparator());
    return int(buttons_.size());
}

QAction* ctToolBar::button(int index) const
{
    if (index < 1 || index > buttons_.size() || buttons_.at(index - 1)->isSeparator())
        return nullptr;
    return buttons_.at(index - 1);
}

bool ctToolBar::button_enabled(int index) const
{
    const QAction* action = button(index);
    return action && action->isEnabled();
}

void ctToolBar::set_button_enabled(int index, bool enabled)
{
    if (QAction* action = button(index))
        action->setEnabled(enabled);
}

QString ctToolBar::button_caption(int index) const
{
    const QAction* action = button(index);
    return action ? action->text() : QString();
}

void ctToolBar::set_button_caption(int index, const QString& caption)
{
    if (QAction* action = button(index))
        action->setText(caption);
}

void ctToolBar::set_button_tool_tip(int index, const QString& tool_tip)
{
    if (QAction* action = button(index))
        action->setToolTip(tool_tip);
}

void ctToolBar::set_button_icon(int index, const QIcon& icon)
{
    if (QAction* action = button(index))
        action->setIcon(icon);
}

void ctToolBar::click_button(int index)
{
    // Only an enabled button is triggered, which then raises ButtonClick with its number.
    if (QAction* action = button(index); action && action->isEnabled())
        action->trigger();
}

}  // namespace orbisk::controls
