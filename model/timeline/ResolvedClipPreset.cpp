/*
 * Turns a clip's stored entrance and exit presets into opacity, shift, scale and wipe at a
 * clip-local time. resolve comes first: it joins the stored kinds with the clip's fade lengths,
 * and transform and sampleTimes then work from that result without seeing the clip again.
 * transform answers for one moment, while sampleTimes lists the timeline moments worth evaluating.
 * The remaining functions answer separate questions about a clip's fades, motion and canvas
 * coverage.
 */
#include "model/timeline/ResolvedClipPreset.h"

#include "model/timeline/EditClip.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {
// These kinds follow curves, so values at the two ends of a window don't describe the middle. Fade
// and wipe change linearly and need the ends only.
bool hasInnerSamples(ClipPresetKind k) {
    return k == ClipPresetKind::rise || k == ClipPresetKind::pop || k == ClipPresetKind::zoom;
}
// A NaN fails both comparisons and comes back as NaN.
double clamp01(double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); }
}  // namespace

TimelineRect ClipPresetTransform::applied(const TimelineRect& r) const {
    if (offsetX == 0 && offsetY == 0 && scale == 1) return r;
    // Scaling is about the centre, and the shift is a fraction of the unscaled size. A 100 by 50
    // rectangle at 0, 0 with scale 0.5 and offsetY 0.1 becomes 50 by 25 at 25, 17.5.
    const double midX = r.x + r.width / 2, midY = r.y + r.height / 2;
    const double w = r.width * scale, h = r.height * scale;
    return {midX + offsetX * r.width - w / 2, midY + offsetY * r.height - h / 2, w, h};
}

ResolvedClipPreset ResolvedClipPreset::resolve(const EditClip& clip, bool ignoringEntrance, bool ignoringExit) {
    const ClipPresetAnimation& stored = clip.presetAnimation;
    if (stored.isNone()) return {};
    const FadeWindow fades = clip.effectiveVideoFades();
    const double fadeIn = ignoringEntrance ? 0 : fades.fadeIn;
    const double fadeOut = ignoringExit ? 0 : fades.fadeOut;
    ResolvedClipPreset r;
    // A side keeps its kind only if its fade has a length, so ignoring a side or giving it no fade
    // turns its preset off.
    r.entrance = fadeIn > 0 ? stored.entrance : ClipPresetKind::none;
    r.exit = fadeOut > 0 ? stored.exit : ClipPresetKind::none;
    r.window.fadeIn = stored.entrance != ClipPresetKind::none ? fadeIn : 0;
    r.window.fadeOut = stored.exit != ClipPresetKind::none ? fadeOut : 0;
    // The negated test sends NaN to 0 along with zero and negative values.
    r.intensity = !(stored.intensity > 0) ? 0.0 : std::min(stored.intensity, 1.0);
    return r;
}

ClipPresetTransform ResolvedClipPreset::transform(double t, double D, bool C) const {
    if (isNone() || !(D > 0)) return {};
    const double I = intensity;
    const double A = C ? I * 0.05 : I * 0.16;
    // A clip that covers the canvas pops from larger than full size (1.18 at full intensity)
    // instead of smaller (0.65), so no edge shows.
    const double S = C ? 1 + I * 0.18 : 1 - I * 0.35;
    const double Z = I * 0.12;

    ClipPresetKind kind;
    double p;
    bool entering;
    // The entrance is tested first and wins where the two windows overlap. A NaN time fails both
    // tests and gets the identity.
    if (window.fadeIn > 0 && t < window.fadeIn) {
        kind = entrance;
        p = clamp01(t / window.fadeIn);
        entering = true;
    } else if (window.fadeOut > 0 && t > D - window.fadeOut) {
        kind = exit;
        // Runs backwards, from 1 at the window's start to 0 at the clip's end: with D 10 and a
        // fade-out of 2, t = 9 gives 0.5.
        p = clamp01((D - t) / window.fadeOut);
        entering = false;
    } else {
        return {};
    }
    if (std::isnan(p)) p = 0;
    const double u = 1 - p;
    const double E = 1 - u * u * u;
    const double B = apply(KeyframeEasing::overshoot, p);

    ClipPresetTransform out;
    switch (kind) {
        case ClipPresetKind::none: break;
        case ClipPresetKind::fade: out.opacity = p; break;
        case ClipPresetKind::rise:
            out.opacity = E;
            // Positive is downwards, so the clip rises into place from below and leaves upwards.
            out.offsetY = (entering ? A : -A) * (1 - E);
            break;
        case ClipPresetKind::pop:
            out.opacity = E;
            out.scale = S + (1 - S) * (entering ? B : E);
            break;
        case ClipPresetKind::zoom:
            out.opacity = E;
            out.scale = 1 + Z * (1 - E);
            break;
        case ClipPresetKind::wipe:
            out.wipe = p;
            out.revealsFully = false;
            break;
    }
    if (C) {
        const double off = std::isnan(out.offsetY) ? 0.0 : std::fabs(out.offsetY);
        // Growth is split between both edges, so covering a shift of 0.05 takes a scale of 1.1.
        // With no shift this still holds the scale at 1 or more when the pop's overshoot would dip
        // below it.
        out.scale = std::max(out.scale, 1 + 2 * off);
    }
    return out;
}

std::vector<double> ResolvedClipPreset::sampleTimes(double clipStart, double clipLength,
                                                    ProjectFrameRate frameRate) const {
    std::vector<double> out;
    if (isNone() || !(clipLength > 0)) return out;
    const double frame = 1.0 / frameRate.fps();
    auto inner = [&](double start, double length, ClipPresetKind kind) {
        if (!hasInnerSamples(kind)) return;
        // About one step per frame, at most 120: 10 seconds at 30 fps gives 120 steps, not 300.
        // The loop skips both ends, which the caller has already added.
        const int n = static_cast<int>(std::clamp(std::ceil(length / frame), 1.0, 120.0));
        for (int j = 1; j < n; ++j) out.push_back(start + length * j / n);
    };
    if (window.fadeIn > 0) {
        out.push_back(clipStart);
        out.push_back(clipStart + window.fadeIn);
        inner(clipStart, window.fadeIn, entrance);
    }
    if (window.fadeOut > 0) {
        const double s = clipStart + clipLength - window.fadeOut;
        out.push_back(s);
        out.push_back(s + window.fadeOut);
        inner(s, window.fadeOut, exit);
    }
    // The times are not sorted, and one may repeat where the two windows meet.
    return out;
}

ResolvedClipPreset presetTimes(const EditClip& clip, bool ignoringEntrance, bool ignoringExit) {
    return ResolvedClipPreset::resolve(clip, ignoringEntrance, ignoringExit);
}

// Starts from the clip's own fade durations, not from effectiveVideoFades as resolve does.
FadeWindow presetFadeWindow(const EditClip& clip) {
    FadeWindow w{clip.presetAnimation.entrance != ClipPresetKind::none ? clip.videoFadeInDuration : 0,
                 clip.presetAnimation.exit != ClipPresetKind::none ? clip.videoFadeOutDuration : 0};
    return w.clamped(clip.timelineDuration());
}

bool isAnimated(const EditClip& clip) { return clip.hasKeyframes() || clip.hasMotionPreset(); }

bool placementCoversCanvas(const EditClip& clip, double W, double H) {
    if (!(W > 0) || !(H > 0)) return false;
    if (!(std::fabs(clip.rotationDegrees) <= 0.01)) return false;  // also NaN
    const ClipPlacement p = clip.placement ? *clip.placement : clip.fittedPlacement(W, H);
    const double x = W * (p.centerX - p.width / 2), y = H * (p.centerY - p.height / 2);
    // Half a unit of slack on each side absorbs rounding. A NaN in the placement fails a
    // comparison and gives false.
    return x <= 0.5 && y <= 0.5 && x + W * p.width >= W - 0.5 && y + H * p.height >= H - 0.5;
}

}  // namespace tavlen
