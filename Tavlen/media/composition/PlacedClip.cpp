/*
 * Works out where a clip sits on the canvas and how it moves, fades and joins its neighbours.
 * placement gives the fixed transform and crop, plus the geometry from which transformAt rebuilds
 * the transform of an animated clip at a given time. applySeams then adds pushes, wipes and fades
 * between main clips, and applyClipFades fills in the clip's own fades or preset. transformAt,
 * pushOffset and opacity read this state later. drawsAbove gives the stacking order the seams
 * count on.
 */
#include "Tavlen/media/composition/PlacedClip.h"

#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavlen {

namespace {

// The source rectangle Q of the oriented frame mapped onto D, flipped and turned about D's centre.
AffineTransform placeOnto(const AffineTransform& P, double x0, double y0, const MediaRect& Q, const MediaRect& D,
                          double rotationDegrees, bool flipH, bool flipV) {
    // Guards the divisions by Q's size below; a NaN size ends here as well.
    if (!(Q.width > 0 && Q.height > 0 && D.width > 0 && D.height > 0)) return AffineTransform::identity();
    // Orienting can move the picture away from the origin, so its bounds are shifted back to 0,0
    // first. Q's corner is then moved there, so that scaling leaves it in place.
    AffineTransform t = P.then(AffineTransform::translation(-x0, -y0))
                            .then(AffineTransform::translation(-Q.x, -Q.y))
                            .then(AffineTransform::scale((flipH ? -1 : 1) * D.width / Q.width,
                                                         (flipV ? -1 : 1) * D.height / Q.height));
    // A negative scale leaves the picture on the far side of the origin. With D 400 wide, a point
    // at 100 goes to -100 and this shift brings it to 300.
    if (flipH || flipV) t = t.then(AffineTransform::translation(flipH ? D.width : 0, flipV ? D.height : 0));
    rotationDegrees = EditClip::drawnRotation(rotationDegrees);
    // Tiny turns are dropped. At scale 1 even 0.01 degrees has a sine of about 0.00017, well over
    // the 1e-6 that keepsEdgesAligned tolerates, and would rule out pushes and wipes.
    if (std::fabs(rotationDegrees) > 0.01)
        t = t.then(AffineTransform::translation(-D.width / 2, -D.height / 2))
                .then(AffineTransform::rotation(rotationDegrees * std::numbers::pi / 180))
                .then(AffineTransform::translation(D.width / 2, D.height / 2));
    return t.then(AffineTransform::translation(D.minX(), D.minY()));
}

MediaRect destination(const ClipPlacement& p, RenderSize s) {
    // Placements are centre-based canvas fractions: centre 0.5 and width 0.5 on a 1920-wide canvas
    // give x 480 and width 960.
    return {s.width * (p.centerX - p.width / 2), s.height * (p.centerY - p.height / 2), s.width * p.width,
            s.height * p.height};
}

bool keepsEdgesAligned(const AffineTransform& t) {
    // Upright rectangles stay upright when b and c vanish (no turn or a half turn) or a and d do
    // (a quarter turn). The determinant test rejects transforms that flatten the picture.
    return std::fabs(t.determinant()) > 1e-9 &&
           ((std::fabs(t.b) < 1e-6 && std::fabs(t.c) < 1e-6) || (std::fabs(t.d) < 1e-6 && std::fabs(t.a) < 1e-6));
}

double presetElapsed(const PlacedClip& p, double t) {
    // std::clamp needs its lower bound not above the upper one, hence the max for a clip whose end
    // comes before its start.
    const double tc = std::clamp(t, p.start(), std::max(p.start(), p.end()));
    return std::min(p.length(), std::max(tc - p.start(), 0.0));
}

}  // namespace

ClipPlacementResult CompositionPlacement::placement(const EditClip& clip, double nw, double nh,
                                                    const AffineTransform& P, RenderSize size) {
    const MediaRect R = P.map(MediaRect{0, 0, nw, nh});
    const double w0 = std::fabs(R.width), h0 = std::fabs(R.height);
    // A picture without a size gives an empty result: there is nothing to scale.
    if (!(w0 > 0) || !(h0 > 0)) return {};
    const double x0 = R.minX(), y0 = R.minY();
    const bool cropped = clip.crop && clip.crop->isActive();
    MediaRect Q{0, 0, w0, h0};
    if (cropped) {
        const ClipCrop& c = *clip.crop;
        // At least one pixel stays, however much is cropped: with 1000 pixels, leading 0.6 and
        // trailing 0.5 would leave -100 and give 1. The scale below divides by this size.
        Q = {w0 * c.leading, h0 * c.top, std::max(w0 * (1 - c.leading - c.trailing), 1.0),
             std::max(h0 * (1 - c.top - c.bottom), 1.0)};
    }
    MediaRect D;
    if (isAnimated(clip) || clip.placement) {
        // For an animated clip this is only the placement at its start; transformAt works out the
        // other times from the geometry.
        D = destination(clip.placementAt(clip.timelineStart, size.width, size.height), size);
    } else {
        // Without a placement the cropped picture is fitted whole and centred: 1000 × 1000 on 1920
        // × 1080 gives k 1.08, so 1080 × 1080 at x 420.
        const double k = std::min(size.height / Q.height, size.width / Q.width);
        D = {(size.width - Q.width * k) / 2, (size.height - Q.height * k) / 2, Q.width * k, Q.height * k};
    }
    ClipPlacementResult r;
    r.transform = placeOnto(P, x0, y0, Q, D, clip.rotationDegrees, clip.flippedHorizontally, clip.flippedVertically);
    if (cropped) {
        // The crop is wanted in source pixels before orientation, so the bounds origin is added
        // back and P undone. If P has no inverse, no crop is set.
        if (auto inverse = P.inverted())
            r.cropRect = inverse->map(MediaRect{Q.x + x0, Q.y + y0, Q.width, Q.height}).standardized();
    }
    if (isAnimated(clip)) r.geometry = ClipGeometry{P, x0, y0, Q};
    return r;
}

AffineTransform PlacedClip::transformAt(double t, bool includingPush, RenderSize size) const {
    AffineTransform T = transform;
    // Without a stored geometry the transform is the same at all times, and only a push can still
    // move the clip.
    if (geometry) {
        // Times outside the clip take the value at its nearer end.
        const double tc = std::clamp(t, start(), std::max(start(), end()));
        MediaRect D = destination(clip.placementAt(tc, size.width, size.height), size);
        if (!preset.isNone()) {
            const bool covers = placementCoversCanvas(clip, size.width, size.height);
            // The preset changes the destination rectangle before the transform is built, so crop,
            // flip and rotation apply to the moved picture.
            const ClipPresetTransform state = preset.transform(presetElapsed(*this, t), length(), covers);
            const TimelineRect moved = state.applied(TimelineRect{D.x, D.y, D.width, D.height});
            D = {moved.x, moved.y, moved.width, moved.height};
        }
        double rotation = clip.rotationDegrees;
        // Keyframes are looked up in source time, not timeline time; without a value the clip's
        // own rotation stays.
        if (clip.animation)
            if (auto v = clip.animation->rotation.value(clip.sourceTime(tc))) rotation = *v;
        T = placeOnto(geometry->preferredTransform, geometry->boundsOriginX, geometry->boundsOriginY,
                      geometry->sourceRect, D, rotation, clip.flippedHorizontally, clip.flippedVertically);
    }
    // The push is added last, in canvas pixels, so rotation and scale do not bend its direction.
    // Callers can leave it out to get the resting position.
    if (includingPush) {
        const auto [dx, dy] = pushOffset(t);
        if (dx != 0 || dy != 0) T = T.then(AffineTransform::translation(dx, dy));
    }
    return T;
}

std::pair<double, double> PlacedClip::pushOffset(double t) const {
    double x = 0, y = 0;
    if (pushIn && t < start() + pushIn->duration) {
        const double d = pushIn->duration <= 0.001 ? 0.001 : pushIn->duration;
        // g falls from 1 to 0, so the incoming clip starts at its full offset and comes to rest
        // after the push. Halfway through a 1920-pixel push it is still 960 away.
        const double g = 1 - std::clamp((t - start()) / d, 0.0, 1.0);
        x += pushIn->dx * g, y += pushIn->dy * g;
    }
    if (pushOut && t > end() - pushOut->duration) {
        // The floor of one millisecond keeps the division below from meeting a zero duration.
        const double d = pushOut->duration <= 0.001 ? 0.001 : pushOut->duration;
        const double g = std::clamp((t - (end() - pushOut->duration)) / d, 0.0, 1.0);
        x += pushOut->dx * g, y += pushOut->dy * g;
    }
    return {x, y};
}

float PlacedClip::opacity(double t, RenderSize size) const {
    const double fi = fadeIn ? CompositionFade::incomingLevel(fadeIn->curve, t - start(), fadeIn->duration) : 1;
    const double fo = fadeOut ? CompositionFade::outgoingLevel(fadeOut->curve, end() - t, fadeOut->duration) : 1;
    // The lower of the two fades counts, not their product. Levels of 0.8 and 0.5 with a base
    // opacity of 0.6 give 0.5 × 0.6 = 0.3.
    const double f = std::clamp(std::min(fi, fo), 0.0, 1.0);
    double base = clip.opacity;
    if (clip.animation) {
        const double tc = std::clamp(t, start(), std::max(start(), end()));
        // An animated opacity replaces the clip's fixed one instead of multiplying it.
        if (auto v = clip.animation->opacity.value(clip.sourceTime(tc))) base = std::clamp(*v, 0.0, 1.0);
    }
    float result = static_cast<float>(f) * static_cast<float>(base);
    if (!preset.isNone()) {
        const bool covers = placementCoversCanvas(clip, size.width, size.height);
        result *= static_cast<float>(preset.transform(presetElapsed(*this, t), length(), covers).opacity);
    }
    return result;
}

bool CompositionPlacement::canPush(const EditClip& clip, const AffineTransform& t) {
    // A preset or rotation keyframes change the transform over time, so testing the single
    // transform passed in would not hold for the whole push.
    if (clip.hasMotionPreset()) return false;
    if (clip.animation && !clip.animation->rotation.empty()) return false;
    return keepsEdgesAligned(t);
}

void CompositionPlacement::applySeams(const std::vector<EditClip>& clips,
                                      const std::vector<std::optional<std::size_t>>& mainIndex,
                                      std::vector<PlacedClip>& placed, RenderSize size,
                                      std::vector<std::pair<double, double>>& whiteRanges) {
    const double W = size.width, H = size.height;
    for (std::size_t i = 1; i < clips.size(); ++i) {
        const EditClip& out = clips[i - 1];
        const EditClip& in = clips[i];
        const ClipTransition kind = out.transitionAfter;
        if (kind == ClipTransition::none) continue;
        // Each side gives at most 45% of its length, so the transitions at a clip's two ends
        // cannot meet. A 10 s clip before a 1 s clip with 2 s wanted gives 0.45 s.
        const double d = std::min({0.45 * out.timelineDuration(), 0.45 * in.timelineDuration(), out.transitionDuration});
        if (!(d > 0) || out.isHidden || in.isHidden) continue;
        // mainIndex leads from a clip to its entry in placed, and a clip without one gives null.
        // The pointers stay valid because placed does not grow here.
        PlacedClip* po = i - 1 < mainIndex.size() && mainIndex[i - 1] ? &placed[*mainIndex[i - 1]] : nullptr;
        PlacedClip* pi = i < mainIndex.size() && mainIndex[i] ? &placed[*mainIndex[i]] : nullptr;
        auto linearFades = [&] {
            if (po) po->fadeOut = CompositionFade{d, CompositionFade::Curve::linear};
            if (pi) pi->fadeIn = CompositionFade{d, CompositionFade::Curve::linear};
        };
        switch (kind) {
        case ClipTransition::pushLeft:
        case ClipTransition::pushRight:
        case ClipTransition::pushUp:
        case ClipTransition::pushDown: {
            // Canvas y grows downwards, so up is -1. The direction is that of the outgoing clip.
            const double ux = kind == ClipTransition::pushLeft ? -1 : kind == ClipTransition::pushRight ? 1 : 0;
            const double uy = kind == ClipTransition::pushUp ? -1 : kind == ClipTransition::pushDown ? 1 : 0;
            if (po && pi && canPush(po->clip, po->transform) && canPush(pi->clip, pi->transform)) {
                // Both clips move by a full canvas in step: for pushLeft on 1920 pixels the
                // outgoing one goes from 0 to -1920 while the incoming one goes from 1920 to 0.
                po->pushOut = PushMotion{d, ux * W, uy * H};
                pi->pushIn = PushMotion{d, -ux * W, -uy * H};
            } else {
                linearFades();
            }
            break;
        }
        case ClipTransition::wipeLeft:
        case ClipTransition::wipeRight:
        case ClipTransition::wipeUp:
        case ClipTransition::wipeDown:
            // Only the outgoing clip is changed: it lies above the incoming one and uncovers it as
            // it is cut away. It has to fill the canvas, or the incoming clip would show around it
            // before the border arrives.
            if (po && pi && po->clip.coversCanvas(W, H) && keepsEdgesAligned(po->transform))
                po->wipeOut = WipeMotion{d, kind};
            else
                linearFades();
            break;
        case ClipTransition::crossFade:
        case ClipTransition::blackFade:
        case ClipTransition::whiteFade: {
            const bool outCovers = out.coversCanvas(W, H);
            const bool inCovers = outCovers && in.coversCanvas(W, H);
            CompositionFade::Curve curve = CompositionFade::Curve::linear;
            // The colour fades take the xfadeColor curve only when both clips are placed and fill
            // the canvas; otherwise both sides get the halved curve.
            if (kind != ClipTransition::crossFade)
                curve = outCovers && inCovers && po && pi ? CompositionFade::Curve::xfadeColor
                                                          : CompositionFade::Curve::halved;
            if (po) po->fadeOut = CompositionFade{d, curve};
            // In a cross-fade of two filling clips the lower one stays opaque. Were both at 0.5,
            // the upper would give 0.5 and the lower 0.25, and a quarter of what lies behind would
            // show through.
            if (pi && !(kind == ClipTransition::crossFade && outCovers && inCovers))
                pi->fadeIn = CompositionFade{d, curve};
            // The range is the overlap of the two clips, from the incoming start to the outgoing
            // end.
            if (kind == ClipTransition::whiteFade && po && pi) whiteRanges.emplace_back(in.timelineStart, out.timelineEnd());
            break;
        }
        case ClipTransition::none: break;
        }
    }
}

void CompositionPlacement::applyClipFades(const std::vector<EditClip>& mainClips, std::vector<PlacedClip>& placed) {
    for (PlacedClip& p : placed) {
        std::optional<std::size_t> j;
        // Only layer 0 can hold main clips. Other clips get no index, so both ignore flags stay
        // false and their fades apply in full.
        if (p.layer == 0)
            for (std::size_t k = 0; k < mainClips.size(); ++k)
                if (mainClips[k].id == p.clip.id) {
                    j = k;
                    break;
                }
        const long long jj = j ? static_cast<long long>(*j) : -1;
        // Seam k lies after clip k, so the entrance looks at seam j - 1 and the exit at seam j.
        // Where a transition is in effect, it takes the place of the clip's own effect on that
        // side.
        const bool ignoringEntrance = j && *j > 0 && TimelineState::effectiveTransitionDuration(jj - 1, mainClips) > 0;
        const bool ignoringExit = j && TimelineState::effectiveTransitionDuration(jj, mainClips) > 0;
        const ResolvedClipPreset r = presetTimes(p.clip, ignoringEntrance, ignoringExit);
        auto plain = [](ClipPresetKind k) { return k == ClipPresetKind::none || k == ClipPresetKind::fade; };
        if (plain(r.entrance) && plain(r.exit)) {
            const FadeWindow f = p.clip.effectiveVideoFades();
            const double fi = ignoringEntrance ? 0 : f.fadeIn, fo = ignoringExit ? 0 : f.fadeOut;
            // A fade already set by applySeams stays, so the seams have to be applied first.
            if (fi > 0 && !p.fadeIn) p.fadeIn = CompositionFade{fi, CompositionFade::Curve::linear};
            if (fo > 0 && !p.fadeOut) p.fadeOut = CompositionFade{fo, CompositionFade::Curve::linear};
        } else {
            // One moving side is enough to store the whole resolved preset. The plain fades are
            // then not added, and opacity multiplies in the preset's own level.
            p.preset = r;
        }
    }
}

bool CompositionPlacement::drawsAbove(const PlacedClip& a, const PlacedClip& b) {
    if (a.layer != b.layer) return a.layer > b.layer;
    // In one layer the earlier clip is on top, which puts the outgoing clip above the incoming one
    // during an overlap, as the wipes and cross-fades of applySeams need. Equal starts give false
    // both ways, as a sort's comparison must.
    return a.start() < b.start();
}

}  // namespace tavlen
