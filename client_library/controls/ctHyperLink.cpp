/*
 * Builds a clickable label that opens its URL through a process-wide opener set with set_opener,
 * or through the desktop's URL handler when none is set. A left-button release inside the label,
 * or Return, Enter or Space while it has focus, calls open, which refuses an invalid or empty
 * target.
 */
#include "controls/ctHyperLink.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>

namespace orbisk::controls {

namespace {

// One opener serves all links; it is created on first use.
ctHyperLink::Opener& opener()
{
    static ctHyperLink::Opener instance;
    return instance;
}

}  // namespace

ctHyperLink::ctHyperLink(const QString& caption, const QUrl& target, QWidget* parent)
    : QLabel(caption, parent), target_(target)
{
    // Plain-text format, so the caption is never read as rich text.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette link = palette();
    link.setColor(QPalette::WindowText, link.color(QPalette::Link));
    setPalette(link);
}

void ctHyperLink::set_opener(Opener o) { opener() = std::move(o); }

bool ctHyperLink::open() const
{
    if (!target_.isValid() || target_.isEmpty())
        return false;
    return opener() ? opener()(target_) : QDesktopServices::openUrl(target_);
}

void ctHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the label, after dragging off it, opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
    QLabel::mouseReleaseEvent(event);
}

void ctHyperLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        open();
    else
        QLabel::keyPressEvent(event);
}

}  // namespace orbisk::controls
