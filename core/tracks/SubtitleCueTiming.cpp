/*
 * Settles when each cue leaves the screen and flags cues that are too dense to read. The flags are
 * computed from the current ends, so apply has to run before markReadingSpeed for them to match
 * the final timing.
 */
#include "core/tracks/SubtitleCueTiming.h"

#include <cmath>
#include <limits>

#include "core/subtitles/SubtitleLineMeasure.h"

namespace tavlen::SubtitleCueTiming {

void apply(std::vector<SubtitleCue>& cues, const Limits& limits, const SubtitleSegmentationConfig& config) {
    for (std::size_t i = 0; i < cues.size(); ++i) {
        SubtitleCue& cue = cues[i];
        // Infinity after the last cue keeps the chaining test false there.
        const double next = i + 1 < cues.size() ? cues[i + 1].start : std::numeric_limits<double>::infinity();
        const double held = cue.end + config.trailingHold;
        const double floor = cue.start + config.minCueDuration;
        // With start 1.0, end 1.5, hold 0.5 and minimum 1.2, held is 2.0 and floor 2.2, so 2.2
        // wins.
        double end = held > floor ? held : floor;
        // Chaining may cut below the minimum, even before the start; the floor below mends that.
        if (next - end < config.chainThreshold) end = next - config.gap();
        // Applied after chaining, which can also lengthen a cue.
        if (const auto it = limits.find(cue.id); it != limits.end() && it->second < end) end = it->second;
        const double oneFrame = cue.start + config.frameDuration;
        cue.end = end <= oneFrame ? oneFrame : end;
    }
}

void markReadingSpeed(const std::vector<SubtitleCue>& cues, MetaMap& meta, const SubtitleSegmentationConfig& config) {
    for (const auto& cue : cues) {
        const auto it = meta.find(cue.id);
        if (it == meta.end()) continue;
        const double units = SubtitleLineMeasure::units(cue.text);
        double seconds = cue.end - cue.start;
        if (!(seconds > 0.001)) seconds = 0.001;  // also a duration that is not a number
        it->second.readingSpeedWarning = units / seconds > config.maxUnitsPerSecond + 1e-9;
    }
}

}  // namespace tavlen::SubtitleCueTiming
