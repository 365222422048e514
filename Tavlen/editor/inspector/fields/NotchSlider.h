#pragma once
// An inspector slider under the wheel: it takes focus from a click or Tab, and a wheel notch
// while it has focus is one step of its owner's value (`onNotches`); without focus, or while it
// is dragged, the wheel is not its own and goes on to the scrolling column. Its own wheel would
// move it by a scroll of single steps.
#include "Tavlen/editor/inspector/fields/WheelNotches.h"

#include <QSlider>

#include <functional>

namespace tavlen {

class NotchSlider : public QSlider {
    Q_OBJECT
public:
    explicit NotchSlider(QWidget* parent = nullptr);

    // Whole notches, up positive.
    std::function<void(int)> onNotches;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    WheelNotches notches_;
};

}  // namespace tavlen
