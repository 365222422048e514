#pragma once
// One clip placed in the preview composition: the track that carries its media, where and how
// it sits on a W × H canvas, its stacking layer and the effects the video composition turns
// into ramps (fades, pushes, a wipe, entrance and exit presets).
#include "model/timeline/EditClip.h"
#include "model/timeline/ResolvedClipPreset.h"
#include "Tavlen/media/composition/CompositionFade.h"
#include "platform/media/AffineTransform.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace tavlen {

using platform::media::AffineTransform;
using platform::media::MediaRect;

struct RenderSize {
    double width = 1920;
    double height = 1080;
    friend bool operator==(const RenderSize&, const RenderSize&) = default;
};

// The parts of the placement that a clip whose frame changes over time needs per time.
struct ClipGeometry {
    AffineTransform preferredTransform;
    double boundsOriginX = 0, boundsOriginY = 0;  // top-left of the oriented natural frame
    MediaRect sourceRect;                          // shown part of the oriented frame, after crop
    friend bool operator==(const ClipGeometry&, const ClipGeometry&) = default;
};

struct PushMotion {
    double duration = 0;
    double dx = 0, dy = 0;
    friend bool operator==(const PushMotion&, const PushMotion&) = default;
};

struct WipeMotion {
    double duration = 0;
    ClipTransition direction = ClipTransition::wipeLeft;
    friend bool operator==(const WipeMotion&, const WipeMotion&) = default;
};

struct PlacedClip {
    static constexpr std::int64_t blackLayer = std::numeric_limits<std::int64_t>::min();
    static constexpr std::int64_t whiteLayer = blackLayer + 1;

    EditClip clip;
    int track = 0;  // the composition track's identifier
    AffineTransform transform;
    std::optional<MediaRect> cropRect;  // in the source track's natural, unrotated pixels
    std::optional<ClipGeometry> geometry;
    std::int64_t layer = 0;
    std::optional<CompositionFade> fadeIn;
    std::optional<CompositionFade> fadeOut;
    std::optional<PushMotion> pushIn;
    std::optional<PushMotion> pushOut;
    std::optional<WipeMotion> wipeOut;
    ResolvedClipPreset preset;

    double start() const { return clip.timelineStart; }
    double length() const { return clip.timelineDuration(); }
    double end() const { return clip.timelineEnd(); }

    AffineTransform transformAt(double t, bool includingPush, RenderSize size) const;
    std::pair<double, double> pushOffset(double t) const;
    float opacity(double t, RenderSize size) const;

    friend bool operator==(const PlacedClip&, const PlacedClip&) = default;
};

struct ClipPlacementResult {
    AffineTransform transform;
    std::optional<MediaRect> cropRect;
    std::optional<ClipGeometry> geometry;
};

namespace CompositionPlacement {

// The fixed placement of a clip's source frame (natural size, preferred transform) on the canvas.
ClipPlacementResult placement(const EditClip& clip, double naturalWidth, double naturalHeight,
                              const AffineTransform& preferredTransform, RenderSize size);
// Whether a clip may slide in a push with this transform: no motion preset or rotation keys,
// and a transform that keeps edges horizontal and vertical.
bool canPush(const EditClip& clip, const AffineTransform& transform);
// The transitions of the main track's seams; `mainIndex[i]` is the placed record of main
// clip i, if any. White-fade windows are appended to `whiteRanges`.
void applySeams(const std::vector<EditClip>& mainClips, const std::vector<std::optional<std::size_t>>& mainIndex,
                std::vector<PlacedClip>& placed, RenderSize size,
                std::vector<std::pair<double, double>>& whiteRanges);
// The clips' own video fades and presets, after the seams.
void applyClipFades(const std::vector<EditClip>& mainClips, std::vector<PlacedClip>& placed);
// Drawing order: higher layer first, then the earlier start.
bool drawsAbove(const PlacedClip& a, const PlacedClip& b);

}  // namespace CompositionPlacement

}  // namespace tavlen
