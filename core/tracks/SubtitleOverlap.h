#pragma once
// Cues on screen at a time, and the one order of cues that start together (lane rank, then clip
// id, then cue id), so that the order never depends on the order of the windows.
#include <vector>

#include "core/subtitles/SubtitleCue.h"
#include "core/tracks/SubtitleSourceOverlap.h"

namespace tavlen::SubtitleOverlap {

// Cues with start <= time < end, in the given order.
std::vector<SubtitleCue> active(double time, const std::vector<SubtitleCue>& cues);
// The cues stably sorted by start, lane rank of their clip, clip id text and cue id text.
std::vector<SubtitleCue> ordered(const std::vector<SubtitleCue>& cues, const SubtitleSourceOverlap::MetaMap& meta,
                                 const SubtitleSourceOverlap::LaneRank& laneRank);

}  // namespace tavlen::SubtitleOverlap
