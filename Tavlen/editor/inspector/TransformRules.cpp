/*
 * Converts between a clip's stored placement, in fractions of the canvas, and the figures an
 * inspector shows: pixels from the centre and percent of the fitted size. shown() goes one way and
 * the with functions go back, returning a changed copy for the caller to apply. The rest decides
 * what can be reset and keeps crop edges in range.
 */
#include "Tavlen/editor/inspector/TransformRules.h"

#include "model/edits/ClipTransformEdits.h"

#include <algorithm>
#include <cmath>

namespace tavlen::TransformRules {

Shown shown(const EditClip* clip, const EditClip& given, const PlayheadContext& at) {
    Shown s;
    if (!clip) {
        s.rotation = given.rotationDegrees;
        s.opacity = given.opacity * 100;
        return s;
    }
    const KeyframeEdits::ShownValues v = KeyframeEdits::shownAt(*clip, at);
    const ClipPlacement fitted = clip->fittedPlacement(at.canvasWidth, at.canvasHeight);
    // A centre of 0.75 on a canvas 1920 wide shows as 480; withX() turns 480 back into 0.75.
    s.x = (v.placement.centerX - 0.5) * at.canvasWidth;
    s.y = (v.placement.centerY - 0.5) * at.canvasHeight;
    s.scale = v.placement.width / std::max(fitted.width, 0.0001) * 100;
    s.rotation = v.rotation;
    s.opacity = v.opacity * 100;
    return s;
}

ClipPlacement withX(const ClipPlacement& p, double pixels, double canvasWidth) {
    ClipPlacement out = p;
    out.centerX = pixels / std::max(canvasWidth, 1.0) + 0.5;
    return out;
}

ClipPlacement withY(const ClipPlacement& p, double pixels, double canvasHeight) {
    ClipPlacement out = p;
    out.centerY = pixels / std::max(canvasHeight, 1.0) + 0.5;
    return out;
}

ClipPlacement withScale(const ClipPlacement& p, const ClipPlacement& fitted, double percent) {
    // One factor for both sides keeps the proportions. With a fitted width of 0.8, 150 percent and
    // a present width of 0.6, the target is 1.2, so both sides double.
    const double k = fitted.width * std::clamp(percent, 1.0, 400.0) / 100 / std::max(p.width, 0.0001);
    ClipPlacement out = p;
    out.width = p.width * k;
    out.height = p.height * k;
    return out;
}

bool canResetPosition(const EditClip& clip) {
    return clip.placement || KeyframeEdits::hasKeyframes(clip, KeyframeProperty::position);
}
bool canResetScale(const EditClip& clip) {
    return clip.placement || KeyframeEdits::hasKeyframes(clip, KeyframeProperty::scale);
}
bool canResetRotation(const EditClip& clip) {
    // Written as a negation so that a rotation that is not a number also counts as resettable.
    return !(std::fabs(clip.rotationDegrees) < 0.01) || KeyframeEdits::hasKeyframes(clip, KeyframeProperty::rotation);
}
bool canResetOpacity(const EditClip& clip) {
    return !(clip.opacity > 0.999) || KeyframeEdits::hasKeyframes(clip, KeyframeProperty::opacity);
}

std::optional<ClipCrop> presetCrop(double ratio, const MediaSize& displaySize) {
    return ClipTransformEdits::meaningfulCrop(ClipCrop::centered(ratio, displaySize.width, displaySize.height));
}

ClipCrop shownCrop(const EditClip& clip) { return clip.crop.value_or(ClipCrop{}); }

std::optional<ClipCrop> cropWithEdge(const ClipCrop& base, ClipCrop::Edge edge, double percent) {
    // An infinite or NaN entry becomes 0, since std::min alone would not reliably stop a NaN.
    const double held = std::isfinite(percent) ? std::min(percent, edgeUpperPercent(base, edge)) : 0;
    return ClipTransformEdits::meaningfulCrop(base.setting(edge, held / 100));
}

double edgeUpperPercent(const ClipCrop& crop, ClipCrop::Edge edge) {
    return std::max(0.0, 100 * crop.maximum(edge));
}

}  // namespace tavlen::TransformRules
