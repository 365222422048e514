#pragma once
// Generated cues of clips that sound at the same time: unsure short fragments go, and each cue
// keeps only the time that no better-ranked cue of another clip has taken, with a gap around it.
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/subtitles/SubtitleCue.h"
#include "core/subtitles/SubtitleSegmentationConfig.h"
#include "core/tracks/CueMeta.h"

namespace tavlen::SubtitleSourceOverlap {

// Set for PocketSphinx's word posteriors (a cue's confidence is their mean) on a labelled
// sample: eSpeak NG short replies in three voices beside speech-like noise (the replies played
// backwards, phrases of other languages). Of 36 replies heard right, 35 scored 0.22 or more
// (below 0.3 lay 3 of them); of 42 noise fragments, 21 scored below 0.2.
inline constexpr double fragmentConfidence = 0.2;
inline constexpr double minimumKeptFraction = 0.5;

using MetaMap = std::unordered_map<platform::Uuid, CueMeta>;
using LaneRank = std::function<std::int64_t(const std::optional<platform::Uuid>&)>;

// The cues that remain, some trimmed, ordered by start; metadata is not changed.
std::vector<SubtitleCue> resolve(const std::vector<SubtitleCue>& cues, const MetaMap& meta,
                                 const LaneRank& laneRank, const SubtitleSegmentationConfig& config);

}  // namespace tavlen::SubtitleSourceOverlap
