#pragma once
// Toolbar (ctToolBar). Buttons are numbered from 1 in the order they are added;
// a separator takes a number too, a group's gap does not. Each button looks like a
// button (raised), with its icon (Icons.h) and caption.

#include <QIcon>
#include <QToolBar>

namespace orbisk::controls {

class ctToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit ctToolBar(QWidget* parent = nullptr);

    int add_button(const QString& caption, const QString& tool_tip = {}, const QIcon& icon = {});
    int add_separator();
    // The next button starts a group of its own: a gap before it, which takes no number.
    void start_group();
    int button_count() const { return int(buttons_.size()); }

    bool button_enabled(int index) const;
    void set_button_enabled(int index, bool enabled);
    QString button_caption(int index) const;
    void set_button_caption(int index, const QString& caption);
    void set_button_tool_tip(int index, const QString& tool_tip);
    void set_button_icon(int index, const QIcon& icon);

    // Clicks the button as the user would; nothing when it is disabled.
    void click_button(int index);

signals:
    void ButtonClick(int index);

private:
    QAction* button(int index) const;

    QList<QAction*> buttons_;
};

}  // namespace orbisk::controls
