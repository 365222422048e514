// The drag controller's drop side: for each drop event it builds the router from the view's
// rows, scroll geometry and previews, and keeps the kind of the drag over the timeline, which
// a leave does not carry.
#include "Tavlen/editor/timelineview/TimelineDragController.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineDragDrops.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"

#include <memory>

namespace tavlen {

namespace {

using Drops = TimelineDragController::Drops;

// The open seam as the delegates read and set it; both do nothing once the view is gone (a
// dwell or a download may call back later).
std::function<std::optional<TimelineSeam>()> openSeamReader(std::weak_ptr<Drops*> alive, TimelineInteraction* state) {
    return [alive, state]() -> std::optional<TimelineSeam> {
        if (auto a = alive.lock(); a && *a) return state->openSeam;
        return std::nullopt;
    };
}

std::function<void(std::optional<TimelineSeam>, bool)> openSeamWriter(std::weak_ptr<Drops*> alive,
                                                                      TimelineInteraction* state) {
    return [alive, state](std::optional<TimelineSeam> seam, bool animated) {
        auto a = alive.lock();
        if (!a || !*a || state->openSeam == seam) return;
        state->openSeam = seam;
        state->gapReveal.follow(seam, animated);
        state->notify();
    };
}

// Keeps a delegate's preview in the view's drops and repaints when it changed.
template <class Plan>
std::function<void(std::optional<Plan>)> previewWriter(std::weak_ptr<Drops*> alive, TimelineViewHost* host,
                                                       std::optional<Plan> Drops::*slot) {
    return [alive, host, slot](std::optional<Plan> plan) {
        auto a = alive.lock();
        if (!a || !*a || (**a).*slot == plan) return;
        (**a).*slot = std::move(plan);
        host->update();
    };
}

}  // namespace

std::optional<std::pair<double, double>> TimelineDragController::mainRowBand() const {
    for (const TimelineRowLayout& l : rowLayouts())
        if (l.spec.slot == TrackSlot::main() && !l.spec.isHidden) return std::pair{l.minY, l.maxY};
    return std::nullopt;
}

template <class Layout>
void TimelineDragController::fillSeamLayout(Layout& layout) {
    layout.project = &host_.project();
    layout.pps = host_.project().pixelsPerSecond();
    layout.rows = rows();
    layout.geometry = &state_.scrollGeometry;
    layout.autoScroller = &state_.autoScroller;
    layout.viewport = viewport();
    layout.dwell = &state_.seamDwell;
}

MediaFileDropDelegate TimelineDragController::fileDelegate() {
    MediaFileDropDelegate d;
    fillSeamLayout(d);
    // The delegate hands copies of itself to a probe and a dwell that may outlive this view.
    std::weak_ptr<Drops*> alive = drops_->alive;
    TimelineInteraction* state = &state_;
    TimelineViewHost* host = &host_;
    d.bindings.openSeam = openSeamReader(alive, state);
    d.bindings.setOpenSeam = openSeamWriter(alive, state);
    d.bindings.setPreview = previewWriter(alive, host, &Drops::mediaPlan);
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
    d.setPreview = previewWriter(alive, host, &Drops::filterPlan);
    return d;
}

TimelineLibraryDrop::Layout TimelineDragController::libraryLayout() {
    TimelineLibraryDrop::Layout l;
    fillSeamLayout(l);
    // A dwell or a download may call back after this view is gone.
    std::weak_ptr<Drops*> alive = drops_->alive;
    TimelineInteraction* state = &state_;
    TimelineViewHost* host = &host_;
    l.openSeam = openSeamReader(alive, state);
    l.setOpenSeam = openSeamWriter(alive, state);
    l.setPreview = previewWriter(alive, host, &Drops::libraryPlan);
    return l;
}

TimelineDropRouter TimelineDragController::router() {
    std::shared_ptr<TimelineLibraryDrop> library = host_.project().libraryDrop();
    TimelineLibraryDrop::Layout layout = library ? libraryLayout() : TimelineLibraryDrop::Layout{};
    return TimelineDropRouter{fileDelegate(), filterDelegate(), drops_->transition, std::move(library),
                              std::move(layout), mainRowBand(), contentWidth()};
}

Qt::DropAction TimelineDragController::dragEntered(const QMimeData& data, QPointF content) {
    drops_->entered = TimelineDropRouter::dropKind(data);
    return router().dropEntered(data, content);
}

Qt::DropAction TimelineDragController::dragMoved(const QMimeData& data, QPointF content) {
    const TimelineDropRouter::DropKind kind = TimelineDropRouter::dropKind(data);
    TimelineDropRouter routing = router();
    if (kind == TimelineDropRouter::DropKind::none || !routing.isDragActive(kind)) return Qt::IgnoreAction;
    drops_->entered = kind;
    return routing.dropUpdated(data, content);
}

void TimelineDragController::dragLeft() {
    const TimelineDropRouter::DropKind kind = drops_->entered;
    drops_->entered = TimelineDropRouter::DropKind::none;
    router().dropExited(kind);
}

bool TimelineDragController::dropped(const QMimeData& data, QPointF content) {
    drops_->entered = TimelineDropRouter::DropKind::none;
    return router().performDrop(data, content);
}

const std::optional<MediaFileDropPlan>& TimelineDragController::mediaFileDrop() const { return drops_->mediaPlan; }
const std::optional<FilterDropPlan>& TimelineDragController::filterDrop() const { return drops_->filterPlan; }
const std::optional<TimelineLibraryDrop::Preview>& TimelineDragController::libraryDrop() const {
    return drops_->libraryPlan;
}
TransitionDropDelegate& TimelineDragController::transitionDelegate() { return drops_->transition; }

}  // namespace tavlen
