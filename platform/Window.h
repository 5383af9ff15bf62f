#pragma once
// The base of every window: the original's form life cycle on a QWidget.
//
//   created and loaded   on first reference through a WindowSlot (Form_Load runs once)
//   shown                modal or modeless, with or without an owner (Form_Activate)
//   hidden               invisible, still loaded, keeps its contents
//   unloaded             Form_QueryUnload and Form_Unload may cancel; then the window is
//                        destroyed and the next reference creates and loads a new one
//
// Activation: Form_Activate runs when another window of the program becomes the active one
// (the user brings it forward, a modal window that covered it closes, it is shown), never after
// a message box it showed itself nor when the user comes back from another program.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace orbisk::platform {

// The original's unload-mode values.
enum class UnloadMode : int {
    user_close = 0,  // the window's close box
    code = 1,        // Unload from code
};

class Window : public QWidget {
    Q_OBJECT
public:
    // form_name is the window's object name (e.g. "FMServer"); test scripts find modal windows by it.
    explicit Window(const QString& form_name, QWidget* parent = nullptr);
    ~Window() override;

    // Runs Form_Load once. WindowSlot calls it; show_modal/show_modeless call it when needed.
    void load();
    // Loaded from the end of Form_Load until its unload is through (its unload handlers included).
    bool is_loaded() const { return state_ == State::loaded || state_ == State::unloading; }
    // True while Form_Load runs; a reference from inside it gets this instance.
    bool is_loading() const { return state_ == State::loading; }

    // Shows the window modally and returns when it is hidden or unloaded. owner may be null.
    void show_modal(QWidget* owner = nullptr);
    // Shows the window and returns at once. owner may be null.
    void show_modeless(QWidget* owner = nullptr);
    // Hides the window; it stays loaded. Ends a modal show.
    void hide_window();
    // Unloads from code: Form_QueryUnload(code), Form_Unload, then destruction.
    // Returns false when a handler cancelled.
    bool unload();

    bool is_modal_shown() const { return modal_depth_ > 0; }

    // Makes this the active window of the program as the user would by bringing it forward.
    void activate();

signals:
    // Emitted when the window is hidden or unloaded (ends a modal loop).
    void hidden_or_unloaded();

protected:
    virtual void Form_Load() {}
    virtual void Form_QueryUnload(bool& cancel, UnloadMode mode) { (void)cancel; (void)mode; }
    virtual void Form_Unload(bool& cancel) { (void)cancel; }
    virtual void Form_Resize() {}
    virtual void Form_Activate() {}

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class State { created, loading, loaded, unloading, unloaded };
    friend void note_activated(Window* w);
    friend void discard_all_windows();

    bool try_unload(UnloadMode mode);
    void take_owner(QWidget* owner);

    State state_ = State::created;
    int modal_depth_ = 0;
};

// Loaded windows, the last loaded first.
std::vector<Window*> loaded_windows();

// Unloads every loaded window from code, the last loaded first; a window that cancels stays.
void unload_all_windows();

// Destroys every window without running its handlers (test clean-up).
void discard_all_windows();

// Holds the one instance of a window class, creating and loading it on first reference: a
// reference to one of its controls or timers through -> loads it too.
template <class W>
class WindowSlot {
public:
    WindowSlot() : make_([] { return new W(); }) {}
    explicit WindowSlot(std::function<W*()> make) : make_(std::move(make)) {}
    ~WindowSlot() { delete window_.data(); }
    WindowSlot(const WindowSlot&) = delete;
    WindowSlot& operator=(const WindowSlot&) = delete;

    W& get()
    {
        if (!window_ || !(window_->is_loaded() || window_->is_loading())) {
            window_ = make_();
            window_->load();
        }
        return *window_;
    }
    W* operator->() { return &get(); }
    W& operator*() { return get(); }

    // The loaded instance or null; never loads.
    W* if_loaded() const { return window_ && window_->is_loaded() ? window_.data() : nullptr; }

private:
    std::function<W*()> make_;
    QPointer<W> window_;
};

}  // namespace orbisk::platform
