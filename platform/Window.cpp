#include "platform/Window.h"

#include "platform/MessageBox.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHideEvent>

#include <algorithm>

namespace orbisk::platform {

namespace {

std::vector<Window*>& all_windows()
{
    static std::vector<Window*> v;
    return v;
}

// Loaded windows in the order they were loaded.
std::vector<Window*>& load_order()
{
    static std::vector<Window*> v;
    return v;
}

QPointer<Window>& last_active()
{
    static QPointer<Window> w;
    return w;
}

bool offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

void bring_forward(QWidget& w)
{
    if (!offscreen())
        w.raise();
}

void erase(std::vector<Window*>& v, Window* w) { v.erase(std::remove(v.begin(), v.end(), w), v.end()); }

std::vector<QPointer<Window>> guarded(const std::vector<Window*>& v)
{
    return {v.begin(), v.end()};
}

}  // namespace

// Form_Activate runs when the active window of the program changes to w. Message boxes are not
// windows of ours, so the window that showed one is still the active one when it closes.
void note_activated(Window* w)
{
    if (!w || !w->is_loaded() || last_active() == w)
        return;
    last_active() = w;
    w->Form_Activate();
}

Window::Window(const QString& form_name, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(form_name);
    all_windows().push_back(this);
}

Window::~Window()
{
    erase(all_windows(), this);
    erase(load_order(), this);
}

void Window::load()
{
    if (state_ != State::created)
        return;
    state_ = State::loading;
    load_order().push_back(this);
    Form_Load();
    if (state_ == State::loading)
        state_ = State::loaded;
}

void Window::take_owner(QWidget* owner)
{
    QWidget* top = owner ? owner->window() : nullptr;
    if (top == this)
        top = nullptr;
    if (parentWidget() != top)
        setParent(top, windowFlags() | Qt::Window);
}

void Window::show_modeless(QWidget* owner)
{
    load();
    if (!is_loaded())
        return;
    if (isVisible() && windowModality() != Qt::NonModal)
        return;
    take_owner(owner);
    show();
    bring_forward(*this);
    note_activated(this);
}

void Window::show_modal(QWidget* owner)
{
    load();
    if (!is_loaded())
        return;
    QPointer<Window> covered = last_active();
    if (owner)
        if (auto* w = qobject_cast<Window*>(owner->window()))
            covered = w;
    QPointer<Window> self(this);
    if (isVisible())
        hide();
    take_owner(owner);
    setWindowModality(Qt::ApplicationModal);
    show();
    bring_forward(*this);
    ++modal_depth_;
    note_activated(this);
    dialogs().run_modal(*this);
    // The window may be gone already when it was unloaded inside the modal loop.
    if (self) {
        --modal_depth_;
        if (!isVisible())
            setWindowModality(Qt::NonModal);
        if (last_active() == this)
            last_active() = nullptr;
    }
    if (covered && covered != self && covered->isVisible())
        note_activated(covered);
}

void Window::hide_window() { hide(); }

bool Window::unload() { return try_unload(UnloadMode::code); }

void Window::activate()
{
    if (isVisible())
        activateWindow();
    note_activated(this);
}

bool Window::try_unload(UnloadMode mode)
{
    if (state_ == State::created || state_ == State::unloaded)
        return true;
    if (state_ == State::unloading)
        return false;  // already on its way out (an unload from inside its own handlers)
    const State before = state_;
    state_ = State::unloading;
    bool cancel = false;
    Form_QueryUnload(cancel, mode);
    if (!cancel)
        Form_Unload(cancel);
    if (cancel) {
        state_ = before;
        return false;
    }
    state_ = State::unloaded;
    erase(load_order(), this);
    if (last_active() == this)
        last_active() = nullptr;
    hide();
    emit hidden_or_unloaded();
    deleteLater();
    return true;
}

void Window::closeEvent(QCloseEvent* event)
{
    if (state_ == State::loaded || state_ == State::loading) {
        if (try_unload(UnloadMode::user_close))
            event->accept();
        else
            event->ignore();
        return;
    }
    event->accept();
}

void Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (is_loaded())
        Form_Resize();
}

void Window::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        emit hidden_or_unloaded();
}

bool Window::event(QEvent* event)
{
    // The offscreen platform activates every window it shows, in its own time; there only the
    // program's own activations count, and tests bring a window forward with activate().
    if (event->type() == QEvent::WindowActivate && isVisible() && !offscreen())
        note_activated(this);
    return QWidget::event(event);
}

std::vector<Window*> loaded_windows()
{
    return {load_order().rbegin(), load_order().rend()};
}

void unload_all_windows()
{
    for (const QPointer<Window>& w : guarded(loaded_windows()))
        if (w)
            w->unload();
}

void discard_all_windows()
{
    last_active() = nullptr;
    for (const QPointer<Window>& w : guarded(all_windows()))
        delete w.data();
}

}  // namespace orbisk::platform
