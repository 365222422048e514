#pragma once
// The final ends of generated cues (hold, minimum, chaining to the next cue, the clip's end and
// a one-frame floor) and the marks of cues that read too fast.
#include <unordered_map>
#include <vector>

#include "core/subtitles/SubtitleCue.h"
#include "core/subtitles/SubtitleSegmentationConfig.h"
#include "core/tracks/CueMeta.h"

namespace tavlen::SubtitleCueTiming {

using Limits = std::unordered_map<platform::Uuid, double>;  // latest end by cue id
using MetaMap = std::unordered_map<platform::Uuid, CueMeta>;

// Sets the end of every cue; the list is expected in order of starts, which stay.
void apply(std::vector<SubtitleCue>& cues, const Limits& limits, const SubtitleSegmentationConfig& config);
// Sets or clears the reading-speed warning of every cue that has metadata.
void markReadingSpeed(const std::vector<SubtitleCue>& cues, MetaMap& meta, const SubtitleSegmentationConfig& config);

}  // namespace tavlen::SubtitleCueTiming
