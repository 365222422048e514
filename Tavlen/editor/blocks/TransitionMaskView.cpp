/*
 * Shows a transition as a mask over its cut and lets the pointer select it, change its length or
 * remove it; also draws the outline of a transition being dropped. The mask takes its range,
 * geometry and selection from the project once, when constructed, and stays empty if the seam has
 * no range. A press records the edge and the point, moves become live edits of the outgoing clip's
 * transition length, and release either closes that edit or acts as a click. The length a drag
 * starts from is held in the host's block state, so ending and cancelling must both clear it.
 */
#include "Tavlen/editor/blocks/TransitionMaskView.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/TransitionEdits.h"
#include "model/project/Localized.h"
#include "model/rules/ResolvedTransitions.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <tuple>

namespace tavlen {

namespace {

namespace Rules = TransitionPreviewRules;

// The tooltip's "%.1f"; QString::number writes without the locale.
QString numberText(double seconds) { return QString::number(seconds, 'f', 1); }

}  // namespace

void paintTransitionSymbol(QPainter& p, const QRectF& box, const QColor& color) {
    // Two pictures side by side and the cut between them, 16 × 10 units.
    const double unit = std::min(box.width() / 16, box.height() / 10);
    // Centres the 16 × 10 drawing in the box. A 32 × 20 box gives a unit of 2 and is filled; a 32
    // × 10 box gives 1 and leaves 8 free on either side.
    const QPointF origin(box.center().x() - 8 * unit, box.center().y() - 5 * unit);
    auto at = [&](double x, double y, double w, double h) {
        return QRectF(origin.x() + x * unit, origin.y() + y * unit, w * unit, h * unit);
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(at(0.5, 2, 6, 6), unit, unit);
    p.drawRect(at(7.6, 0, 0.9, 10));
    p.setBrush(Qt::NoBrush);
    // The line follows the scale but never gets thinner than 1, so the outlined picture stays
    // visible in a small box.
    p.setPen(QPen(color, std::max(unit * 0.9, 1.0)));
    p.drawRoundedRect(at(10, 2.45, 5.5, 5.1), unit, unit);
    p.restore();
}

// MARK: - The mask

TransitionMaskView::TransitionMaskView(TimelineViewHost& host, int seamIndex, double rowTop, double rowHeight,
                                       double pps)
    : host_(host), seamIndex_(seamIndex), rowTop_(rowTop), rowHeight_(rowHeight), pps_(pps) {
    const VideoEditProject& project = host.project();
    const auto& main = project.state().mainClips;
    // Leaving here keeps both optionals empty, which makes shows() false. The sign is tested
    // before the cast, since a negative index would turn into a huge unsigned one.
    if (seamIndex < 0 || static_cast<std::size_t>(seamIndex) >= main.size()) return;
    outgoingID_ = main[static_cast<std::size_t>(seamIndex)].id;
    range_ = ResolvedTransitions::transitionRange(project.state(), seamIndex);
    if (range_) frame_ = Rules::maskFrame(*range_, pps, rowHeight);
    // A seam is selected by the id of the clip before it, not by its index.
    selected_ = project.selection().transitionSeamID == outgoingID_;
}

QRectF TransitionMaskView::body() const {
    // The frame's x is already on the content, while its y counts from the top of the row.
    return QRectF(frame_.x, rowTop_ + frame_.y, frame_.width, frame_.height);
}

QRectF TransitionMaskView::handleArea(bool trailing) const {
    const QRectF b = body();
    const double x = trailing ? b.right() - kHandleWidth : b.left();
    // Each area is 3 + 2 × 5 = 13 points wide and lies partly outside the mask. With the body from
    // 100 to 140, the leading area spans 95 to 108 and the trailing one 132 to 145.
    return QRectF(x, b.top(), kHandleWidth, b.height()).adjusted(-kHandleReach, -kHandleReach, kHandleReach, kHandleReach);
}

QRectF TransitionMaskView::frame() const {
    if (!shows()) return {};
    // Grown by the reach so that the item's frame covers the handle areas that contains() accepts
    // outside the body.
    return body().adjusted(-kHandleReach, -kHandleReach, kHandleReach, kHandleReach);
}

bool TransitionMaskView::contains(QPointF content) const {
    if (!shows()) return false;
    // Narrower than frame(): a point just above the middle of a wide mask is inside the frame, but
    // in neither the body nor a handle area.
    return body().contains(content) || handleArea(false).contains(content) || handleArea(true).contains(content);
}

TransitionMaskView::Edge TransitionMaskView::edgeAt(QPointF content) const {
    // The trailing handle wins where a narrow mask's two reaches meet past its middle.
    const bool leading = handleArea(false).contains(content);
    const bool trailing = handleArea(true).contains(content);
    // Each area reaches 8 points into the body, so both can hold the same point only when the body
    // is 16 points wide or less.
    if (leading && trailing) return content.x() >= body().center().x() ? Edge::trailing : Edge::leading;
    if (trailing) return Edge::trailing;
    if (leading) return Edge::leading;
    return Edge::none;
}

std::unique_ptr<TimelineItemLook> TransitionMaskView::itemLook() const {
    if (!shows()) return nullptr;
    // The tuple holds the members paint reads for its geometry and selection colour, and the
    // optionals are dereferenced only after shows() has proved them filled.
    return makeItemLook(*outgoingID_, std::tuple(*range_, frame_, selected_, rowTop_, rowHeight_, pps_));
}

void TransitionMaskView::paint(QPainter& p, const TimelinePaintContext& context) const {
    PerfCounters::countBody("TransitionMaskView");
    if (!shows()) return;
    const QRectF b = body();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(b, 4, 4);
    p.fillPath(shape, QColor(0, 0, 0, 89));
    // The border lies inside the edge.
    const double border = selected_ ? 2 : 1;
    const QColor ink = selected_ ? AppThemes::accentColor(context.theme) : QColor(255, 255, 255, 191);
    p.setPen(QPen(ink, border));
    p.setBrush(Qt::NoBrush);
    // Selected, the border is 2 wide, so the inset is 1 and the radius 3; otherwise they are 0.5
    // and 3.5.
    const double inset = border / 2;
    p.drawRoundedRect(b.adjusted(inset, inset, -inset, -inset), 4 - inset, 4 - inset);
    if (frame_.showsSymbol) paintTransitionSymbol(p, QRectF(b.center() - QPointF(8, 5), QSizeF(16, 10)), Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    // The edge bars stop 3 points short of the top and bottom; a body less than 6 points high
    // gives them no height instead of a negative one.
    const double barHeight = std::max(b.height() - 6, 0.0);
    p.drawRect(QRectF(b.left(), b.top() + 3, kHandleWidth, barHeight));
    p.drawRect(QRectF(b.right() - kHandleWidth, b.top() + 3, kHandleWidth, barHeight));
    p.restore();
}

Qt::CursorShape TransitionMaskView::cursor(const TimelinePointer& pointer) const {
    return edgeAt(pointer.content) == Edge::none ? Qt::ArrowCursor : Qt::SplitHCursor;
}

QString TransitionMaskView::toolTip(const TimelinePointer&) const {
    if (!shows()) return {};
    const VideoEditProject& project = host_.project();
    // The clip is looked up again by id, as it may have left the project since the mask was made.
    const EditClip* out = project.state().clip(*outgoingID_);
    if (!out) return {};
    QString text = QString::fromStdString(localized("%@ · %.1fs — drag either edge to change the length"));
    // The placeholders are found by plain text search, so a translation has to keep both exactly
    // as spelled.
    text.replace(QStringLiteral("%@"), QString::fromStdString(localized(displayName(out->transitionAfter))));
    text.replace(QStringLiteral("%.1f"), numberText(range_->duration));
    return text;
}

bool TransitionMaskView::press(const TimelinePointer& pointer) {
    if (!shows() || pointer.button != Qt::LeftButton) return false;
    // A press on the body leaves the edge at none: moves are then ignored and the release becomes
    // a click.
    pressedEdge_ = edgeAt(pointer.content);
    pressPoint_ = pointer.content;
    dragging_ = false;
    return true;
}

void TransitionMaskView::move(const TimelinePointer& pointer) {
    if (pressedEdge_ == Edge::none) return;
    const double translation = pointer.content.x() - pressPoint_.x();
    // The threshold holds only until the drag begins. After that, coming back to within 1 point of
    // the press still updates the length, so the user can return to where they started.
    if (!dragging_ && std::fabs(translation) < 1) return;
    dragging_ = true;
    dragEdge(pressedEdge_ == Edge::trailing, translation);
}

void TransitionMaskView::release(const TimelinePointer& pointer) {
    if (dragging_) endDrag();
    else tap(pointer.content.x());
    pressedEdge_ = Edge::none;
    dragging_ = false;
}

void TransitionMaskView::cancel() {
    if (dragging_) {
        // A start length left behind would be taken as the start of the next drag on this clip.
        if (outgoingID_) host_.blockState(*outgoingID_).dragStartDuration.reset();
        host_.project().cancelLiveEdit();
    }
    pressedEdge_ = Edge::none;
    dragging_ = false;
}

void TransitionMaskView::tap(double contentX) {
    if (!shows()) return;
    VideoEditProject& project = host_.project();
    project.selectTransitionSeam(*outgoingID_);
    const TimelineState& state = project.state();
    // The offset into the mask can be negative or exceed its width, because presses are accepted
    // in the handles' reach: with the mask at 100, a click at 96 passes -4.
    const double t = Rules::clickTime(frame_.x, frame_.width, contentX - frame_.x, pps_, state.frameRate.fps(),
                                      state.duration());
    host_.clock().seek(t, true);
    host_.update();
}

void TransitionMaskView::dragEdge(bool trailing, double translation) {
    if (!outgoingID_) return;
    VideoEditProject& project = host_.project();
    const TimelineState& current = project.state();
    const EditClip* out = current.clip(*outgoingID_);
    if (!out) return;
    TimelineBlockState& flags = host_.blockState(*outgoingID_);
    // Only the first step stores the length. Each step works from it with the whole translation
    // since the press, so steps don't add up and the already changed clip isn't used as the base.
    if (!flags.dragStartDuration) flags.dragStartDuration = out->transitionDuration;
    const double factor = Rules::maskDragFactor(current, seamIndex_);
    // Where no maximum is available, the limit passed on is 0.
    const double maximum = ResolvedTransitions::maximumTransitionDuration(current, seamIndex_).length().value_or(0);
    const double length = Rules::draggedLength(*flags.dragStartDuration, translation, pps_, factor, trailing, maximum);
    const platform::Uuid id = *outgoingID_;
    // The edit captures the id and length by value and finds the clip in the state it is given,
    // instead of using the pointer into the current state; if the clip isn't there, nothing
    // changes.
    project.liveEdit([id, length](TimelineState& s) {
        if (s.location(id)) EditTiming::updateClip(s, id, [length](EditClip& c) { c.transitionDuration = length; });
    });
    host_.update();
}

void TransitionMaskView::endDrag() {
    // Cleared so that the next drag starts from the length this one ended with.
    if (outgoingID_) host_.blockState(*outgoingID_).dragStartDuration.reset();
    host_.project().endLiveEdit(true);
    host_.update();
}

void TransitionMaskView::removeTransition() {
    if (!outgoingID_) return;
    const platform::Uuid id = *outgoingID_;
    host_.project().mutate([id](TimelineState& s) {
        TransitionEdits::setTransition(s, ClipTransition::none, 0, id, true);
    });
    host_.update();
}

bool TransitionMaskView::contextMenu(const TimelinePointer& pointer) {
    if (!shows()) return false;
    QMenu menu(host_.widget());
    QAction* remove = menu.addAction(QString::fromStdString(localized("Remove Transition")));
    // exec returns null when the menu is dismissed, which never equals the action, so nothing is
    // removed.
    if (menu.exec(pointer.global) == remove) removeTransition();
    return true;
}

// MARK: - The drop outline

TransitionDropIndicatorItem::TransitionDropIndicatorItem(const TransitionDropPreview& preview, double rowTop,
                                                         double rowHeight) {
    // Leaves 5 points above and below, but keeps at least 14 in height: a row of 60 gives 50, a
    // row of 20 gives 14 with 3 to spare on each side.
    const double height = std::max(rowHeight - 10, 14.0);
    rect_ = QRectF(preview.x, rowTop + (rowHeight - height) / 2, preview.width, height);
}

void TransitionDropIndicatorItem::paint(QPainter& p, const TimelinePaintContext& context) const {
    PerfCounters::countBody("TransitionDropIndicator");
    const QColor accent = AppThemes::accentColor(context.theme);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent;
    fill.setAlphaF(0.18);
    QPainterPath shape;
    shape.addRoundedRect(rect_, 4, 4);
    p.fillPath(shape, fill);
    p.setPen(QPen(accent, 2));
    p.setBrush(Qt::NoBrush);
    // The 2-point pen is moved in by 1, with the radius cut from 4 to 3, so the stroke stays
    // inside the filled shape.
    p.drawRoundedRect(rect_.adjusted(1, 1, -1, -1), 3, 3);
    p.restore();
}

}  // namespace tavlen
