/*
 * Translates placed clips into a video composition: a row of time slices, each listing the layers
 * visible in it with their transform, crop and opacity. The cut set gathers the moments at which a
 * clip starts, ends or changes its motion, and the slices run between neighbouring cuts. Within a
 * slice values are constant or move in a straight line between its two ends, so curved changes
 * need cuts close together. Crops are kept in the source's coordinates, which is why canvas limits
 * pass through inverse transforms.
 */
#include "Tavlen/media/composition/CompositionInstructions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace tavlen {

using platform::media::LayerInstruction;
using platform::media::MediaTime;
using platform::media::MediaTimeRange;
using platform::media::Ramp;
using platform::media::VideoComposition;
using platform::media::VideoCompositionInstruction;

// Samples fall on whole multiples of the step counted from time 0, not from `a`, so different
// clips share the same grid. From 1.01 to 1.1 with step 0.04 this gives 1.01, 1.04, 1.08 and 1.1.
// A multiple within half a millisecond of `b` is left out.
std::vector<double> CompositionSlice::sampleTimes(double a, double b, double step) {
    std::vector<double> out{a};
    if (step > 0 && a < b) {
        for (long long k = static_cast<long long>(std::floor(a / step)) + 1;; ++k) {
            const double t = static_cast<double>(k) * step;
            if (!(t < b - 0.0005)) break;
            out.push_back(t);
        }
    }
    out.push_back(b);
    return out;
}

// Cuts that round to the same tick become one, keeping the smallest time, so no slice is empty and
// each starts where the previous one ends. Cuts past D are dropped, and a D of 0 gives no slices.
std::vector<CompositionSlice> CompositionSlice::slices(const std::set<double>& cuts, double D) {
    std::map<std::int64_t, double> ticks{{0, 0.0}};
    for (double c : cuts) {
        if (!(c > 0 && c <= D)) continue;
        const std::int64_t k = MediaTime::fromSeconds(c).value;
        auto it = ticks.find(k);
        if (it == ticks.end() || c < it->second) ticks[k] = c;
    }
    ticks.try_emplace(MediaTime::fromSeconds(std::max(D, 0.0)).value, D);
    std::vector<CompositionSlice> out;
    for (auto it = ticks.begin(); std::next(it) != ticks.end(); ++it) {
        auto next = std::next(it);
        out.push_back({MediaTimeRange{{it->first}, {next->first - it->first}}, it->second, next->second});
    }
    return out;
}

// Rectangles that don't meet give a sliver of 0.001 instead of a zero or negative size.
MediaRect CompositionInstructions::intersection(const MediaRect& a, const MediaRect& b) {
    const double x = std::max(a.minX(), b.minX()), y = std::max(a.minY(), b.minY());
    return {x, y, std::max(std::min(a.maxX(), b.maxX()) - x, 0.001), std::max(std::min(a.maxY(), b.maxY()) - y, 0.001)};
}

namespace {
bool isLeftLike(ClipTransition d) { return d == ClipTransition::pushLeft || d == ClipTransition::wipeLeft; }
bool isRightLike(ClipTransition d) { return d == ClipTransition::pushRight || d == ClipTransition::wipeRight; }
bool isUpLike(ClipTransition d) { return d == ClipTransition::pushUp || d == ClipTransition::wipeUp; }
bool isDownLike(ClipTransition d) { return d == ClipTransition::pushDown || d == ClipTransition::wipeDown; }
}  // namespace

// The crop stands still until the wipe's edge reaches the picture and again once it has passed.
// Those two moments bend an otherwise straight movement, so each needs a cut.
void CompositionInstructions::addWipeCrossings(const PlacedClip& p, std::set<double>& cuts, RenderSize size) {
    if (!p.wipeOut || !p.cropRect) return;
    const ClipTransition dir = p.wipeOut->direction;
    const bool horizontal = isLeftLike(dir) || isRightLike(dir);
    if (!horizontal && !isUpLike(dir) && !isDownLike(dir)) return;
    const MediaRect m = p.transform.map(*p.cropRect).standardized();
    const double extent = horizontal ? size.width : size.height;
    if (!(extent > 0)) return;
    const double d = p.wipeOut->duration, E = p.end(), ws = E - d;
    const bool fromFar = isLeftLike(dir) || isUpLike(dir);
    for (double v : horizontal ? std::array<double, 2>{m.minX(), m.maxX()} : std::array<double, 2>{m.minY(), m.maxY()}) {
        // For a leftward wipe over the last second before 10, on a canvas 1920 wide with the
        // picture from 480 to 1440, the cuts fall at 9.25 and 9.75.
        const double t = fromFar ? ws + d * (1 - v / extent) : ws + d * v / extent;
        if (ws + 0.0005 < t && t < E - 0.0005) cuts.insert(t);
    }
}

// Keeps the left part of the upright picture, then maps it back through the preferred transform to
// the stored orientation. A fraction of 0.25 of a width of 1920 leaves 480; the width never drops
// below 1.
std::optional<MediaRect> CompositionInstructions::presetWipeCrop(const PlacedClip& p, double f) {
    if (!p.geometry || p.geometry->sourceRect.isEmpty()) return std::nullopt;
    const MediaRect& s = p.geometry->sourceRect;
    const MediaRect r{s.x + p.geometry->boundsOriginX, s.y + p.geometry->boundsOriginY,
                      std::max(s.width * std::clamp(f, 0.0, 1.0), 1.0), s.height};
    auto inverse = p.geometry->preferredTransform.inverted();
    if (!inverse) return std::nullopt;
    return inverse->map(r).standardized();
}

// Starts from the clip's own crop and narrows it for each effect in play: the wipe out, a push,
// then a preset wipe. The result is empty when nothing limits the picture.
std::optional<MediaRect> CompositionInstructions::cropAt(const PlacedClip& p, double t, RenderSize size) {
    std::optional<MediaRect> c = p.cropRect;
    auto narrow = [&c](const MediaRect& r) { c = c ? intersection(r, *c) : r; };
    if (p.wipeOut) {
        const double d = p.wipeOut->duration;
        // Progress is 0 until the wipe begins and 1 at the clip's end: with an end at 10 and a
        // duration of 2, time 9 gives 0.5.
        const double M = std::clamp((t - (p.end() - d)) / std::max(d, 0.001), 0.0, 1.0);
        const TimelineRect visible = maskRect(p.wipeOut->direction, M, size.width, size.height);
        if (auto inverse = p.transform.inverted()) {
            const MediaRect r = inverse->map(MediaRect{visible.x, visible.y, visible.width, visible.height}).standardized();
            c = p.cropRect ? intersection(r, *p.cropRect) : r;
        }
    }
    if (p.pushIn || p.pushOut) {
        // The canvas is mapped back with the transform requested with `false`, whereas the layer
        // itself is drawn with the one requested with `true`.
        if (auto inverse = p.transformAt(t, false, size).inverted())
            narrow(inverse->map(MediaRect{0, 0, size.width, size.height}).standardized());
    }
    if ((p.preset.entrance == ClipPresetKind::wipe || p.preset.exit == ClipPresetKind::wipe) && p.geometry &&
        p.geometry->sourceRect.width > 0 && p.geometry->sourceRect.height > 0) {
        const bool covers = placementCoversCanvas(p.clip, size.width, size.height);
        // Slice ends may lie a rounding error outside the clip, so the elapsed time is held within
        // its length.
        const double elapsed = std::min(p.length(), std::max(t - p.start(), 0.0));
        const ClipPresetTransform state = p.preset.transform(elapsed, p.length(), covers);
        const double fraction = state.revealsFully ? 1 : state.wipe;
        if (auto r = presetWipeCrop(p, fraction)) narrow(*r);
    }
    return c;
}

// Collects the times where a straight ramp has to end. Duplicates and times outside the
// composition may enter here, because slicing merges or drops them.
std::set<double> CompositionInstructions::cutSet(const std::vector<PlacedClip>& placed, ProjectFrameRate frameRate,
                                                 RenderSize size, double D) {
    std::set<double> cuts{0.0, D};
    const double step = 1.0 / frameRate.fps();
    auto addAll = [&cuts](const std::vector<double>& times) { cuts.insert(times.begin(), times.end()); };
    for (const PlacedClip& p : placed) {
        const double S = p.start(), E = p.end(), L = p.length();
        cuts.insert(S);
        cuts.insert(E);
        if (p.fadeIn) {
            const double d = p.fadeIn->duration;
            // This curve isn't made of straight lines, so it is sampled at each frame; the other
            // curves bend at most at the start, middle and end.
            if (p.fadeIn->curve == CompositionFade::Curve::xfadeColor) addAll(CompositionSlice::sampleTimes(S, S + d, step));
            else cuts.insert({S, S + d / 2, S + d});
        }
        if (p.fadeOut) {
            const double d = p.fadeOut->duration;
            if (p.fadeOut->curve == CompositionFade::Curve::xfadeColor) addAll(CompositionSlice::sampleTimes(E - d, E, step));
            else cuts.insert({E - d, E - d / 2, E});
        }
        if (p.pushIn) {
            cuts.insert(S + p.pushIn->duration);
            if (p.geometry) addAll(CompositionSlice::sampleTimes(S, S + p.pushIn->duration, step));
        }
        if (p.pushOut) {
            cuts.insert(E - p.pushOut->duration);
            if (p.geometry) addAll(CompositionSlice::sampleTimes(E - p.pushOut->duration, E, step));
        }
        if (p.wipeOut) {
            cuts.insert(E - p.wipeOut->duration);
            addWipeCrossings(p, cuts, size);
        }
        // The clip's start and end are cuts already, so samples within half a millisecond of them
        // would only add tiny slices.
        auto inside = [&](const std::vector<double>& times) {
            for (double t : times)
                if (t > S + 0.0005 && t < E - 0.0005) cuts.insert(t);
        };
        if (p.clip.animation && p.clip.animation->hasKeys()) {
            std::vector<std::pair<double, double>> windows;
            if (p.fadeIn) windows.emplace_back(S, S + p.fadeIn->duration);
            if (p.fadeOut) windows.emplace_back(E - p.fadeOut->duration, E);
            inside(p.clip.keyframeSampleTimes(frameRate, windows));
        }
        inside(p.preset.sampleTimes(S, L, frameRate));
    }
    return cuts;
}

// Clips that are only audio get no layer, though their times still add cuts. A slice without a
// visible clip keeps its instruction and shows plain black.
std::shared_ptr<VideoComposition> CompositionInstructions::videoComposition(const std::vector<PlacedClip>& placed,
                                                                            ProjectFrameRate frameRate,
                                                                            RenderSize size, double D) {
    auto video = std::make_shared<VideoComposition>();
    video->renderWidth = size.width;
    video->renderHeight = size.height;
    video->framesPerSecond = frameRate.fps();
    std::vector<const PlacedClip*> order;
    for (const PlacedClip& p : placed)
        if (!p.clip.isAudioOnly) order.push_back(&p);
    // Layers are listed from the top down; the stable sort leaves clips in their given order when
    // neither draws above the other.
    std::stable_sort(order.begin(), order.end(),
                     [](const PlacedClip* a, const PlacedClip* b) { return CompositionPlacement::drawsAbove(*a, *b); });
    for (const CompositionSlice& slice : CompositionSlice::slices(cutSet(placed, frameRate, size, D), D)) {
        VideoCompositionInstruction instruction;
        instruction.range = slice.range;
        instruction.backgroundColor = 0xFF000000;
        // Clip starts and ends are cuts, so a slice lies inside or outside a clip as a whole, and
        // its middle decides this away from rounding at the edges.
        const double m = (slice.start + slice.end) / 2, t0 = slice.start, t1 = slice.end;
        for (const PlacedClip* p : order) {
            if (!(p->start() - 0.0005 <= m && m < p->end() + 0.0005)) continue;
            LayerInstruction layer;
            layer.trackID = p->track;
            const AffineTransform T0 = p->transformAt(t0, true, size), T1 = p->transformAt(t1, true, size);
            layer.transform = T0 == T1 ? Ramp<AffineTransform>::value(T0) : Ramp<AffineTransform>::between(T0, T1, slice.range);
            if (auto c0 = cropAt(*p, t0, size)) {
                // If no crop applies at the slice's end, the one from its start is held
                // throughout.
                const MediaRect c1 = cropAt(*p, t1, size).value_or(*c0);
                layer.crop = *c0 == c1 ? Ramp<MediaRect>::value(*c0) : Ramp<MediaRect>::between(*c0, c1, slice.range);
            }
            const double o0 = p->opacity(t0, size), o1 = p->opacity(t1, size);
            // Opacities closer than 0.0005 count as equal, which spares a ramp with no visible
            // change.
            layer.opacity = std::fabs(o0 - o1) < 0.0005 ? Ramp<double>::value(o0) : Ramp<double>::between(o0, o1, slice.range);
            instruction.layers.push_back(layer);
        }
        video->instructions.push_back(std::move(instruction));
    }
    return video;
}

}  // namespace tavlen
