/*
 * Measures how much drawing a preview composition asks for by walking its frame grid with
 * arithmetic alone, without rendering a picture. The map from trackSizes() is an input of
 * videoStatistics(): it gives the full rectangle of an uncropped layer, and a layer whose track is
 * absent from it is not counted. For each frame videoStatistics() finds the covering instruction,
 * drops invisible layers, then crops, transforms and clips the others to the render rectangle.
 * Crop, opacity and transform ramps all go through fraction(), so they agree on where a time lies
 * in a range.
 */
#include "Tavlen/dev/bench/PreviewBenchStatistics.h"

#include "model/rules/VisibleItems.h"
#include "model/timeline/TimelineState.h"
#include "platform/media/Composition.h"

#include <algorithm>
#include <cmath>

namespace tavlen::PreviewBench {

namespace media = platform::media;

namespace {

// The fraction of `t` in a ramp's range, within 0...1; 0 for a range of no length.
double fraction(const std::optional<media::MediaTimeRange>& range, double t) {
    // The length test also guards the division below. The clamp holds a ramp at its ends: for a
    // range from 2 s lasting 4 s, t = 3 gives 0.25, t = 1 gives 0 and t = 9 gives 1.
    if (!range || range->duration.value <= 0) return 0;
    const double f = (t - range->start.seconds()) / range->duration.seconds();
    return std::clamp(f, 0.0, 1.0);
}

}  // namespace

std::optional<media::MediaRect> cropRectangle(const media::LayerInstruction& layer, double t) {
    if (!layer.crop) return std::nullopt;
    const auto& crop = *layer.crop;
    // A crop without a range gets fraction 0, so the result is crop.from unchanged.
    const double f = fraction(crop.range, t);
    auto mix = [f](double a, double b) { return a + (b - a) * f; };
    return media::MediaRect{mix(crop.from.x, crop.to.x), mix(crop.from.y, crop.to.y),
                            mix(crop.from.width, crop.to.width), mix(crop.from.height, crop.to.height)};
}

std::map<int, TrackSize> trackSizes(const media::Composition& composition) {
    std::map<int, TrackSize> sizes;
    for (const media::CompositionTrack* track : composition.tracks()) {
        if (!track->isVideo()) continue;
        for (const media::CompositionSegment& segment : track->segments()) {
            // An empty segment is passed over before its source is read. A track of empty segments
            // alone gets no entry.
            if (segment.isEmpty()) continue;
            sizes[track->trackID()] = {segment.source->naturalWidth, segment.source->naturalHeight};
            break;
        }
    }
    return sizes;
}

VideoStatistics videoStatistics(const media::VideoComposition& video, int videoTracks,
                                const std::map<int, TrackSize>& sizes, double duration, const TimelineState& state) {
    const int fps = video.framesPerSecond;
    // The negated comparisons refuse a NaN duration too.
    if (!(fps > 0) || !(duration > 0)) throw Failure(kZeroDuration);
    VideoStatistics stats;
    stats.compositionTracks = videoTracks;
    // On the composition's own time grid: the frame count and each frame's time come from the
    // duration in ticks, so a whole number of frames is never cut by a rounding error.
    const std::int64_t ticks = media::MediaTime::fromSeconds(duration).value;
    // Integer division drops a part frame at the end: 2.5 s at 25 fps gives 62 frames, the last at
    // 2.44 s.
    const std::int64_t frames = ticks * fps / media::MediaTime::timescale;
    const double renderW = video.renderWidth, renderH = video.renderHeight;
    double area = 0;
    for (std::int64_t k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / fps;
        // Counted before the instruction lookup, so looks count even in frames that no instruction
        // covers.
        stats.lookFrames += static_cast<std::int64_t>(VisibleItems::activeFilters(state, t).size());
        const media::VideoCompositionInstruction* instruction = nullptr;
        for (const auto& candidate : video.instructions) {
            const double start = candidate.range.start.seconds();
            // The end is exclusive: a frame exactly on a boundary belongs to the instruction that
            // starts there.
            if (t >= start && t < start + candidate.range.duration.seconds()) {
                instruction = &candidate;
                break;
            }
        }
        if (!instruction) continue;
        for (const media::LayerInstruction& layer : instruction->layers) {
            if (layer.opacity.range) {
                const double f = fraction(layer.opacity.range, t);
                if (!(layer.opacity.from + (layer.opacity.to - layer.opacity.from) * f > 0.001)) continue;
            } else if (!(layer.opacity.from > 0.001)) {
                continue;
            }
            auto size = sizes.find(layer.trackID);
            if (size == sizes.end()) continue;
            const media::MediaRect rect =
                cropRectangle(layer, t).value_or(media::MediaRect{0, 0, size->second.width, size->second.height});
            media::AffineTransform m = layer.transform.from;
            if (layer.transform.range)
                m = media::AffineTransform::interpolated(layer.transform.from, layer.transform.to,
                                                         fraction(layer.transform.range, t));
            // The four transformed corners give an upright bounding box, so a rotated layer counts
            // larger than it is: a 100 × 100 square turned by 45° counts as about 141 × 141.
            double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
            for (auto [x, y] : {std::pair{rect.x, rect.y}, std::pair{rect.x + rect.width, rect.y},
                                std::pair{rect.x, rect.y + rect.height},
                                std::pair{rect.x + rect.width, rect.y + rect.height}}) {
                const double px = m.a * x + m.c * y + m.tx, py = m.b * x + m.d * y + m.ty;
                minX = std::min(minX, px), maxX = std::max(maxX, px);
                minY = std::min(minY, py), maxY = std::max(maxY, py);
            }
            const double w = std::min(maxX, renderW) - std::max(minX, 0.0);
            const double h = std::min(maxY, renderH) - std::max(minY, 0.0);
            // Both sides are tested because two negative ones would multiply to a positive area.
            // Overlapping layers each add their own area.
            if (w > 0 && h > 0) {
                ++stats.layerFrames;
                area += w * h;
            }
        }
    }
    stats.megapixelFrames = roundedWhole(area / 1'000'000);
    return stats;
}

}  // namespace tavlen::PreviewBench
