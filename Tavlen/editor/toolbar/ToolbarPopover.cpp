#include "Tavlen/editor/toolbar/ToolbarPopover.h"

#include "Tavlen/editor/widgets/PopupPlacement.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {
constexpr double kCornerRadius = 8;
}

ToolbarPopover::ToolbarPopover(QWidget* anchor) : anchor_(anchor) {
    // A popup is a window of its own: it takes the palette, font and locale of its parent only
    // with this set before it gets the parent. The parent is the anchor's window, whose theme it
    // follows; a style sheet on the anchor (a menu button's) would override the theme's palette.
    setAttribute(Qt::WA_WindowPropagation);
    setParent(anchor->window(), Qt::Popup);
    connect(anchor, &QObject::destroyed, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kArrowHeight, 0, 0);
    layout->setSpacing(0);
    body_ = new QWidget(this);
    body_->setObjectName("popoverBody");
    layout->addWidget(body_);
}

ToolbarPopover::Placement ToolbarPopover::placement(const QRect& anchorRect, const QSize& size, const QRect& screen) {
    const PopupPlacement::Placed placed = PopupPlacement::place(anchorRect, size, screen, PopupPlacement::Side::below,
                                                                PopupPlacement::Align::centre, 1);
    Placement out;
    out.at = placed.at;
    out.above = placed.flipped;
    out.arrowX = std::clamp(anchorRect.center().x() - out.at.x(), static_cast<int>(kCornerRadius) + kArrowWidth / 2,
                            std::max(0, size.width() - static_cast<int>(kCornerRadius) - kArrowWidth / 2));
    return out;
}

void ToolbarPopover::place() {
    if (!anchor_) return;
    // Content that just changed (a button hidden) has not been laid out yet: without this the
    // popover keeps its old size and the content floats in the middle of it.
    if (QLayout* content = body_->layout()) content->activate();
    layout()->activate();
    adjustSize();
    const QRect anchorRect = PopupPlacement::globalRect(anchor_);
    const Placement p = placement(anchorRect, size(), PopupPlacement::screenArea(anchor_));
    arrowX_ = p.arrowX;
    if (p.above != above_) {
        above_ = p.above;
        // The arrow's room moves to the edge it sits on; the size stays.
        layout()->setContentsMargins(0, above_ ? 0 : kArrowHeight, 0, above_ ? kArrowHeight : 0);
    }
    move(p.at);
    // Without a compositor a window cannot be see-through: the arrow's shape is cut out instead.
    setMask(shape());
    update();
}

void ToolbarPopover::present() {
    place();
    show();
    raise();
    activateWindow();
}

QRegion ToolbarPopover::shape() const {
    // A mask cut along the line the edge is drawn on drops the pixels of the top and left edges
    // and of the arrow's sides: the cut runs a pixel outside it, so the whole edge shows.
    QPainterPathStroker grow;
    grow.setWidth(2);
    grow.setJoinStyle(Qt::MiterJoin);
    const QPainterPath line = outline();
    return QRegion(line.united(grow.createStroke(line)).toFillPolygon().toPolygon());
}

QPainterPath ToolbarPopover::outline() const {
    const QRectF panel = above_ ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -kArrowHeight - 0.5)
                                : QRectF(rect()).adjusted(0.5, kArrowHeight + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(panel, kCornerRadius, kCornerRadius);
    QPainterPath arrow;
    const double x = arrowX_ > 0 ? arrowX_ : width() / 2.0;
    const double base = above_ ? panel.bottom() - 1 : panel.top() + 1;
    arrow.moveTo(x - kArrowWidth / 2.0, base);
    arrow.lineTo(x, above_ ? height() - 1.5 : 1.5);
    arrow.lineTo(x + kArrowWidth / 2.0, base);
    arrow.closeSubpath();
    return path.united(arrow);
}

void ToolbarPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A shade lighter than the window, edged, so that the panel and its arrow stand out.
    p.setBrush(palette().color(QPalette::Base));
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.25);
    p.setPen(QPen(edge, 1));
    p.drawPath(outline());
}

void ToolbarPopover::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (isVisible()) setMask(shape());
}

void ToolbarPopover::mousePressEvent(QMouseEvent* event) {
    // A click on the anchor closes the popover; handed on, it would open it again at once.
    if (!anchor_) return QFrame::mousePressEvent(event);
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
