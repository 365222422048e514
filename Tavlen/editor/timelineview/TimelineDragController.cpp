/*
 * Runs a block drag on the timeline from its start to the drop, with the running state kept in the
 * shared TimelineInteraction. A begin call settles the selection and takes a plan from the
 * project; pointer moves and autoscroll steps then resolve that plan again, publish it through the
 * drag box, aim at a row and grow the content's tail. The project's items stay where they are
 * until itemDragEnded applies the last resolution. Drops and resets both finish in resetDragState,
 * so the next drag starts without a target, tail or open seam.
 */
#include "Tavlen/editor/timelineview/TimelineDragController.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/rules/ClipDragApply.h"
#include "model/rules/TimelineDragAim.h"
#include "Tavlen/editor/timelineview/TimelineDragDrops.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

// Named apart: the files of this folder share unity batches.
namespace block_drags {
namespace {

std::optional<DragRowTarget> asTarget(const std::optional<TimelineDragAim::RowAim>& aim) {
    if (!aim) return std::nullopt;
    return DragRowTarget{aim->id, aim->target};
}

}  // namespace
}  // namespace block_drags

TimelineDragController::TimelineDragController(TimelineViewHost& host, TimelineInteraction& state)
    : host_(host), state_(state), drops_(std::make_unique<Drops>(host, state)) {}

TimelineDragController::~TimelineDragController() {
    *drops_->alive = nullptr;
    // Both can hold callbacks that capture this controller, and they live in `state_`, which is
    // only referenced here and may outlast it.
    state_.autoScroller.stop();
    state_.seamDwell.cancel();
}

// MARK: - Geometry

std::vector<TimelineRowSpec> TimelineDragController::rows() const {
    const VideoEditProject& project = host_.project();
    return project.timelineRows();
}

// Lays the rows out by the open seam itself, while drawnRowLayouts takes seam and gap from
// gapReveal; the two can differ while a gap is opening or closing.
std::vector<TimelineRowLayout> TimelineDragController::rowLayouts() const {
    return TimelineRowLayout::resolve(rows(), state_.openSeam);
}

std::vector<TimelineRowLayout> TimelineDragController::drawnRowLayouts() const {
    return TimelineRowLayout::resolve(rows(), state_.gapReveal.seam(state_.openSeam),
                                      state_.gapReveal.gap(state_.openSeam));
}

// Ten seconds at 100 pixels per second give 1000 + 320 = 1320; an empty project's 320 is raised to
// 600. The tail grown during a drag is not part of it.
double TimelineDragController::baseContentWidth() const {
    const VideoEditProject& project = host_.project();
    return std::max(project.state().duration() * project.pixelsPerSecond() + 320, 600.0);
}

double TimelineDragController::scrollX() const {
    return state_.scrollGeometry.scrollArea() ? state_.scrollGeometry.offset().x() : 0;
}

double TimelineDragController::scrollY() const {
    return state_.scrollGeometry.scrollArea() ? state_.scrollGeometry.offset().y() : 0;
}

TimelineGapPlacement TimelineDragController::gapPlacement(const std::vector<TimelineRowSpec>& rows) const {
    const TimelineDragAim::GapPlacement p = TimelineDragAim::gapPlacement(rows, state_.openSeam);
    return {p.rowID, p.top, p.atEnd};
}

void TimelineDragController::setOpenSeam(std::optional<TimelineSeam> seam) {
    if (state_.openSeam == seam) return;
    // The drag opens and closes the gap with its ease-out.
    state_.openSeam = seam;
    state_.gapReveal.follow(seam, true);
    state_.notify();
}

// MARK: - Beginning

void TimelineDragController::beginClipDrag(const platform::Uuid& clipID, TrackSlot slot) {
    beginDrag({ClipDragSession::Subject::Kind::clip, slot}, clipID);
}
void TimelineDragController::beginShapeDrag(const platform::Uuid& id) {
    beginDrag({ClipDragSession::Subject::Kind::shape, {}}, id);
}
void TimelineDragController::beginTextDrag(const platform::Uuid& id) {
    beginDrag({ClipDragSession::Subject::Kind::text, {}}, id);
}
void TimelineDragController::beginFilterDrag(const platform::Uuid& id) {
    beginDrag({ClipDragSession::Subject::Kind::filter, {}}, id);
}
void TimelineDragController::beginCueDrag(const platform::Uuid& id) {
    beginDrag({ClipDragSession::Subject::Kind::subtitleCue, {}}, id);
}

// The selection is settled before the plan is asked for, so the plan is made with the dragged item
// already selected.
void TimelineDragController::beginDrag(ClipDragSession::Subject subject, const platform::Uuid& id) {
    VideoEditProject& project = host_.project();
    host_.clock().endPeek();
    const EditSelection& selection = project.selection();
    std::optional<ClipDragPlan> plan;
    // Dragging an unselected item drags it alone; a selected one brings the selection.
    switch (subject.kind) {
    case ClipDragSession::Subject::Kind::clip:
        if (!selection.clipIDs.contains(id)) project.selectClips({id});
        plan = project.clipDragPlan(id, subject.slot);
        break;
    case ClipDragSession::Subject::Kind::shape:
        if (!selection.shapeIDs.contains(id)) project.selectShapes({id});
        plan = project.shapeDragPlan(id);
        break;
    case ClipDragSession::Subject::Kind::text:
        if (!selection.textIDs.contains(id)) project.selectTextOverlays({id});
        plan = project.textDragPlan(id);
        break;
    case ClipDragSession::Subject::Kind::filter:
        if (!selection.filterIDs.contains(id)) project.selectFilter(id, false);
        plan = project.filterDragPlan(id);
        break;
    case ClipDragSession::Subject::Kind::subtitleCue:
        if (!selection.subtitleCueIDs.contains(id)) project.selectSubtitleCues({id});
        plan = project.cueDragPlan(id);
        break;
    }
    // The selection may have changed by now, but no session has been stored, so this attempt
    // leaves nothing for later moves to act on.
    if (!plan) return;  // the item is gone
    ClipDragSession session;
    session.subject = subject;
    session.plan = std::move(*plan);
    session.originScrollOffset = scrollX();
    // The ids are collected while the session still has its plan; both the session and these
    // offsets are moved into the box below.
    DragOffsets offsets{session.movingIDs(), 0, true};
    state_.dragMembers = offsets.movingIDs;
    state_.dragBox.beginClipDrag(std::move(session), std::move(offsets));
    state_.notify();
}

// MARK: - Moving

void TimelineDragController::resolve(ClipDragSession& session) const {
    // Zoom turns pixels into seconds: a pointer 150 px to the right, with the view scrolled from
    // 200 to 250 since the start, at 100 pixels per second, gives (150 + 50) / 100 = 2 s. The
    // floor of 1 keeps the division away from zero.
    const double pps = host_.project().pixelsPerSecond();
    // The scrolled distance counts as movement, so an autoscroll keeps the items going.
    const double raw = (session.translation.width() + (scrollX() - session.originScrollOffset)) / std::max(pps, 1.0);
    session.resolution = session.plan.resolve(raw, pps);
}

void TimelineDragController::itemDragChanged(QSizeF translation, QPointF pointer) {
    if (!state_.dragBox.clipDrag()) return;
    // A copy is changed and handed back, because the box gives out its session as const and
    // announces changes in updateClipDrag.
    ClipDragSession session = *state_.dragBox.clipDrag();
    session.translation = translation;
    resolve(session);
    session.pointerViewport = pointer;
    state_.dragBox.updateClipDrag(session);
    applyVerticalAim(session);
    growDragTail(session);
    state_.autoScroller.update(pointer, viewport(), [this] { dragScrolled(); });
    host_.update();
}

// Runs when the view scrolls without a pointer event: the stored translation and pointer are used
// again, and only the scroll offset has changed.
void TimelineDragController::dragScrolled() {
    if (!state_.dragBox.clipDrag()) return;
    ClipDragSession session = *state_.dragBox.clipDrag();
    resolve(session);
    state_.dragBox.updateClipDrag(session);
    applyVerticalAim(session);
    growDragTail(session);
    host_.update();
}

void TimelineDragController::growDragTail(const ClipDragSession& session) {
    if (session.plan.magnet) return;
    const double pps = host_.project().pixelsPerSecond();
    const double step = std::max(state_.viewportWidth * 0.5, 320.0);
    // Example: a 10 s project at 100 pixels per second is 1320 wide, and an 800 wide viewport
    // makes the step 400. An item ending at 12 s needs 400 + 1200 - 1320 = 280, so the tail
    // becomes 400; at 16 s it needs 680 and the tail becomes 800.
    const double need = step + (session.plan.draggedSpan.end + session.resolution.delta) * pps - baseContentWidth();
    // Whole steps, so one step of room stays beyond the dragged item; never shrinks mid-drag.
    if (need > state_.dragTailWidth) {
        state_.dragTailWidth = step * std::ceil(need / step);
        state_.notify();
    }
}

// MARK: - Vertical aim

void TimelineDragController::applyVerticalAim(const ClipDragSession& session) {
    const VideoEditProject& project = host_.project();
    // The pointer is stored in viewport coordinates, so adding the present scroll offset gives the
    // right row even when the rows moved under a still pointer.
    const double y = session.pointerViewport.y() + scrollY();
    if (session.subject.kind == ClipDragSession::Subject::Kind::text) {
        state_.dragBox.setTextDropRow(TimelineDragAim::textDropRow(project.state(), rows(), session.plan.draggedID,
                                                                   session.translation.height(), y));
        return;
    }
    TimelineDragAim::VerticalAim aim;
    if (session.subject.kind == ClipDragSession::Subject::Kind::clip)
        aim = TimelineDragAim::clipAim(project.state(), rows(), session.plan.draggedID, session.subject.slot,
                                       session.translation.height(), y, state_.openSeam);
    // An open gap shifts the rows below it, so it is closed as soon as the aim is no longer inside
    // it.
    if (!aim.inOpenGap && state_.openSeam) setOpenSeam(std::nullopt);
    state_.dragBox.setDragTargetRow(block_drags::asTarget(aim.row));
    state_.seamDwell.hover(aim.dwell, [this](TimelineSeam seam) { openSeamFromDwell(seam); });
}

void TimelineDragController::openSeamFromDwell(const TimelineSeam& seam) {
    if (!state_.dragBox.clipDrag()) return;  // the drag has ended
    setOpenSeam(seam);
    // The gap opens under a pointer that may be resting, so the target is set here; otherwise a
    // release without another move would drop on the earlier one.
    state_.dragBox.setDragTargetRow(block_drags::asTarget(TimelineDragAim::seamAim(seam)));
    host_.update();
}

// MARK: - The drop

void TimelineDragController::itemDragEnded() {
    state_.autoScroller.stop();
    state_.seamDwell.cancel();
    if (state_.dragBox.clipDrag()) {
        // Copied, so the plan and resolution stay valid whatever happens to the box while the
        // project changes.
        const ClipDragSession session = *state_.dragBox.clipDrag();
        VideoEditProject& project = host_.project();
        if (session.subject.kind == ClipDragSession::Subject::Kind::clip) {
            std::optional<TrackDropTarget> target;
            if (const std::optional<DragRowTarget>& row = state_.dragBox.dragTargetRow()) target = row->target;
            const bool magnet = project.magnetEnabled();
            // The whole drag is one "Edit Timeline" step (none when nothing changed).
            project.mutate(
                [&](TimelineState& s) { applyClipDrag(s, session.plan, session.resolution, target, magnet); }, true,
                false);
            // A drop on another row or seam leaves just the dragged clip selected, even when the
            // drag carried several.
            if (target) project.selectClips({session.plan.draggedID});
        } else {
            project.applyDrag(session.plan, session.resolution, state_.dragBox.textDropRow());
        }
    }
    // Comes last, because it clears the target row and text row that the drop has just read.
    resetDragState();
}

void TimelineDragController::resetDragState() {
    state_.dragBox.endClipDrag();
    state_.dragTailWidth = 0;
    state_.dragMembers.clear();
    // Cleared directly and not through setOpenSeam, so gapReveal is not asked to follow, and the
    // one notify below covers all the fields.
    state_.openSeam.reset();
    state_.notify();
    host_.update();
}

// Abandons a drag without applying it, and also leaves a drop that has entered the timeline. The
// router must hear of the exit before `entered` is set to none, since that field says which kind
// is leaving.
void TimelineDragController::reset() {
    state_.autoScroller.stop();
    state_.seamDwell.cancel();
    if (drops_->entered != TimelineDropRouter::DropKind::none) router().dropExited(drops_->entered);
    drops_->entered = TimelineDropRouter::DropKind::none;
    resetDragState();
}

}  // namespace tavlen
