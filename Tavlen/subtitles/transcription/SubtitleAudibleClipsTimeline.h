#pragma once
// Which clips of a timeline can be heard, as the transcription hears them: the visible tracks
// in order (main, overlay lanes, audio lanes), and of them the clips that are shown, not muted,
// above volume 0, not still images, and audio only or probed with sound.
#include "Tavlen/subtitles/transcription/SubtitleAudibleClips.h"

#include <optional>
#include <unordered_set>
#include <vector>

namespace tavlen {

struct TimelineState;

namespace SubtitleAudibleClips {

// In track order; `onlySelected` admits only those ids (an empty set admits none).
std::vector<SoundClip> collect(const TimelineState& state,
                               const std::optional<std::unordered_set<platform::Uuid>>& onlySelected);
// The ids of the audible clips among the selection, with each selected clip's link group when
// `includeLinked`.
std::unordered_set<platform::Uuid> audibleClipIDs(const TimelineState& state,
                                                  const std::unordered_set<platform::Uuid>& selected, bool includeLinked);

}  // namespace SubtitleAudibleClips
}  // namespace tavlen
