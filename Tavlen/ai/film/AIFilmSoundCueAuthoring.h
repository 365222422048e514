#pragma once
// Reading one planned sound cue an AI sends with its film production plan: strict keys and
// bounds, the layer's own rules, an audio clip that really sounds, and an alignment that is
// either the stored one unchanged or the current expected snapshot.
#include "core/film/FilmProductionState.h"
#include "mcp-kit/JSONValue.h"

#include <string>
#include <vector>

namespace tavlen {
struct TimelineState;
class AIShortIDs;
}  // namespace tavlen

namespace tavlen::AIFilmProductionGraph {

struct Shot;

// The cue `value` at the plan path `field` ("production.sound_cues[3]"), checked against the
// graph shots of the plan being authored, the stored plan's cues (empty without a stored plan),
// the captured timeline and its short ids. Throws the first failure: a PellamFilmError, or the
// short-id resolver's AIToolError unchanged.
FilmProductionState::SoundCue authoredSoundCue(const mcpkit::JSONValue& value, const std::string& field,
                                               const std::vector<Shot>& shots,
                                               const std::vector<FilmProductionState::SoundCue>& stored,
                                               const TimelineState& timeline, const AIShortIDs& ids);

}  // namespace tavlen::AIFilmProductionGraph
