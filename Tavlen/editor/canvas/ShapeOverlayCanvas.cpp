/*
 * Paints the shapes at the displayed time and turns mouse events into live edits of the project. A
 * press goes first to the handles of the selected shape's frame box, whose rectangles reach
 * commitFrame, and otherwise to the topmost shape under the pointer, which dragChanged moves. The
 * box is only a view of the selected shape: syncBox rebuilds its settings from the project before
 * a press, after each box move, on hover and on painting. Mouse points are first made relative to
 * the picture's top-left corner, and shapes store their centres and sizes as fractions of the
 * picture.
 */
#include "Tavlen/editor/canvas/ShapeOverlayCanvas.h"

#include "Tavlen/editor/canvas/CenterGuideLines.h"
#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/overlays/OverlayPictureWriters.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavlen {

// The project and the clock are held by reference and must outlive the canvas. The canvas is the
// receiver of each connection, so Qt drops them when it is destroyed.
ShapeOverlayCanvas::ShapeOverlayCanvas(VideoEditProject& project, PlayerClock& clock, QObject* parent)
    : QObject(parent), project_(project), clock_(clock) {
    connect(&project_, &VideoEditProject::stateChanged, this, &ShapeOverlayCanvas::repaint);
    connect(&project_, &VideoEditProject::selectionChanged, this, &ShapeOverlayCanvas::repaint);
    connect(&clock_, &PlayerClock::timeChanged, this, [this] { repaintForTime(clock_.isPlaying()); });
    connect(&clock_, &PlayerClock::peekTimeChanged, this, &ShapeOverlayCanvas::repaint);
}

// Only asks for a paint, so several changes in a row can share one. Without a host there is
// nothing to update.
void ShapeOverlayCanvas::repaint() {
    if (host_) host_->update();
}

// A peek time, while there is one, takes the place of the clock's time for drawing and for hit
// tests alike.
double ShapeOverlayCanvas::displayTime() const { return clock_.peekTime().value_or(clock_.time()); }

namespace {

// The end is exclusive: a shape that starts at 2 and lasts 3 shows at 2 but no longer at 5, so one
// that starts at 5 does not overlap it.
bool spans(const ShapeAnnotation& s, double t) { return s.timelineStart <= t && t < s.timelineStart + s.duration; }

}  // namespace

// Holds one shape at most. The hidden flag counts here, so a hidden cover has no placeholder,
// although syncBox can still show its frame.
std::vector<ShapeAnnotation> ShapeOverlayCanvas::selectedCoverShapes(double t) const {
    const auto selected = ProjectItemCommands::selectedShape(project_);
    if (!selected || !isObscuring(selected->kind) || selected->isHidden || !spans(*selected, t)) return {};
    return {*selected};
}

// The cover comes last, which puts it on top in paint and makes it the first one shapeAt tries.
std::vector<ShapeAnnotation> ShapeOverlayCanvas::shownShapes(double t) const {
    std::vector<ShapeAnnotation> out = project_.visibleDrawnShapes(t);
    for (ShapeAnnotation& s : selectedCoverShapes(t)) out.push_back(std::move(s));
    return out;
}

QRectF ShapeOverlayCanvas::shapeFrame(const ShapeAnnotation& shape, QSizeF box) {
    const ShapeRect r = shape.frame(box.width(), box.height());
    return {r.x, r.y, r.width, r.height};
}

// A line width of 12 on a picture 540 points high gives 6 points. The floor of 0.5 keeps thin
// strokes visible on a small preview.
double ShapeOverlayCanvas::strokeWidth(const ShapeAnnotation& shape, QSizeF box) {
    return std::max(box.height() * shape.lineWidth / 1080, 0.5);
}

// The size comes from the overlay writer and can differ from the shape's frame, so the rectangle
// is laid around the shape's centre instead of its corner.
QRectF ShapeOverlayCanvas::drawingFrame(const ShapeAnnotation& shape, QSizeF box) {
    const QSizeF size = OverlayPictureWriters::previewSize(shape, shapeFrame(shape, box), strokeWidth(shape, box));
    const QPointF c(box.width() * shape.centerX, box.height() * shape.centerY);
    return {c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()};
}

QRectF ShapeOverlayCanvas::hitArea(const ShapeAnnotation& shape, QSizeF box) {
    return drawingFrame(shape, box).adjusted(-kHitMargin, -kHitMargin, kHitMargin, kHitMargin);
}

std::set<FrameHandle> ShapeOverlayCanvas::handles(const ShapeAnnotation& shape) {
    switch (shape.kind) {
        case ShapeKind::square:
        case ShapeKind::circle:
        case ShapeKind::arc: return FrameHandles::cornerHandles();
        case ShapeKind::line:
            // End handles only on a level line; a slanted one is only moved.
            return std::abs(std::fmod(shape.rotationDegrees, 360.0)) <= 0.5 ? FrameHandles::endHandles()
                                                                          : std::set<FrameHandle>{};
        default: return FrameHandles::allHandles();
    }
}

// Grows the shape's frame by kFrameGrowth on each side; commitFrame takes the same amount off
// again, so the two must change together.
QRectF ShapeOverlayCanvas::frameBoxRect(const ShapeAnnotation& shape, QSizeF box) {
    const QRectF f = shapeFrame(shape, box);
    if (shape.kind != ShapeKind::line) return f.adjusted(-kFrameGrowth, -kFrameGrowth, kFrameGrowth, kFrameGrowth);
    const double a = shape.rotationDegrees * 0.017453292519943295;
    // A line gets the upright rectangle around its slanted course. With a length of 100 at 30
    // degrees that is about 86.6 x 50, or 94.6 x 58 with the growth.
    const double w = std::abs(f.width() * std::cos(a)), h = std::abs(f.width() * std::sin(a));
    const QPointF c = f.center();
    QRectF r(c.x() - w / 2 - kFrameGrowth, c.y() - h / 2 - kFrameGrowth, w + 2 * kFrameGrowth, h + 2 * kFrameGrowth);
    // A level line would be only 8 points high with the growth, so 3 points are added above and
    // below to reach 14. The centre stays where it is.
    if (r.height() < 14) r.adjust(0, -(14 - r.height()) / 2, 0, (14 - r.height()) / 2);
    if (r.width() < 14) r.adjust(-(14 - r.width()) / 2, 0, (14 - r.width()) / 2, 0);
    return r;
}

// Drag steps come with each mouse move, so unchanged guides return early and cause no repaint.
void ShapeOverlayCanvas::setGuides(CenterGuides guides) {
    if (guides == centerGuides_) return;
    centerGuides_ = guides;
    repaint();
}

// The first step stores the shape's centre and selects the shape; later steps add the whole
// translation to that stored centre, not to the one already moved. If the shape no longer exists
// at the first step, nothing happens.
void ShapeOverlayCanvas::dragChanged(QPointF t, const platform::Uuid& id, QSizeF box) {
    if (!dragOrigin_) {
        const TimelineState& st = project_.state();
        auto it = std::find_if(st.shapes.begin(), st.shapes.end(), [&](const ShapeAnnotation& x) { return x.id == id; });
        if (it == st.shapes.end()) return;
        dragOrigin_ = QPointF(it->centerX, it->centerY);
        project_.selectShapes({id});
    }
    const double W = box.width(), H = box.height();
    QPointF c(W * dragOrigin_->x() + t.x(), H * dragOrigin_->y() + t.y());
    // On a box 400 wide, a centre that started at 0.4 and moved by 36 lies at 196. That is within
    // 6 points of 200, so it is set to 200 and stored as 0.5.
    const CenterGuides guides{std::abs(W / 2 - c.x()) <= ResizableFrameBox::kSnapDistance,
                              std::abs(H / 2 - c.y()) <= ResizableFrameBox::kSnapDistance};
    setGuides(guides);
    if (guides.vertical) c.setX(W / 2);
    if (guides.horizontal) c.setY(H / 2);
    project_.beginLiveEdit();
    // The edit goes ahead only if the project really has a live edit open.
    if (!project_.isInLiveEdit()) return;
    // The centre is kept within the picture, though the shape's edges may stick out. A box without
    // a size falls back to the middle, which avoids dividing by zero.
    const double cx = W > 0 ? std::clamp(c.x() / W, 0.0, 1.0) : 0.5;
    const double cy = H > 0 ? std::clamp(c.y() / H, 0.0, 1.0) : 0.5;
    project_.liveEdit([&](TimelineState& s) {
        s.modifyShape(id, [&](ShapeAnnotation& shape) {
            shape.centerX = cx;
            shape.centerY = cy;
            if (keepsSquareAspect(shape.kind)) shape.height = shape.width;
        });
    });
}

// Clearing the origin matters: dragChanged takes a stored origin as a running drag and would move
// the next shape from the old centre.
void ShapeOverlayCanvas::dragEnded() {
    dragOrigin_.reset();
    setGuides({});
    project_.endLiveEdit(false);
}

// Converts a frame box rectangle into fractions of the picture. On a box 400 wide, a rectangle 108
// wide loses 8 points of growth and is stored as 100 / 400 = 0.25. An empty box is refused before
// any division.
void ShapeOverlayCanvas::commitFrame(const QRectF& r, const platform::Uuid& id, QSizeF box) {
    const double W = box.width(), H = box.height();
    if (!(W > 0) || !(H > 0)) return;
    const QRectF inner = r.adjusted(kFrameGrowth, kFrameGrowth, -kFrameGrowth, -kFrameGrowth);
    project_.beginLiveEdit();
    if (!project_.isInLiveEdit()) return;
    project_.liveEdit([&](TimelineState& s) {
        s.modifyShape(id, [&](ShapeAnnotation& shape) {
            shape.centerX = std::clamp(r.center().x() / W, 0.0, 1.0);
            shape.centerY = std::clamp(r.center().y() / H, 0.0, 1.0);
            // Sizes stay between 0.02 and 1. The smallest frame box, 14 points wide, leaves 6
            // points inside, which on a 400-wide picture would be 0.015 and is raised to 0.02.
            shape.width = std::clamp(inner.width() / W, 0.02, 1.0);
            // Kinds with a square aspect take their height from the width, and a line keeps its
            // stored height, since its box is higher than the line itself.
            if (keepsSquareAspect(shape.kind))
                shape.height = shape.width;
            else if (shape.kind != ShapeKind::line)
                shape.height = std::clamp(inner.height() / H, 0.02, 1.0);
        });
    });
}

// When it returns false the box still holds its former settings, so callers must ask boxShown_ or
// the result before using box_.
bool ShapeOverlayCanvas::syncBox(QSizeF box) {
    const auto selected = ProjectItemCommands::selectedShape(project_);
    // The shape's own hidden flag is not asked: a selected hidden shape keeps its frame.
    boxShown_ = selected && spans(*selected, displayTime());
    if (!boxShown_) return false;
    ResizableFrameBox::Settings s;
    s.rect = frameBoxRect(*selected, box);
    s.bounds = box;
    s.handles = handles(*selected);
    s.keepAspectOnCorners = true;
    // With movable off the box takes presses on its handles only; a press inside the frame falls
    // through to shapeAt and moves the shape through dragChanged.
    s.movable = false;
    s.rotationDegrees = 0;
    s.onCenterGuides = [this](bool v, bool h) { setGuides({v, h}); };
    // The id and the box size are captured by value, so the callback stays tied to the shape and
    // size that the settings were built from.
    s.onChange = [this, id = selected->id, box](QRectF r) { commitFrame(r, id, box); };
    s.onEnd = [this] { project_.endLiveEdit(false); };
    s.handleSize = 9;
    s.minSide = 14;
    box_.setSettings(std::move(s));
    return true;
}

// Goes by rectangles, so the empty corner beside a circle also counts as the circle.
std::optional<platform::Uuid> ShapeOverlayCanvas::shapeAt(QPointF p, QSizeF box) const {
    const std::vector<ShapeAnnotation> shown = shownShapes(displayTime());
    // Later shapes lie above earlier ones.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (hitArea(*it, box).contains(p)) return it->id;
    return std::nullopt;
}

void ShapeOverlayCanvas::paint(QPainter& painter, const PreviewCanvasGeometry& g) {
    PerfCounters::countBody("ShapeOverlayCanvas");
    const QSizeF box = g.videoRect.size();
    const double t = displayTime();
    // Drawings change at most once per frame of the project's rate.
    const double fps = project_.state().frameRate.fps();
    // At 25 frames per second a time of 1.23 becomes 30 / 25 = 1.2. Only the appearance uses this
    // stepped time; which shapes are shown goes by the exact one.
    const double tq = std::floor(t * fps) / fps;
    painter.save();
    painter.translate(g.videoRect.topLeft());
    painter.setClipRect(QRectF(QPointF(0, 0), box));
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ShapeAnnotation& shape : shownShapes(t)) {
        if (isObscuring(shape.kind)) {
            const QRectF r = shapeFrame(shape, box);
            const QRectF drawn(r.topLeft(), QSizeF(std::max(r.width(), 2.0), std::max(r.height(), 2.0)));
            painter.fillRect(drawn, QColor(255, 255, 255, 15));
            QPen pen(QColor(255, 255, 255, 230), 1.5);
            // Qt measures dashes in pen widths, so dividing by 1.5 gives dashes of 6 points and
            // gaps of 4.
            pen.setDashPattern({6 / 1.5, 4 / 1.5});
            pen.setMiterLimit(10);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(drawn.adjusted(0.75, 0.75, -0.75, -0.75));
            continue;
        }
        OverlayPictureWriters::paintShape(painter, shape, shape.appearance(tq), box.width(), box.height());
    }
    // While a press is held the box is painted with the settings it has, as mouseMove refreshes
    // them after each step; otherwise they are rebuilt here first.
    if (box_.isTracking() || syncBox(box)) box_.paint(painter, AppThemeStore::shared().theme());
    CenterGuideLines::paint(painter, QRectF(QPointF(0, 0), box), centerGuides_.vertical, centerGuides_.horizontal);
    painter.restore();
}

// Decides whether the canvas takes a click at this point. A running box press claims all points,
// so the pointer may leave the handle during a resize.
bool ShapeOverlayCanvas::hitTest(QPointF point, const PreviewCanvasGeometry& g) const {
    const QSizeF box = g.videoRect.size();
    const QPointF p = point - g.videoRect.topLeft();
    if (box_.isTracking()) return true;
    // The selected shape's handles, as the frame box will lie when it is next drawn.
    if (const auto selected = ProjectItemCommands::selectedShape(project_); selected && spans(*selected, displayTime())) {
        // This method is const and cannot call syncBox, so a temporary box does the test. Its
        // rectangle, handles and movable flag must match those in syncBox, or presses and this
        // answer would disagree.
        ResizableFrameBox probe;
        ResizableFrameBox::Settings s;
        s.rect = frameBoxRect(*selected, box);
        s.bounds = box;
        s.handles = handles(*selected);
        s.movable = false;
        probe.setSettings(std::move(s));
        if (probe.hitTest(p)) return true;
    }
    return shapeAt(p, box).has_value();
}

void ShapeOverlayCanvas::mousePress(QMouseEvent* e, const PreviewCanvasGeometry& g) {
    if (e->button() != Qt::LeftButton) return;
    const QSizeF box = g.videoRect.size();
    const QPointF p = e->position() - g.videoRect.topLeft();
    // The selection or the time may have changed since the last paint, so the box is brought up to
    // date before it is asked.
    syncBox(box);
    boxPress_ = boxShown_ && box_.press(p);
    pressedShape_ = boxPress_ ? std::nullopt : shapeAt(p, box);
    pressPoint_ = p;
    dragging_ = false;
}

void ShapeOverlayCanvas::mouseMove(QMouseEvent* e, const PreviewCanvasGeometry& g) {
    const QSizeF box = g.videoRect.size();
    const QPointF p = e->position() - g.videoRect.topLeft();
    if (boxPress_) {
        box_.move(p);
        // box_.move has just changed the shape through commitFrame; this brings the box to the new
        // frame, while its own start frame stays as it was.
        syncBox(box);
        return;
    }
    if (!pressedShape_) return;
    const QPointF t = p - pressPoint_;
    // Movement under 1 point still counts as a click, which mouseRelease turns into a selection.
    if (!dragging_ && std::hypot(t.x(), t.y()) < 1) return;
    dragging_ = true;
    dragChanged(t, *pressedShape_, box);
}

void ShapeOverlayCanvas::mouseRelease(QMouseEvent* e, const PreviewCanvasGeometry& g) {
    if (e->button() != Qt::LeftButton) return;
    const QPointF p = e->position() - g.videoRect.topLeft();
    if (boxPress_) {
        boxPress_ = false;
        box_.release(p);
    } else if (pressedShape_) {
        // A drag has already selected its shape at the first step, so only a plain click selects
        // here.
        if (dragging_)
            dragEnded();
        else
            project_.selectShapes({*pressedShape_});
    }
    pressedShape_.reset();
    dragging_ = false;
    repaint();
}

void ShapeOverlayCanvas::hover(QPointF point, const PreviewCanvasGeometry& g) {
    if (!host_) return;
    syncBox(g.videoRect.size());
    // The handle can be used without asking for the part, because a box that is not movable
    // reports handle hits only.
    const auto hit = boxShown_ ? box_.hitTest(point - g.videoRect.topLeft()) : std::nullopt;
    FrameHandles::showHoverCursor(host_, hit ? std::optional(FrameHandles::cursor(hit->handle)) : std::nullopt, cursorSet_);
}

}  // namespace tavlen
