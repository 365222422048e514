#include "Tavlen/editor/toolbar/ToolbarPopover.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {
constexpr double kCornerRadius = 8;
}

ToolbarPopover::ToolbarPopover(QWidget* anchor) : QFrame(anchor, Qt::Popup), anchor_(anchor) {
    // A popup is a window of its own: without this it would not follow the window's theme.
    setAttribute(Qt::WA_WindowPropagation);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kArrowHeight, 0, 0);
    layout->setSpacing(0);
    body_ = new QWidget(this);
    body_->setObjectName("popoverBody");
    layout->addWidget(body_);
}

QPoint ToolbarPopover::placement(const QRect& anchorRect, const QSize& size, const QRect& screen, int* arrowX) {
    const int centre = anchorRect.center().x();
    int x = centre - size.width() / 2;
    if (!screen.isEmpty()) x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    int y = anchorRect.bottom() + 1;
    if (!screen.isEmpty()) y = std::min(y, std::max(screen.top(), screen.bottom() + 1 - size.height()));
    if (arrowX)
        *arrowX = std::clamp(centre - x, static_cast<int>(kCornerRadius) + kArrowWidth / 2,
                             std::max(0, size.width() - static_cast<int>(kCornerRadius) - kArrowWidth / 2));
    return {x, y};
}

void ToolbarPopover::place() {
    adjustSize();
    const QRect anchorRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    QScreen* screen = anchor_->screen() ? anchor_->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    move(placement(anchorRect, size(), area, &arrowX_));
    // Without a compositor a window cannot be see-through: the arrow's shape is cut out instead.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
    update();
}

void ToolbarPopover::present() {
    place();
    show();
    raise();
    activateWindow();
}

QPainterPath ToolbarPopover::outline() const {
    const QRectF panel = QRectF(rect()).adjusted(0.5, kArrowHeight + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(panel, kCornerRadius, kCornerRadius);
    QPainterPath arrow;
    const double x = arrowX_ > 0 ? arrowX_ : width() / 2.0;
    arrow.moveTo(x - kArrowWidth / 2.0, panel.top() + 1);
    arrow.lineTo(x, 0.5);
    arrow.lineTo(x + kArrowWidth / 2.0, panel.top() + 1);
    arrow.closeSubpath();
    return path.united(arrow);
}

void ToolbarPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(palette().color(QPalette::Window));
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawPath(outline());
}

void ToolbarPopover::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (isVisible()) setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

void ToolbarPopover::mousePressEvent(QMouseEvent* event) {
    // A click on the anchor closes the popover; handed on, it would open it again at once.
    const QRect anchorRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    if (!rect().contains(event->position().toPoint()) && anchorRect.contains(event->globalPosition().toPoint()))
        setAttribute(Qt::WA_NoMouseReplay);
    QFrame::mousePressEvent(event);
}

void ToolbarPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    emit closed();
}

}  // namespace tavlen
