/*
 * Turns presses and pointer moves into proposed rectangles and hands them to the owner's
 * callbacks; the box never changes its own frame. A gesture runs press, move, release: press
 * stores what was hit, move waits for a threshold and then reports through onChange, and release
 * ends the drag or counts as a tap. cancel ends a gesture without a tap. The start frame is caught
 * at the first drag step and kept until the end, so the owner may replace the settings between
 * steps without the drag adding up errors.
 */
#include "Tavlen/editor/canvas/ResizableFrameBox.h"

#include "Tavlen/editor/canvas/CanvasRotation.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavlen {

// Corner drags with a kept aspect scale both sides by one factor about the opposite corner; other
// drags shift just the edges that the handle moves. A start rectangle of negative size is
// normalized first, so left is never right of right.
QRectF ResizableFrameBox::resizedRect(FrameHandle handle, const QRectF& start, QPointF t, bool keepAspect,
                                      double minSide) {
    const QRectF s = start.normalized();
    const double w = s.width(), h = s.height();
    const double tx = t.x(), ty = t.y();
    if (keepAspect && FrameHandles::isCorner(handle)) {
        const bool trailing = FrameHandles::movesRight(handle), bottom = FrameHandles::movesBottom(handle);
        const double dx = trailing ? tx : -tx;
        const double dy = bottom ? ty : -ty;
        // A side of 1 point or less is divided by 1 instead, which keeps an empty frame from
        // dividing by zero.
        const double sx = (w + dx) / (w > 1 ? w : 1);
        const double sy = (h + dy) / (h > 1 ? h : 1);
        // The axis with the larger relative change leads, and a tie goes to the width. A 100 x 50
        // frame dragged by (10, 20) at the bottom trailing corner gives sx 1.1 and sy 1.4, so it
        // becomes 140 x 70.
        const double scale = std::abs(sy - 1) <= std::abs(sx - 1) ? sx : sy;
        // Each side stops at the minimum on its own, so the frame never flips.
        const double nw = std::max(w * scale, minSide), nh = std::max(h * scale, minSide);
        // The corner opposite the handle stays put: a leading or top drag places the new frame
        // back from the old right or bottom edge.
        const double x = trailing ? s.left() : s.right() - nw;
        const double y = bottom ? s.top() : s.bottom() - nh;
        return {x, y, nw, nh};
    }
    double minX = s.left(), maxX = s.right(), minY = s.top(), maxY = s.bottom();
    // The moving edge stops minSide short of the fixed one. With edges at 0 and 100 and a minimum
    // of 14, dragging the left edge by 95 stops it at 86.
    if (FrameHandles::movesLeft(handle)) minX = std::min(s.left() + tx, s.right() - minSide);
    if (FrameHandles::movesRight(handle)) maxX = std::max(s.right() + tx, s.left() + minSide);
    if (FrameHandles::movesTop(handle)) minY = std::min(s.top() + ty, s.bottom() - minSide);
    if (FrameHandles::movesBottom(handle)) maxY = std::max(s.bottom() + ty, s.top() + minSide);
    return {minX, minY, maxX - minX, maxY - minY};
}

// The axes snap on their own, and the size never changes. With bounds 200 wide, a 40-wide frame
// whose centre lands at 95 is 5 points off, so its left edge goes to 80 and vertical is set. As
// the distance is measured before snapping, a drag beyond 6 points comes loose again.
QRectF ResizableFrameBox::movedRect(const QRectF& start, QPointF translation, QSizeF bounds, bool& vertical,
                                    bool& horizontal) {
    QRectF r = start.translated(translation);
    vertical = std::abs(bounds.width() / 2 - r.center().x()) <= kSnapDistance;
    horizontal = std::abs(bounds.height() / 2 - r.center().y()) <= kSnapDistance;
    if (vertical) r.moveLeft(bounds.width() / 2 - r.width() / 2);
    if (horizontal) r.moveTop(bounds.height() / 2 - r.height() / 2);
    return r;
}

QPointF ResizableFrameBox::handleCenter(const QRectF& rect, FrameHandle handle) {
    const QPointF f = FrameHandles::position(handle);
    return {rect.left() + rect.width() * f.x(), rect.top() + rect.height() * f.y()};
}

QPointF ResizableFrameBox::anchor() const {
    // The box turns about the frame's centre; a canvas side that is not positive takes its middle.
    const QSizeF& b = settings_.bounds;
    const QRectF& r = settings_.rect;
    return {b.width() > 0 ? r.center().x() : b.width() * 0.5, b.height() > 0 ? r.center().y() : b.height() * 0.5};
}

// The point is turned back into the frame's unrotated axes, so that handles and frame can be
// tested as upright rectangles. With a handle size of 9 a handle takes presses up to 9.5 points
// from its centre on either axis.
std::optional<ResizableFrameBox::Hit> ResizableFrameBox::hitTest(QPointF point) const {
    const QPointF p = std::abs(settings_.rotationDegrees) > 0 ? CanvasRotation::unrotated(point, anchor(),
                                                                                         settings_.rotationDegrees)
                                                              : point;
    const double half = settings_.handleSize / 2 + kHandleHitMargin;
    // Later handles lie above earlier ones; the table order decides overlaps.
    for (auto it = FrameHandles::kAllCases.rbegin(); it != FrameHandles::kAllCases.rend(); ++it) {
        if (!settings_.handles.contains(*it)) continue;
        const QPointF c = handleCenter(settings_.rect, *it);
        if (std::abs(p.x() - c.x()) <= half && std::abs(p.y() - c.y()) <= half) return Hit{Hit::Part::handle, *it};
    }
    if (!settings_.movable) return std::nullopt;
    const QRectF& r = settings_.rect;
    // The same 2-point minimum as in paint, so a frame thinner than that can still be pressed
    // where it is drawn.
    const QRectF drawn(r.topLeft(), QSizeF(std::max(r.width(), 2.0), std::max(r.height(), 2.0)));
    // The handle in a frame hit is only a filler; look at part before using it.
    if (drawn.contains(p)) return Hit{Hit::Part::frame, FrameHandle::topLeading};
    return std::nullopt;
}

bool ResizableFrameBox::press(QPointF point) {
    pressed_ = hitTest(point);
    pressPoint_ = point;
    dragging_ = false;
    return pressed_.has_value();
}

// Reports the whole translation since the press, including the distance spent reaching the
// threshold. Once the drag has begun the threshold no longer applies, so the pointer can return to
// its starting point and restore the start frame.
void ResizableFrameBox::move(QPointF point) {
    if (!pressed_) return;
    const QPointF t = point - pressPoint_;
    if (!dragging_) {
        const double threshold = pressed_->part == Hit::Part::frame ? kMoveThreshold : kResizeThreshold;
        if (std::hypot(t.x(), t.y()) < threshold) return;
        dragging_ = true;
    }
    changed(t);
}

void ResizableFrameBox::changed(QPointF t) {
    if (!startRect_) startRect_ = settings_.rect;
    QRectF r;
    if (pressed_->part == Hit::Part::frame) {
        // A move follows the pointer on screen; the box's rotation does not apply.
        bool vertical = false, horizontal = false;
        // Snapping comes with the guides: an owner without onCenterGuides gets the plain
        // translated frame.
        if (settings_.onCenterGuides) {
            r = movedRect(*startRect_, t, settings_.bounds, vertical, horizontal);
            settings_.onCenterGuides(vertical, horizontal);
        } else {
            r = startRect_->translated(t);
        }
    } else {
        QPointF local = t;
        // The pointer's translation is in canvas axes, but resizedRect expects the frame's own, so
        // the box's rotation is taken out first.
        if (std::abs(settings_.rotationDegrees) > 0.01) local = CanvasRotation::rotated(t, -settings_.rotationDegrees);
        r = resizedRect(pressed_->handle, *startRect_, local, settings_.keepAspectOnCorners, settings_.minSide);
        if (settings_.onCenterGuides) {
            const QSizeF& b = settings_.bounds;
            // While resizing, the guides only show that the centre is within 2 points of the
            // middle; the rectangle is not snapped.
            settings_.onCenterGuides(std::abs(r.center().x() - b.width() / 2) <= kResizeGuideDistance,
                                     std::abs(r.center().y() - b.height() / 2) <= kResizeGuideDistance);
        }
    }
    if (settings_.onChange) settings_.onChange(r);
}

// The press state is copied and cleared before the callbacks run, so they find the box no longer
// tracking. A handle pressed and let go without a drag calls nothing.
void ResizableFrameBox::release(QPointF point) {
    if (!pressed_) return;
    const bool wasDragging = dragging_;
    const Hit hit = *pressed_;
    pressed_.reset();
    dragging_ = false;
    if (wasDragging) {
        ended();
    } else if (hit.part == Hit::Part::frame && settings_.onTap) {
        settings_.onTap(point);
    }
}

void ResizableFrameBox::cancel() {
    const bool wasDragging = dragging_;
    pressed_.reset();
    dragging_ = false;
    if (wasDragging) ended();
}

// The start frame must go here, or the next drag would compute from the old one.
void ResizableFrameBox::ended() {
    startRect_.reset();
    if (settings_.onCenterGuides) settings_.onCenterGuides(false, false);
    if (settings_.onEnd) settings_.onEnd();
}

void ResizableFrameBox::paint(QPainter& p, AppTheme theme) const {
    const QRectF& r = settings_.rect;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF a = anchor();
    // Moving the anchor to the origin, turning and moving back rotates the drawing about the
    // anchor, the same point hitTest uses.
    p.translate(a);
    p.rotate(settings_.rotationDegrees);
    p.translate(-a);
    QColor glow = theme == AppTheme::classic ? QColor(0, 128, 128) : AppThemes::accentColor(theme);
    glow.setAlphaF(0.8);
    // The border lies inside the frame, drawn at least 2 points on a side.
    const QRectF drawn(r.topLeft(), QSizeF(std::max(r.width(), 2.0), std::max(r.height(), 2.0)));
    // The inset is half the 1.5-point pen, which keeps the white border's outer edge on the
    // frame's edge. The wider glow pen reaches 2 points beyond it.
    const QRectF inner = drawn.adjusted(0.75, 0.75, -0.75, -0.75);
    QPen shadow(glow, 1.5 + 2 * 2);
    shadow.setJoinStyle(Qt::MiterJoin);
    glow.setAlphaF(0.35);
    shadow.setColor(glow);
    p.setPen(shadow);
    p.setBrush(Qt::NoBrush);
    p.drawRect(inner);
    QPen border(Qt::white, 1.5);
    border.setJoinStyle(Qt::MiterJoin);
    border.setMiterLimit(10);
    p.setPen(border);
    p.drawRect(inner);
    const double hs = settings_.handleSize;
    // Drawn in table order, so where handles overlap the topmost one is also the one that hitTest,
    // searching backwards, finds first.
    for (FrameHandle h : FrameHandles::kAllCases) {
        if (!settings_.handles.contains(h)) continue;
        const QPointF c = handleCenter(r, h);
        const QRectF square(c.x() - hs / 2, c.y() - hs / 2, hs, hs);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawRoundedRect(square.adjusted(-1, -1, 1, 1), 3, 3);
        p.setBrush(Qt::white);
        p.drawRoundedRect(square, 2, 2);
    }
    p.restore();
}

}  // namespace tavlen
