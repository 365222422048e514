#pragma once
// The linkage that keeps lane clips, shapes, texts, looks and cues attached to main-track
// clips. The project calls it after every edit while linkage is on; until the linkage
// rules are wired in, the default hook leaves the timeline as it is.

#include "model/edits/TimelineEditReport.h"
#include "model/timeline/TimelineState.h"

namespace tavlen {

class TimelineLinkageHook {
public:
    virtual ~TimelineLinkageHook() = default;
    // Brings `current` in line with what the edit did to `previous`; `deleting` says whether
    // items whose main-track material is gone are deleted rather than left in place.
    virtual TimelineEditReport reconcile(const TimelineState& previous, TimelineState& current, bool deleting) = 0;
};

class NoTimelineLinkage final : public TimelineLinkageHook {
public:
    TimelineEditReport reconcile(const TimelineState&, TimelineState&, bool) override { return {}; }
};

}  // namespace tavlen
