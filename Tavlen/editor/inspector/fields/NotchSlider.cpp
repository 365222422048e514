#include "Tavlen/editor/inspector/fields/NotchSlider.h"

#include <QWheelEvent>

namespace tavlen {

NotchSlider::NotchSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setFocusPolicy(Qt::StrongFocus);
    // The arrow keys move it by its single step: none here, a step is the owner's.
    setSingleStep(0);
}

void NotchSlider::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (!hasFocus() || !onNotches || delta == 0 || isSliderDown()) {
        notches_.reset();
        event->ignore();
        return;
    }
    event->accept();
    if (const int notches = notches_.take(delta)) onNotches(notches);
}

}  // namespace tavlen
