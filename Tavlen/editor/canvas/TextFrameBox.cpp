/*
 * Handles the frame drawn around a text on the canvas: it finds the handle under the pointer,
 * turns a drag into a scale factor, width or angle, and paints the box. The owner calls press(),
 * move() and release() in that order and gets the values through the callbacks in settings_. Each
 * value is computed from the state at the start of the drag plus the whole pointer movement, not
 * step by step. Hit testing and painting share handleCenter(), so handles react where they are
 * drawn.
 */
#include "Tavlen/editor/canvas/TextFrameBox.h"

#include "Tavlen/editor/canvas/CanvasRotation.h"

#include <QPainter>

#include <optional>

#include <cmath>

namespace tavlen {

namespace {

bool leading(TextFrameBox::Corner c) {
    return c == TextFrameBox::Corner::topLeading || c == TextFrameBox::Corner::bottomLeading;
}
bool top(TextFrameBox::Corner c) { return c == TextFrameBox::Corner::topLeading || c == TextFrameBox::Corner::topTrailing; }

// The translation in the box's own axes.
QPointF local(QPointF t, double degrees) {
    // Turns the vector back by the box's angle. For a box at 90 degrees, a move of (0, 10) on the
    // canvas becomes (10, 0) along the box's own width.
    const double a = degrees * CanvasRotation::kRadiansPerDegree;
    return {t.x() * std::cos(a) + t.y() * std::sin(a), t.y() * std::cos(a) - t.x() * std::sin(a)};
}

constexpr TextFrameBox::Corner kCorners[] = {TextFrameBox::Corner::topLeading, TextFrameBox::Corner::topTrailing,
                                             TextFrameBox::Corner::bottomLeading,
                                             TextFrameBox::Corner::bottomTrailing};

}  // namespace

TextFrameBox::Origin TextFrameBox::makeOrigin(const QRectF& frame, double rotationDegrees, QSizeF canvas,
                                              QPointF start) {
    Origin o;
    o.center = frame.center();
    o.size = frame.size();
    // Kept as a fraction of the canvas width: 200 on a canvas of 800 is 0.25. The divisor falls
    // back to 1, so an empty canvas cannot cause a division by zero.
    o.boxWidth = frame.width() / (canvas.width() > 1 ? canvas.width() : 1);
    o.rotationDegrees = rotationDegrees;
    o.pointerAngle = std::atan2(start.y() - o.center.y(), start.x() - o.center.x());
    return o;
}

// Projects the moved corner onto the line from the centre to that corner, so only movement along
// the diagonal scales. For a 200 by 100 box, the bottom trailing corner is (100, 50); a move of
// (20, 10) gives (100 * 120 + 50 * 60) / 12500 = 1.2. A box too small to have a usable diagonal
// gives no factor.
std::optional<double> TextFrameBox::scaleFactor(Corner corner, const Origin& o, QPointF t) {
    const double w = o.size.width(), h = o.size.height();
    const double cx = leading(corner) ? -w / 2 : w / 2;
    const double cy = top(corner) ? -h / 2 : h / 2;
    const double d = cx * cx + cy * cy;
    if (d <= 1) return std::nullopt;
    const QPointF l = local(t, o.rotationDegrees);
    return std::max((cx * (cx + l.x()) + cy * (cy + l.y())) / d, kMinimumScale);
}

double TextFrameBox::resizedWidth(int side, const Origin& o, QPointF t, QSizeF canvas) {
    // The side sign makes an outward pull positive on either handle. From 0.25 on a canvas of 800,
    // pulling the right handle out by 40 gives 0.25 + 80 / 800 = 0.35.
    const QPointF l = local(t, o.rotationDegrees);
    // The centre stays, so the box grows on both sides by the pointer's move.
    return o.boxWidth + 2 * side * l.x() / (canvas.width() > 1 ? canvas.width() : 1);
}

double TextFrameBox::rotation(const Origin& o, QPointF pointer, bool snap) {
    const double a = std::atan2(pointer.y() - o.center.y(), pointer.x() - o.center.x());
    // Only the change of the pointer's angle counts, so the box does not jump when the knob is
    // caught off its centre. A box at 10 degrees whose pointer turns by 30 ends at 40.
    double angle = o.rotationDegrees + (a - o.pointerAngle) * 180 / M_PI;
    // Snapping rounds the final angle and not the change, so a box that began between steps also
    // lands on one.
    if (snap) angle = std::round(angle / kRotationStep) * kRotationStep;
    return angle;
}

// Positions are relative to the box's centre and before rotation; callers turn either the pointer
// or the painter to match.
QPointF TextFrameBox::handleCenter(const Handle& handle, QSizeF size) {
    const double w = size.width(), h = size.height();
    switch (handle.kind) {
        case Handle::Kind::corner: return {leading(handle.corner) ? -w / 2 : w / 2, top(handle.corner) ? -h / 2 : h / 2};
        case Handle::Kind::side: return {handle.side * w / 2, 0};
        case Handle::Kind::knob: return {0, -h / 2 - kStemLength};
    }
    return {};
}

std::optional<TextFrameBox::Handle> TextFrameBox::hitTest(QPointF point) const {
    const QRectF& f = settings_.frame;
    // The pointer is turned back around the centre, so the handles can be tested as if the box
    // stood upright.
    const QPointF p = CanvasRotation::unrotated(point, f.center(), settings_.rotationDegrees) - f.center();
    auto within = [&](const Handle& h, double diameter) {
        const QPointF c = handleCenter(h, f.size());
        return std::hypot(p.x() - c.x(), p.y() - c.y()) <= diameter / 2 + kHitGrowth;
    };
    // Topmost first: the knob, the side handles, the corners.
    if (Handle knob{Handle::Kind::knob}; within(knob, kKnobDiameter)) return knob;
    // The right handle is tested first and painted last, so where the two overlap in a narrow box
    // the one on top takes the press.
    for (int side : {1, -1})
        if (Handle h{Handle::Kind::side, Corner::topLeading, side}; within(h, kHandleDiameter)) return h;
    for (Corner c : kCorners)
        if (Handle h{Handle::Kind::corner, c}; within(h, kHandleDiameter)) return h;
    return std::nullopt;
}

bool TextFrameBox::press(QPointF point) {
    // The result tells the caller whether a handle took the press; without one, later moves are
    // ignored.
    pressed_ = hitTest(point);
    pressPoint_ = point;
    dragging_ = false;
    return pressed_.has_value();
}

void TextFrameBox::move(QPointF point, Qt::KeyboardModifiers modifiers) {
    if (!pressed_) return;
    const QPointF t = point - pressPoint_;
    if (!dragging_) {
        // Smaller movements leave the press a plain click. Once passed, the threshold is not asked
        // again, so the pointer can return to its start within the same drag.
        if (std::hypot(t.x(), t.y()) < kDragThreshold) return;
        dragging_ = true;
    }
    // Frozen for the whole drag, because the callbacks may lead to a new frame in settings_.
    // Measuring against that frame would apply the movement again with every event. The press
    // point is used so that the angle starts where the handle was caught.
    if (!origin_) origin_ = makeOrigin(settings_.frame, settings_.rotationDegrees, settings_.canvas, pressPoint_);
    switch (pressed_->kind) {
        case Handle::Kind::corner:
            if (auto f = scaleFactor(pressed_->corner, *origin_, t); f && settings_.onScale) settings_.onScale(*f);
            break;
        case Handle::Kind::side:
            if (settings_.onResizeWidth)
                settings_.onResizeWidth(resizedWidth(pressed_->side, *origin_, t, settings_.canvas));
            break;
        case Handle::Kind::knob:
            if (settings_.onRotate) settings_.onRotate(rotation(*origin_, point, modifiers.testFlag(Qt::ShiftModifier)));
            break;
    }
}

void TextFrameBox::release() {
    const bool wasDragging = dragging_;
    pressed_.reset();
    dragging_ = false;
    // A press that never became a drag changed nothing, so onEnd is not called for it.
    if (!wasDragging) return;
    // Cleared before the callback, so the next drag takes its origin from the frame as it is by
    // then.
    origin_.reset();
    if (settings_.onEnd) settings_.onEnd();
}

void TextFrameBox::paint(QPainter& p, const QColor& accent) const {
    const QRectF& f = settings_.frame;
    const double w = f.width(), h = f.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // With the painter moved to the centre and rotated, the offsets from handleCenter() can be
    // drawn as they are.
    p.translate(f.center());
    p.rotate(settings_.rotationDegrees);
    // Moved in by half a point so that the 1-point line stays inside the frame; the size is held
    // at zero for a frame narrower or lower than the line.
    const QRectF outline(-w / 2 + 0.5, -h / 2 + 0.5, std::max(w - 1, 0.0), std::max(h - 1, 0.0));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(accent, 1));
    p.drawRect(outline);
    p.fillRect(QRectF(-0.5, -h / 2 - kStemLength, 1, kStemLength), accent);
    // A handle's 1-point line lies inside its circle.
    auto dot = [&](QPointF c, double diameter, const QColor& fill, std::optional<QColor> line) {
        p.setBrush(fill);
        if (line) {
            p.setPen(QPen(*line, 1));
            const double r = diameter / 2 - 0.5;
            p.drawEllipse(c, r, r);
        } else {
            p.setPen(Qt::NoPen);
            p.drawEllipse(c, diameter / 2, diameter / 2);
        }
    };
    // Handles come after the outline and the stem, so they cover the ends of those lines.
    for (Corner c : kCorners) dot(handleCenter({Handle::Kind::corner, c}, f.size()), kHandleDiameter, accent, accent);
    for (int side : {-1, 1})
        dot(handleCenter({Handle::Kind::side, Corner::topLeading, side}, f.size()), kHandleDiameter, Qt::white, accent);
    dot(handleCenter({Handle::Kind::knob}, f.size()), kKnobDiameter, accent, std::nullopt);
    p.restore();
}

}  // namespace tavlen
