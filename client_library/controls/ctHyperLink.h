#pragma once
// Hyperlink label (ctHyperLink): shows its caption as a link and opens its target
// (a web address, or "mailto:" for an e-mail) with the desktop's handler when the
// user clicks it or presses Enter or Space on it.

#include <QLabel>
#include <QUrl>

#include <functional>

namespace orbisk::controls {

class ctHyperLink : public QLabel {
    Q_OBJECT
public:
    explicit ctHyperLink(const QString& caption = {}, const QUrl& target = {}, QWidget* parent = nullptr);

    QUrl target() const { return target_; }
    void set_target(const QUrl& target) { target_ = target; }

    // Opens the target; false when there is none or the desktop could not open it.
    bool open() const;

    // How targets are opened, for every link; tests replace it. An empty function
    // restores the desktop's handler.
    using Opener = std::function<bool(const QUrl&)>;
    static void set_opener(Opener opener);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QUrl target_;
};

}  // namespace orbisk::controls
