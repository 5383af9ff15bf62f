#pragma once
// Spin button (ctSpin): two arrows without a value of their own. A click on an
// arrow raises SpinDirection with the direction (0 back, the upper arrow;
// 1 forward, the lower arrow), then Spin.

#include <QWidget>

class QToolButton;

namespace orbisk::controls {

class ctSpin : public QWidget {
    Q_OBJECT
public:
    enum Direction { back = 0, forward = 1 };

    explicit ctSpin(QWidget* parent = nullptr);

    // What a click on the arrow of that direction does.
    void spin(int direction);

    QToolButton* back_button() const { return back_; }
    QToolButton* forward_button() const { return forward_; }

signals:
    void SpinDirection(int direction);
    void Spin();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* back_;
    QToolButton* forward_;
};

}  // namespace orbisk::controls
