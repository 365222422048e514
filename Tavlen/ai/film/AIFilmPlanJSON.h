#pragma once
// The production plan as the AI reads and writes it: snake_case JSON with every key the reader
// accepts written back (null for an absent optional), so the reported plan can be edited and
// sent again; and the bounded-list reader authoring applies to its lists.
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "core/film/FilmProductionState.h"
#include "mcp-kit/JSONValue.h"
#include "platform/system/Uuid.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tavlen {

class AIShortIDs;

// The array when `value` is an array of at most `maxCount` elements; else PellamFilmError under
// `field`: "Expected a bounded list (max N).". A null pointer (a missing member) is no array.
const mcpkit::JSONValue::Array& requireBoundedList(const mcpkit::JSONValue* value, const std::string& field,
                                                   std::size_t maxCount);

}  // namespace tavlen

namespace tavlen::AIFilmProductionGraph {

// The plan object {"story", "shots", "sound_cues"}; fails with the first shot's failure.
mcpkit::JSONValue planJSON(const std::string& story, const std::vector<Shot>& shots,
                           const std::vector<FilmProductionState::SoundCue>& soundCues, const AIShortIDs& ids);
// One shot object; fails only when an anchor's JSON form cannot be written.
mcpkit::JSONValue shotJSON(const Shot& shot, const AIShortIDs& ids);
mcpkit::JSONValue outputReviewJSON(const FilmProductionState::OutputReview& review);
mcpkit::JSONValue seamReviewJSON(const FilmProductionState::SeamReview& review);
mcpkit::JSONValue soundCueJSON(const FilmProductionState::SoundCue& cue, const AIShortIDs& ids);
mcpkit::JSONValue alignmentJSON(const FilmProductionState::Alignment& alignment);
// The clip's short id when it resolves back to the same clip, else its full lower-case UUID; a
// JSON string.
mcpkit::JSONValue clipIDText(const platform::Uuid& clipID, const AIShortIDs& ids);

// The limits of the plan's lists (the shot count is the graph's maximumShots).
inline constexpr std::size_t maximumSoundCues = 400;
inline constexpr std::size_t maximumCueShotIDs = 100;
inline constexpr std::size_t maximumAnchorsPerShot = 2;

}  // namespace tavlen::AIFilmProductionGraph
