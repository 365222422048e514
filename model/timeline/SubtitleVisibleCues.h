#pragma once
// The cues of a timeline's subtitle tracks as the preview shows them and an export writes them: in display
// order, without the cues the companion hides one by one. Shorthands of TimelineState's own queries.
#include "model/timeline/TimelineState.h"
#include "core/subtitles/SubtitleTrackChoice.h"

#include <optional>
#include <vector>

namespace tavlen::SubtitleVisibleCues {

std::vector<SubtitleCue> cues(const TimelineState& state, bool translation);
// The track's document with only those cues; nothing when the track has no document.
std::optional<SubtitleDocumentModel> document(const TimelineState& state, bool translation);
// Which tracks are shown: the original while not hidden and present, the translation the same.
std::optional<SubtitleTrackChoice> visibleTrackChoice(const TimelineState& state);

}  // namespace tavlen::SubtitleVisibleCues
