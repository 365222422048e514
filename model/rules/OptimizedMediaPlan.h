#pragma once
// Which sources of a timeline are slow to seek in and which 10-second chunks of them to make,
// nearest the playhead first. Pure functions over a copy of the timeline.
#include "model/timeline/TimelineState.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavlen::OptimizedMediaPlan {

inline constexpr double chunkSeconds = 10;

struct Job {
    std::string url;
    std::int64_t chunk = 0;
    bool operator==(const Job&) const = default;
};

// Codec names (lower case) that store every frame as a keyframe.
const std::unordered_set<std::string>& intraFrameCodecs();

std::vector<EditClip> videoClips(const TimelineState& state);
std::vector<std::string> sourcesToProbe(const TimelineState& state);
std::set<std::string> sourcesNeedingOptimization(const TimelineState& state, double decodeFPS);
// Nothing for a window or duration that is not a finite number, or an index beyond 64 bits.
std::optional<std::pair<std::int64_t, std::int64_t>> chunkRange(double sourceStart, double sourceDuration,
                                                                double mediaDuration);
std::vector<Job> jobs(const TimelineState& state, const std::map<std::string, std::set<std::int64_t>>& ready,
                      const std::set<std::string>& failed, double playhead, double decodeFPS);

// A frame duration as value / timescale, from a nominal rate snapped to the standard rates.
struct FrameDuration {
    std::int64_t value = 1;
    std::int32_t timescale = 30;
    double seconds() const { return static_cast<double>(value) / timescale; }
    bool operator==(const FrameDuration&) const = default;
};
FrameDuration frameDuration(double rate);

}  // namespace tavlen::OptimizedMediaPlan
