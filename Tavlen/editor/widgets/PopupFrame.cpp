#include "Tavlen/editor/widgets/PopupFrame.h"

#include <algorithm>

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

QPoint PopupFrame::placedBelow(const QRect& anchor, QSize size, const QRect& screenArea) {
    QPoint at = anchor.bottomLeft() + QPoint(0, 1);
    if (screenArea.isEmpty()) return at;
    const int rightmost = std::max(screenArea.left(), screenArea.left() + screenArea.width() - size.width());
    at.setX(std::clamp(at.x(), screenArea.left(), rightmost));
    const int bottom = screenArea.top() + screenArea.height();
    if (at.y() + size.height() > bottom) {
        if (anchor.top() - size.height() >= screenArea.top()) at.setY(anchor.top() - size.height());
        else at.setY(std::max(screenArea.top(), bottom - size.height()));
    }
    return at;
}

}  // namespace tavlen
