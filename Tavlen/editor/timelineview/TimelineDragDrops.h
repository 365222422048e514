#pragma once
// The drop state the drag controller keeps between drag events (its own files only).

#include "Tavlen/editor/import/MediaFileDropPlan.h"
#include "Tavlen/editor/timelineview/FilterDropDelegate.h"
#include "Tavlen/editor/timelineview/TimelineDragController.h"
#include "Tavlen/editor/timelineview/TimelineDropRouter.h"
#include "Tavlen/editor/timelineview/TransitionDropDelegate.h"

#include <memory>
#include <optional>

namespace tavlen {

struct TimelineDragController::Drops {
    Drops(TimelineViewHost& host, TimelineInteraction& state) : transition(host, state) {}
    TransitionDropDelegate transition;
    std::optional<MediaFileDropPlan> mediaPlan;
    std::optional<FilterDropPlan> filterPlan;
    std::optional<TimelineLibraryDrop::Preview> libraryPlan;
    TimelineDropRouter::DropKind entered = TimelineDropRouter::DropKind::none;  // the kind of the drag over the timeline now
    // Outlives the controller in the callbacks the delegates leave behind (a probe, a dwell).
    std::shared_ptr<Drops*> alive = std::make_shared<Drops*>(this);
};

}  // namespace tavlen
