#pragma once
// What decides how the cut between two consecutive production shots looks: both shots' output
// bindings, what each declares about the other, and the rendered picture in a window of at
// most 2 s either side of the cut. A seam review stores only this value's fingerprint.
#include "mcp-kit/JSONValue.h"
#include "platform/system/Uuid.h"

namespace tavlen {
struct TimelineState;
}

namespace tavlen::AIFilmProductionGraph {
struct Shot;
}

namespace tavlen::AIFilmProductionEvidence {

class TimelineForms;

// The clips (as rendered), texts, shapes, looks and subtitles the picture shows between `from`
// and `to`. Snapshot, subtitle and saved-form failures pass through.
mcpkit::JSONValue composition(const TimelineState& timeline, double from, double to);
// [] when no cue falls into the window, else {"blocks", "style"}; refused under
// "production.output_review" when cues fall in and the timeline carries no subtitle style.
mcpkit::JSONValue subtitleComposition(const TimelineState& timeline, double from, double to);
// {"left", "right", "composition"} of two adjacent main-track clips, left directly before right
// in the track's list; refused under "production.output_review" otherwise.
mcpkit::JSONValue seamComposition(const platform::Uuid& left, const platform::Uuid& right,
                                  const TimelineState& timeline);
// {"left", "right", "left_next", "right_previous", "seam"} of two consecutive shots, the
// earlier one left; "Both seam outputs must exist." when either has no output clip.
mcpkit::JSONValue seamSnapshot(const AIFilmProductionGraph::Shot& left, const AIFilmProductionGraph::Shot& right,
                               const TimelineState& timeline);

// The same values over a report's shared forms of the timeline.
mcpkit::JSONValue composition(const TimelineForms& forms, double from, double to);
mcpkit::JSONValue subtitleComposition(const TimelineForms& forms, double from, double to);
mcpkit::JSONValue seamComposition(const platform::Uuid& left, const platform::Uuid& right, const TimelineForms& forms);
mcpkit::JSONValue seamSnapshot(const AIFilmProductionGraph::Shot& left, const AIFilmProductionGraph::Shot& right,
                               const TimelineForms& forms);

// How far the seam window reaches into each clip, seconds.
inline constexpr double seamWindowReach = 2;

}  // namespace tavlen::AIFilmProductionEvidence
