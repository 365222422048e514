// The timeline's one drop target for four kinds of drag: looks, audio-library items,
// transitions and files, told apart by the dragged data's types in that order. Each event is
// forwarded to its kind's delegate after two position checks: a look counts only over the
// content's width, a transition only over the main track's row. The router keeps no state of
// its own beyond the kind of the drag over it (a leave carries no data) and makes no edits.
#include "Tavlen/editor/timelineview/TimelineDragController.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/import/MediaFileDropDelegate.h"
#include "Tavlen/editor/timelineview/TimelineDragDrops.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/timelineview/TransitionDragPayload.h"

#include <QMimeData>

#include <memory>

namespace tavlen {

TimelineDragController::DropKind TimelineDragController::dropKind(const QMimeData& data) {
    if (data.hasFormat(FilterDrag::contentType)) return DropKind::filter;
    if (data.hasFormat(audioLibraryItemType)) return DropKind::audio;
    if (data.hasFormat(TransitionDropDelegate::kMimeType)) return DropKind::transition;
    if (data.hasUrls()) return DropKind::files;
    return DropKind::none;
}

bool TimelineDragController::isDragActive(DropKind kind) const {
    switch (kind) {
    case DropKind::filter: return FilterDrag::currentPreset().has_value();
    // There is no audio library yet, so no item of it is ever being dragged.
    case DropKind::audio: return false;
    // Only a drag that a transition card started carries a kind; the type alone (another
    // program's drag, or one whose card is gone) lands nothing.
    case DropKind::transition: return TransitionDragPayload::current.has_value();
    case DropKind::files: return MediaFileDropDelegate::isFileDragInProgress();
    case DropKind::none: return false;
    }
    return false;
}

std::optional<std::pair<double, double>> TimelineDragController::mainRowBand() const {
    for (const TimelineRowLayout& l : rowLayouts())
        if (l.spec.slot == TrackSlot::main() && !l.spec.isHidden) return std::pair{l.minY, l.maxY};
    return std::nullopt;
}

MediaFileDropDelegate TimelineDragController::fileDelegate() {
    MediaFileDropDelegate d;
    d.project = &host_.project();
    d.pps = host_.project().pixelsPerSecond();
    d.rows = rows();
    d.geometry = &state_.scrollGeometry;
    d.autoScroller = &state_.autoScroller;
    d.viewport = viewport();
    d.dwell = &state_.seamDwell;
    // The delegate hands copies of itself to a probe and a dwell that may outlive this view.
    std::weak_ptr<Drops*> alive = drops_->alive;
    TimelineInteraction* state = &state_;
    TimelineViewHost* host = &host_;
    d.bindings.openSeam = [alive, state]() -> std::optional<TimelineSeam> {
        if (auto a = alive.lock(); a && *a) return state->openSeam;
        return std::nullopt;
    };
    d.bindings.setOpenSeam = [alive, state](std::optional<TimelineSeam> seam, bool) {
        auto a = alive.lock();
        if (!a || !*a || state->openSeam == seam) return;
        state->openSeam = seam;
        state->notify();
    };
    d.bindings.setPreview = [alive, host](std::optional<MediaFileDropPlan> plan) {
        auto a = alive.lock();
        if (!a || !*a || (*a)->mediaPlan == plan) return;
        (*a)->mediaPlan = std::move(plan);
        host->update();
    };
    return d;
}

FilterDropDelegate TimelineDragController::filterDelegate() {
    FilterDropDelegate d;
    d.project = &host_.project();
    d.pps = host_.project().pixelsPerSecond();
    d.rowLayouts = rowLayouts();
    d.geometry = &state_.scrollGeometry;
    d.autoScroller = &state_.autoScroller;
    d.viewport = state_.viewportWidth;
    std::weak_ptr<Drops*> alive = drops_->alive;
    TimelineViewHost* host = &host_;
    d.setPreview = [alive, host](std::optional<FilterDropPlan> plan) {
        auto a = alive.lock();
        if (!a || !*a || (*a)->filterPlan == plan) return;
        (*a)->filterPlan = std::move(plan);
        host->update();
    };
    return d;
}

void TimelineDragController::exitDrop(DropKind kind) {
    switch (kind) {
    case DropKind::files: fileDelegate().exited(); break;
    case DropKind::filter: filterDelegate().exited(); break;
    case DropKind::transition: drops_->transition.exited(); break;
    case DropKind::audio:
    case DropKind::none: break;
    }
}

Qt::DropAction TimelineDragController::dragEntered(const QMimeData& data, QPointF content) {
    const DropKind kind = dropKind(data);
    drops_->entered = kind;
    switch (kind) {
    case DropKind::files: fileDelegate().entered(data, content); return Qt::CopyAction;
    case DropKind::filter:
        if (content.x() <= contentWidth()) filterDelegate().entered(content);
        return Qt::CopyAction;
    case DropKind::transition: {
        if (!isDragActive(kind)) return Qt::IgnoreAction;
        drops_->transition.setMainRow(mainRowBand());
        if (const auto band = mainRowBand(); band && band->first <= content.y() && content.y() <= band->second)
            drops_->transition.entered(data, content);
        return Qt::CopyAction;
    }
    // Refused outright: without an audio library there is no item to land.
    case DropKind::audio:
    case DropKind::none: return Qt::IgnoreAction;
    }
    return Qt::IgnoreAction;
}

Qt::DropAction TimelineDragController::dragMoved(const QMimeData& data, QPointF content) {
    const DropKind kind = dropKind(data);
    if (kind == DropKind::none || !isDragActive(kind)) return Qt::IgnoreAction;
    drops_->entered = kind;
    switch (kind) {
    case DropKind::files: return fileDelegate().updated(content);
    case DropKind::filter: {
        FilterDropDelegate looks = filterDelegate();
        if (content.x() <= contentWidth()) return looks.updated(content);
        looks.exited();
        return Qt::IgnoreAction;
    }
    case DropKind::transition: {
        const auto band = mainRowBand();
        drops_->transition.setMainRow(band);
        if (band && band->first <= content.y() && content.y() <= band->second)
            return drops_->transition.updated(data, content);
        drops_->transition.exited();
        return Qt::IgnoreAction;
    }
    case DropKind::audio:
    case DropKind::none: break;
    }
    return Qt::IgnoreAction;
}

void TimelineDragController::dragLeft() {
    const DropKind kind = drops_->entered;
    drops_->entered = DropKind::none;
    exitDrop(kind);
}

bool TimelineDragController::dropped(const QMimeData& data, QPointF content) {
    const DropKind kind = dropKind(data);
    drops_->entered = DropKind::none;
    switch (kind) {
    case DropKind::files: return fileDelegate().performDrop(data, content);
    case DropKind::filter: {
        FilterDropDelegate looks = filterDelegate();
        if (content.x() <= contentWidth()) return looks.performDrop(content);
        looks.exited();
        return false;
    }
    case DropKind::transition: {
        const auto band = mainRowBand();
        drops_->transition.setMainRow(band);
        if (band && band->first <= content.y() && content.y() <= band->second)
            return drops_->transition.performDrop(data, content);
        drops_->transition.exited();
        return false;
    }
    case DropKind::audio:
    case DropKind::none: return false;
    }
    return false;
}

const std::optional<MediaFileDropPlan>& TimelineDragController::mediaFileDrop() const { return drops_->mediaPlan; }
const std::optional<FilterDropPlan>& TimelineDragController::filterDrop() const { return drops_->filterPlan; }
TransitionDropDelegate& TimelineDragController::transitionDelegate() { return drops_->transition; }

}  // namespace tavlen
