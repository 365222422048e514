#pragma once
// The video composition of a build: the timeline cut wherever a clip's look stops changing
// linearly (per frame inside curved stretches), one instruction per slice with a value or a
// linear ramp of transform, crop and opacity for every visible clip, top-most first.
#include "core/media/ProjectFrameRate.h"
#include "Tavlen/media/composition/PlacedClip.h"
#include "platform/media/MediaTime.h"
#include "platform/media/VideoComposition.h"

#include <memory>
#include <set>
#include <vector>

namespace tavlen {

struct CompositionSlice {
    platform::media::MediaTimeRange range;  // whole ticks
    double start = 0;                       // the exact times the slice was made from
    double end = 0;

    // a, the frame-grid times strictly between a and b (0.5 ms margin before b), then b.
    static std::vector<double> sampleTimes(double a, double b, double step);
    static std::vector<CompositionSlice> slices(const std::set<double>& cuts, double duration);

    friend bool operator==(const CompositionSlice&, const CompositionSlice&) = default;
};

namespace CompositionInstructions {

std::shared_ptr<platform::media::VideoComposition> videoComposition(const std::vector<PlacedClip>& placed,
                                                                    ProjectFrameRate frameRate, RenderSize size,
                                                                    double duration);
std::set<double> cutSet(const std::vector<PlacedClip>& placed, ProjectFrameRate frameRate, RenderSize size,
                        double duration);
// The crop of a placed clip at t (its own crop, a wipe's still visible part, a push's resting
// area, a wiping preset), in natural source pixels.
std::optional<MediaRect> cropAt(const PlacedClip& clip, double t, RenderSize size);
// The moments a wipe's moving border passes the edges of the clip's crop on the canvas.
void addWipeCrossings(const PlacedClip& clip, std::set<double>& cuts, RenderSize size);
std::optional<MediaRect> presetWipeCrop(const PlacedClip& clip, double fraction);
// Never empty: a disjoint pair gives a 0.001-pixel rectangle.
MediaRect intersection(const MediaRect& a, const MediaRect& b);

}  // namespace CompositionInstructions

}  // namespace tavlen
