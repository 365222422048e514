/*
 * Collects the chunk files for the part of its source that a clip really reads, and gives up at
 * the first gap in the range.
 */
#include "model/rules/OptimizedMediaCoverage.h"

#include "model/rules/OptimizedMediaPlan.h"

namespace tavlen::OptimizedMediaCoverage {

const ReadyMap& emptyReady() {
    static const ReadyMap empty;
    return empty;
}

double mediaDuration(const EditClip& clip) {
    if (clip.info) return clip.info->duration;
    return clip.audioAssetDuration ? *clip.audioAssetDuration : clip.sourceDuration;
}

std::optional<ChunkFiles> readyChunks(const EditClip& clip, const ReadyMap& ready) {
    if (ready.empty()) return std::nullopt;
    const auto entry = ready.find(clip.sourceURL.get());
    if (entry == ready.end() || entry->second.empty()) return std::nullopt;
    const double s = clip.effectiveSpeed();  // a speed of 0 or NaN reads as the floor
    // Held time at either end shows a still frame and reads no source, so it is cut off the
    // window, converted by speed. With source start 3, a head hold of 0.5 s and speed 2, reading
    // starts at 4.
    const double start = clip.sourceStart + clip.renderHoldHead * s;
    const double length = clip.sourceDuration - (clip.renderHoldHead + clip.renderHoldTail) * s;
    const auto range = OptimizedMediaPlan::chunkRange(start, length, mediaDuration(clip));
    if (!range) return std::nullopt;
    ChunkFiles result;
    for (std::int64_t n = range->first; n <= range->second; ++n) {
        const auto file = entry->second.find(n);
        if (file == entry->second.end()) return std::nullopt;
        result.emplace(n, file->second);
    }
    return result;
}

}  // namespace tavlen::OptimizedMediaCoverage
