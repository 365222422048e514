#pragma once
// The transient interaction state of one timeline view, shared by its pieces: the view owns
// it, the drags, drops, header column and blocks read and set it, and the view draws what it
// holds. None of it is saved or undone.

#include "model/rules/TimelineSeams.h"
#include "Tavlen/editor/timelineview/TimelineDragBox.h"
#include "Tavlen/editor/timelineview/TimelineEdgeAutoScroller.h"
#include "Tavlen/editor/timelineview/TimelineGapReveal.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/timelineview/TimelineSeamDwell.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/timelineview/TransitionDropPreview.h"
#include "platform/system/Uuid.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace tavlen {

// Where the gap of an open seam opens: above the row with `rowID`, or after the last row
// (`atEnd`); `top` is the y of the insert line. All empty without an open seam.
struct TimelineGapPlacement {
    std::optional<std::string> rowID;
    std::optional<double> top;
    bool atEnd = false;
    friend bool operator==(const TimelineGapPlacement&, const TimelineGapPlacement&) = default;
};

struct TimelineInteraction {
    TimelineDragBox dragBox;
    double dragTailWidth = 0;
    std::set<platform::Uuid> dragMembers;
    std::optional<double> markerPeekTime;
    std::optional<TimelineEditingCue> editingCue;
    std::optional<TimelineSeam> openSeam;
    // The open seam's gap as drawn, easing after `openSeam` where a drag or drop opens or
    // closes it.
    TimelineGapReveal gapReveal;
    TimelineSeamDwell seamDwell;
    TimelineScrollGeometry scrollGeometry;
    TimelineEdgeAutoScroller autoScroller;
    double viewportWidth = 0;
    double viewportHeight = 0;
    // The transition being dragged over the main track, drawn in its row.
    std::optional<TransitionDropPreview> transitionDrop;

    // Asks the view to lay out and repaint after any of the above changed.
    std::function<void()> changed;
    void notify() const {
        if (changed) changed();
    }
};

}  // namespace tavlen
