#pragma once
// How the tracks of a composition are drawn: instructions that cover the timeline without
// gaps, each listing the visible tracks top-most first with a transform, an optional crop (in
// the source track's natural pixels) and an opacity, each a value or a linear ramp.
#include "platform/media/AffineTransform.h"
#include "platform/media/MediaTime.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::media {

// A value, or a linear change from `from` to `to` over `range`; before the range it holds
// `from`, after it `to`.
template <typename T>
struct Ramp {
    T from{};
    T to{};
    std::optional<MediaTimeRange> range;  // none: a single value

    static Ramp value(T v) { return {v, v, std::nullopt}; }
    static Ramp between(T a, T b, MediaTimeRange r) { return {a, b, r}; }
    double progress(double t) const {
        if (!range || range->duration.value <= 0) return t < (range ? range->start.seconds() : 0) ? 0 : 1;
        const double f = (t - range->start.seconds()) / range->duration.seconds();
        return f < 0 ? 0 : (f > 1 ? 1 : f);
    }
};

struct LayerInstruction {
    int trackID = 0;
    Ramp<AffineTransform> transform = Ramp<AffineTransform>::value({});
    std::optional<Ramp<MediaRect>> crop;
    Ramp<double> opacity = Ramp<double>::value(1);

    AffineTransform transformAt(double t) const {
        if (!transform.range) return transform.from;
        return AffineTransform::interpolated(transform.from, transform.to, transform.progress(t));
    }
    std::optional<MediaRect> cropAt(double t) const {
        if (!crop) return std::nullopt;
        if (!crop->range) return crop->from;
        const double f = crop->progress(t);
        auto mix = [f](double u, double v) { return u + (v - u) * f; };
        return MediaRect{mix(crop->from.x, crop->to.x), mix(crop->from.y, crop->to.y),
                         mix(crop->from.width, crop->to.width), mix(crop->from.height, crop->to.height)};
    }
    double opacityAt(double t) const {
        if (!opacity.range) return opacity.from;
        return opacity.from + (opacity.to - opacity.from) * opacity.progress(t);
    }
};

struct VideoCompositionInstruction {
    MediaTimeRange range;
    std::uint32_t backgroundColor = 0xFF000000;  // ARGB
    std::vector<LayerInstruction> layers;        // top-most first
};

struct VideoComposition {
    double renderWidth = 1920, renderHeight = 1080;
    int framesPerSecond = 30;  // the frame duration is 1 / framesPerSecond
    std::vector<VideoCompositionInstruction> instructions;

    // The instruction whose range holds t; the last one for t at or past the end.
    const VideoCompositionInstruction* instruction(double t) const;
};

}  // namespace platform::media
