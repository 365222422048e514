#pragma once
// Copies of timeline items chosen by id: the ids sorted into the kinds of item they name (with
// linked clips when linkage is on), then landed through the timeline clipboard at a time and
// track. Both work on a copy of the timeline state; the tool body commits it.
#include "model/rules/TimelinePasteLanding.h"
#include "model/timeline/TimelineState.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlen::AIClipEdit {

struct DuplicateTargets {
    std::set<platform::Uuid> clips, shapes, texts, cues, filters;
    friend bool operator==(const DuplicateTargets&, const DuplicateTargets&) = default;
};

// Throws AIToolError for an id that names nothing.
DuplicateTargets duplicateTargets(const std::vector<platform::Uuid>& ids, const TimelineState& state, bool includeLinked);

// Lands the copies in `state`: at `start` (negative counts as 0), else right after the copied
// items end; on `track` when given ("V1", "V2"…, "A1"…, "new_video", "new_audio"), else each clip
// on its own lane. Throws AIToolError; `state` is then to be discarded.
TimelinePasteResult duplicateItems(const DuplicateTargets& targets, TimelineState& state, std::optional<double> start,
                                   const std::optional<std::string>& track);

}  // namespace tavlen::AIClipEdit
