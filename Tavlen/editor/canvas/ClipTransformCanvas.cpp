/*
 * Lets the user select, move and resize clips directly on the preview picture. Project and clock
 * signals ask for a repaint, and paint() then sets up the frame box from the selected clip at the
 * displayed time through syncBox(), except while the box tracks a drag. A press is offered to the
 * box first and otherwise remembered as a possible tap. The box answers through callbacks that
 * lead to handleTap(), commitFrame() and the end of the live edit. Pointer positions are first
 * made relative to the video rectangle, so the clip geometry works in canvas points, with `box` as
 * the picture's size.
 */
#include "Tavlen/editor/canvas/ClipTransformCanvas.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "platform/text/LinuxWords.h"
#include "Tavlen/editor/canvas/CanvasRotation.h"
#include "Tavlen/media/tooltips/InstantTooltipController.h"
#include "Tavlen/editor/canvas/CenterGuideLines.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavlen {

ClipTransformCanvas::ClipTransformCanvas(VideoEditProject& project, PlayerClock& clock, QObject* parent)
    : QObject(parent), project_(project), clock_(clock) {
    connect(&project_, &VideoEditProject::stateChanged, this, &ClipTransformCanvas::repaint);
    connect(&project_, &VideoEditProject::selectionChanged, this, &ClipTransformCanvas::repaint);
    // Clock ticks pass the playing flag to repaintForTime(); state, selection and peek changes ask
    // for a repaint directly.
    connect(&clock_, &PlayerClock::timeChanged, this, [this] { repaintForTime(clock_.isPlaying()); });
    connect(&clock_, &PlayerClock::peekTimeChanged, this, &ClipTransformCanvas::repaint);
}

void ClipTransformCanvas::repaint() {
    if (host_) host_->update();
}

// A peek time of 0 still counts as set, because the optional is tested and not its value.
double ClipTransformCanvas::displayTime() const { return clock_.peekTime().value_or(clock_.time()); }

bool ClipTransformCanvas::isVisible(const EditClip& c, double t) {
    if (c.isAudioOnly || c.needsStillConversion) return false;
    // A damaged speed counts as the slowest, as in every other time mapping.
    return c.timelineStart <= t + 0.001 && t < c.timelineStart + c.sourceDuration / c.effectiveSpeed() - 0.0005;
}

// The order decides which clip a click selects, since chosenClip() takes the first hit. The clips
// are copies, so the list doesn't depend on the state living on.
std::vector<EditClip> ClipTransformCanvas::visibleClips(const TimelineState& state, double t) {
    std::vector<EditClip> out;
    for (auto lane = state.overlayTracks.rbegin(); lane != state.overlayTracks.rend(); ++lane) {
        if (lane->isHidden) continue;
        for (const EditClip& c : lane->clips)
            if (isVisible(c, t)) out.push_back(c);
    }
    if (!state.mainHidden) {
        // At most one main clip is taken, so where the tolerances let two neighbours overlap for
        // half a millisecond the earlier one in the list wins.
        auto main = std::find_if(state.mainClips.begin(), state.mainClips.end(),
                                 [&](const EditClip& c) { return isVisible(c, t); });
        if (main != state.mainClips.end()) out.push_back(*main);
    }
    return out;
}

// Turns a placement given as fractions around a centre into a rectangle in points. In an 800 by
// 400 box, centre 0.5, 0.5 and size 0.5, 0.5 give x 200, y 100, width 400 and height 200. Rotation
// is not part of it.
QRectF ClipTransformCanvas::frame(const EditClip& clip, double t, QSizeF box) {
    const ClipPlacement p = clip.placementAt(t, box.width(), box.height());
    const double w = box.width(), h = box.height();
    return {w * (p.centerX - p.width / 2), h * (p.centerY - p.height / 2), w * p.width, h * p.height};
}

double ClipTransformCanvas::rotationDegrees(const EditClip& clip, double t) {
    // The animation is read in source time, hence the conversion from timeline time. A clip
    // without an animated rotation value falls back to its fixed angle.
    if (clip.animation)
        if (auto v = clip.animation->rotation.value(clip.sourceTime(t))) return *v;
    return clip.rotationDegrees;
}

std::vector<ClipTransformCanvas::ClipFrame> ClipTransformCanvas::clipFrames(const TimelineState& state, double t,
                                                                             QSizeF box) {
    std::vector<ClipFrame> out;
    for (const EditClip& c : visibleClips(state, t)) out.push_back({c.id, frame(c, t, box), rotationDegrees(c, t)});
    return out;
}

namespace {

// Core Graphics containment: the minimum edges belong to the rectangle, the maximum edges don't.
bool containsHalfOpen(const QRectF& r, QPointF p) {
    const QRectF n = r.normalized();
    // Two frames that touch share no point: x = 100 is outside a frame from 0 to 100 and inside
    // one from 100 to 200.
    return p.x() >= n.left() && p.x() < n.right() && p.y() >= n.top() && p.y() < n.bottom();
}

}  // namespace

bool ClipTransformCanvas::hits(const ClipFrame& clip, QPointF p) {
    // Below a hundredth of a degree either way the turn is ignored. Otherwise the point is turned
    // back about the frame's centre, so the test can use the upright rectangle.
    if (std::abs(clip.rotationDegrees) <= 0.01) return containsHalfOpen(clip.frame, p);
    return containsHalfOpen(clip.frame, CanvasRotation::unrotated(p, clip.frame.center(), clip.rotationDegrees));
}

std::optional<platform::Uuid> ClipTransformCanvas::chosenClip(const std::vector<ClipFrame>& visible, QPointF p,
                                                              const std::optional<platform::Uuid>& selected,
                                                              bool cycling) {
    // Keeps the order of `visible`, which must be the hit order of visibleClips().
    std::vector<platform::Uuid> hit;
    for (const ClipFrame& c : visible)
        if (hits(c, p)) hit.push_back(c.id);
    if (hit.empty()) return std::nullopt;
    if (cycling && selected) {
        auto at = std::find(hit.begin(), hit.end(), *selected);
        // With three hits and the second selected, (1 + 1) % 3 picks the third; from the third, (2
        // + 1) % 3 returns to the first. A single hit gives itself again. A selected clip that
        // isn't under the point falls through to the first hit.
        if (at != hit.end()) return hit[(static_cast<std::size_t>(at - hit.begin()) + 1) % hit.size()];
    }
    return hit.front();
}

bool ClipTransformCanvas::isCyclingModifier(Qt::KeyboardModifiers m) {
    return m.testFlag(Qt::AltModifier) || m.testFlag(Qt::ControlModifier);
}

void ClipTransformCanvas::handleTap(QPointF p, Qt::KeyboardModifiers modifiers, QSizeF box) {
    const std::optional<EditClip> selected = project_.selectedClip();
    // Hit-tests at the displayed time, so during a peek the click goes to the clips at the peeked
    // time.
    const auto chosen = chosenClip(clipFrames(project_.state(), displayTime(), box), p,
                                   selected ? std::optional(selected->id) : std::nullopt,
                                   isCyclingModifier(modifiers));
    if (!chosen) {
        project_.clearSelection();
        return;
    }
    project_.selectClips({*chosen});
}

void ClipTransformCanvas::commitFrame(const QRectF& r, const platform::Uuid& clipID, QSizeF box) {
    // The reverse of frame(): the rectangle 200, 100, 400, 200 in an 800 by 400 box gives 0.5 for
    // all four values. An empty box skips the divisions and keeps these starting values, a centred
    // placement of full size.
    double cx = 0.5, cy = 0.5, w = 1, h = 1;
    if (box.width() > 0 && box.height() > 0) {
        cx = r.center().x() / box.width();
        cy = r.center().y() / box.height();
        w = r.width() / box.width();
        h = r.height() / box.height();
    }
    // Keys go to the playhead, never to a peeked time.
    project_.livePlacement(clipID, cx, cy, w, h, clock_.time());
}

std::optional<ClipTransformCanvas::ClipFrame> ClipTransformCanvas::syncBox(QSizeF box) {
    std::optional<ClipFrame> shown;
    const std::optional<EditClip> selected = project_.selectedClip();
    const double t = displayTime();
    if (selected)
        for (const ClipFrame& c : clipFrames(project_.state(), t, box))
            if (c.id == selected->id) shown = c;
    // When the selected clip isn't visible the box keeps its old settings, so other methods must
    // check boxShown_ before they draw or hit-test box_.
    boxShown_ = shown.has_value();
    if (!shown) return shown;
    ResizableFrameBox::Settings s;
    s.rect = shown->frame;
    s.bounds = box;
    s.handles = FrameHandles::allHandles();
    s.keepAspectOnCorners = true;
    s.movable = true;
    s.rotationDegrees = shown->rotationDegrees;
    // The box reports only the point, so the modifiers come from releaseModifiers_, which
    // mouseRelease() stores first. The size is captured by value and stays the one this sync was
    // made for.
    s.onTap = [this, box](QPointF p) { handleTap(p, releaseModifiers_, box); };
    s.onCenterGuides = [this](bool v, bool h) {
        // Unchanged guides return early, so a drag doesn't ask for a repaint here each time the
        // box reports them.
        if (centerGuides_ == CenterGuides{v, h}) return;
        centerGuides_ = {v, h};
        repaint();
    };
    // Captures the clip's id, so a change goes to the clip the box was set up for and not to
    // whatever is selected by then.
    s.onChange = [this, id = shown->id, box](QRectF r) { commitFrame(r, id, box); };
    s.onEnd = [this] { project_.endLiveEdit(true); };
    s.handleSize = 9;
    s.minSide = 14;
    box_.setSettings(std::move(s));
    return shown;
}

QRectF ClipTransformCanvas::frameBoxBounds() const {
    const ResizableFrameBox::Settings& s = box_.settings();
    const QRectF& r = s.rect;
    const QPointF c = r.center();
    // The frame turned with the box, as it is drawn.
    QPolygonF turned;
    // Turns each corner about the centre and takes the upright bounds: a 100 by 40 frame at 90
    // degrees gives 40 by 100 around the same centre.
    for (QPointF corner : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()})
        turned << c + CanvasRotation::rotated(corner - c, s.rotationDegrees);
    return turned.boundingRect();
}

void ClipTransformCanvas::paint(QPainter& painter, const PreviewCanvasGeometry& g) {
    PerfCounters::countBody("ClipTransformCanvas");
    // During a drag mouseMove() refreshes the box itself, after each step.
    if (!box_.isTracking()) syncBox(g.videoRect.size());
    painter.save();
    painter.translate(g.videoRect.topLeft());
    if (boxShown_) box_.paint(painter, AppThemeStore::shared().theme());
    CenterGuideLines::paint(painter, QRectF(QPointF(0, 0), g.videoRect.size()), centerGuides_.vertical,
                            centerGuides_.horizontal);
    painter.restore();
}

bool ClipTransformCanvas::hitTest(QPointF point, const PreviewCanvasGeometry& g) const {
    return !project_.state().isEmpty() && g.videoRect.contains(point);
}

bool ClipTransformCanvas::isBackdropAt(QPointF point, const PreviewCanvasGeometry& g) const {
    // boxShown_ comes first because a hidden box still holds the rectangle of its last sync and
    // could report a hit.
    return !(boxShown_ && box_.hitTest(point - g.videoRect.topLeft()));
}

void ClipTransformCanvas::mousePress(QMouseEvent* e, const PreviewCanvasGeometry& g) {
    if (e->button() != Qt::LeftButton) return;
    const QPointF p = e->position() - g.videoRect.topLeft();
    // Refreshes the box before the press is tested, so it is hit where the clip lies now, even
    // without a paint since the last change.
    syncBox(g.videoRect.size());
    boxPress_ = boxShown_ && box_.press(p);
    // A press belongs either to the box or to a tap, never to both; mouseRelease() relies on that.
    tapPress_ = boxPress_ ? std::nullopt : std::optional(p);
}

void ClipTransformCanvas::mouseMove(QMouseEvent* e, const PreviewCanvasGeometry& g) {
    if (boxPress_) {
        // The size is read before move(), whose callbacks can change the project; the sync has to
        // follow, so that it picks up the placement just written.
        const QSizeF box = g.videoRect.size();
        // The frame follows the model; the drag's start frame stays in the box.
        box_.move(e->position() - g.videoRect.topLeft());
        syncBox(box);
    }
}

void ClipTransformCanvas::mouseRelease(QMouseEvent* e, const PreviewCanvasGeometry& g) {
    if (e->button() != Qt::LeftButton) return;
    const QPointF p = e->position() - g.videoRect.topLeft();
    if (boxPress_) {
        boxPress_ = false;
        // Must be set before release(), since the onTap callback reads it.
        releaseModifiers_ = e->modifiers();
        box_.release(p);
    } else if (tapPress_) {
        // A click on the empty picture; a drag across it selects nothing.
        const QPointF d = p - *tapPress_;
        tapPress_.reset();
        // The distance between press and release decides: an offset of 2, 3 is about 3.6 points
        // and still a click, 3, 3 is about 4.2 and does nothing.
        if (std::hypot(d.x(), d.y()) < 4) handleTap(p, e->modifiers(), g.videoRect.size());
    }
    repaint();
}

void ClipTransformCanvas::hover(QPointF point, const PreviewCanvasGeometry& g) {
    if (!host_) return;
    const QSizeF box = g.videoRect.size();
    syncBox(box);
    const auto hit = boxShown_ ? box_.hitTest(point - g.videoRect.topLeft()) : std::nullopt;
    const bool overHandle = hit && hit->part == ResizableFrameBox::Hit::Part::handle;
    // Only the handles ask for a cursor of their own; elsewhere an empty value is passed.
    FrameHandles::showHoverCursor(host_, overHandle ? std::optional(FrameHandles::cursor(hit->handle)) : std::nullopt,
                                  cursorSet_);
    // Over the frame of one of several stacked clips, say how to reach the ones beneath.
    if (hit && hit->part == ResizableFrameBox::Hit::Part::frame &&
        clipFrames(project_.state(), displayTime(), box).size() >= 2)
    {
        // Made on first need and then kept, because comparing the tooltip's owner with this
        // pointer is how the canvas knows its own help is showing.
        if (!helpAnchor_) helpAnchor_ = std::make_shared<TooltipAnchorBox>();
        // Entering the frame shows the help under the frame; moving over it leaves it be.
        if (InstantTooltipController::shared().owner() != helpAnchor_) {
            helpAnchor_->view = host_;
            // The bounds are in canvas points and are shifted by the video rectangle's corner,
            // undoing the shift made for pointer positions. toAlignedRect() rounds outwards, so
            // the anchor covers the whole frame.
            helpAnchor_->rect = frameBoxBounds().translated(g.videoRect.topLeft()).toAlignedRect();
            // Ctrl+Click selects underneath too: window managers take Alt+Click for moving the window.
            const std::string help =
                localized(platform::text::keyGlyphs("Click again with Option held to select the clip underneath"));
            InstantTooltipController::shared().show(QString::fromStdString(help),
                                                    QString::fromStdString(platform::text::keyGlyphs("\u2325Click / \u2303Click")),
                                                    helpAnchor_);
        }
    } else if (helpAnchor_ && InstantTooltipController::shared().owner() == helpAnchor_) {
        // Reached only while the tooltip belongs to this canvas, so help shown by another owner
        // stays up.
        InstantTooltipController::shared().hide();
    }
}

}  // namespace tavlen
