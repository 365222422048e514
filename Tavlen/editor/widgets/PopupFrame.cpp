#include "Tavlen/editor/widgets/PopupFrame.h"

namespace tavlen {

PopupFrame::PopupFrame(QWidget* parent, std::function<void()> closed)
    : QFrame(parent, Qt::Popup), closed_(std::move(closed)) {
    setFrameShape(QFrame::StyledPanel);
    // A popup is a window of its own: without this it would keep the default palette and font.
    setAttribute(Qt::WA_WindowPropagation);
}

void PopupFrame::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (closed_) closed_();
}

}  // namespace tavlen
