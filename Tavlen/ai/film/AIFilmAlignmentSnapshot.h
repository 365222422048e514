#pragma once
// What a sound cue's recorded alignment rests on: the cue itself, the output bindings and
// declared sound beds of the shots it covers, the audio clip it is tied to and the rendered mix
// during the cue. Building it also enforces the spotting rules. The plan stores only its
// fingerprint.
#include "core/film/FilmProductionState.h"
#include "mcp-kit/JSONValue.h"

#include <vector>

namespace tavlen {
struct TimelineState;
}

namespace tavlen::AIFilmProductionGraph {
struct Shot;
}

namespace tavlen::AIFilmProductionEvidence {

class TimelineForms;

// The rendered mix (scene compensation not measured) of the window: the tracks with segments
// that sound in it (or carry a sound scene past their end), each segment with its source's
// sound-use snapshot and gain ramps, and the master volume. Refused under
// "production.sound_cues" when a number that reaches it is not finite.
mcpkit::JSONValue soundMix(const TimelineState& timeline, double from, double to);
// The cue's alignment snapshot over the production's shots (in production order). Refused under
// "production.sound_cues" by the first failing spotting rule; snapshot, binding and file
// identity failures pass through.
mcpkit::JSONValue alignmentSnapshot(const FilmProductionState::SoundCue& cue,
                                    const std::vector<AIFilmProductionGraph::Shot>& shots,
                                    const TimelineState& timeline);
// The same values over a report's shared forms of the timeline.
mcpkit::JSONValue soundMix(const TimelineForms& forms, double from, double to);
mcpkit::JSONValue alignmentSnapshot(const FilmProductionState::SoundCue& cue,
                                    const std::vector<AIFilmProductionGraph::Shot>& shots, const TimelineForms& forms);

}  // namespace tavlen::AIFilmProductionEvidence
