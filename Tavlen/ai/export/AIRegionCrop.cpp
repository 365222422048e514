/*
 * Turns a rectangle given in fractions of the source picture into a crop on whole pixels and, in
 * fill mode, a placement that makes the crop cover the canvas. regionCrop refuses unusable input,
 * snaps the region outwards, cuts a window of the canvas's aspect from it and compares the
 * resulting placement with the clip's fitted one. The clip itself is left untouched, so the caller
 * has to store the returned framing. framingJSON works the other way: it reads crop and placement
 * off a clip and reports which part of the source is on the canvas.
 */
#include "Tavlen/ai/export/AIRegionCrop.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/export/AIExportNumbers.h"
#include "model/timeline/EditClip.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Slack for fractions that land a hair outside 0 to 1 through floating-point sums such as x +
// width.
constexpr double kTolerance = 1e-12;
// Just under 2, so a region of exactly two pixels whose product comes out as 1.9999999999 still
// passes.
constexpr double kLeastPixels = 1.999999999;
constexpr const char* kInvalid = "region needs a picture with known dimensions and a valid source rectangle.";
constexpr const char* kTooSmall =
    "region (and its fit=fill window) must keep at least 2 source pixels in each dimension. Enlarge it or use fit=fit.";

double six(double value) { return AIExportNumbers::rounded(value, 6); }

// Kinds not listed here do not stop a region from being applied.
bool isMovingPreset(ClipPresetKind kind) {
    return kind == ClipPresetKind::rise || kind == ClipPresetKind::pop || kind == ClipPresetKind::zoom ||
           kind == ClipPresetKind::wipe;
}

bool validRegion(const TimelineRect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
           r.x >= -kTolerance && r.y >= -kTolerance && r.width > 0 && r.height > 0 &&
           r.x + r.width <= 1 + kTolerance && r.y + r.height <= 1 + kTolerance;
}

}  // namespace

// Both sizes must be positive, as the result is divided by them. With W = 100, x = 0.105 and width
// = 0.2, the edges 10.5 and 30.5 move out to 10 and 31, giving x = 0.10 and width = 0.21. The 1e-9
// nudges keep an edge that already lies on a pixel line from jumping a whole pixel through
// rounding error.
TimelineRect snapToSourcePixels(const TimelineRect& r, double W, double H) {
    const double left = std::floor(W * r.x + 1e-9);
    const double top = std::floor(H * r.y + 1e-9);
    const double right = std::min(std::ceil(W * (r.x + r.width) - 1e-9), W);
    const double bottom = std::min(std::ceil(H * (r.y + r.height) - 1e-9), H);
    return {left / W, top / H, (right - left) / W, (bottom - top) / H};
}

AIRegionFraming regionCrop(const AIRegionRequest& request, const EditClip& clip) {
    const TimelineRect& region = request.region;
    const double W = clip.info ? clip.info->displaySize.width : 0;
    const double H = clip.info ? clip.info->displaySize.height : 0;
    // Written as !(value > 0) so that NaN is refused along with zero and negatives. The divisions
    // further down rely on this check.
    if (!clip.info || !(W > 0) || !(H > 0) || !(request.canvasWidth > 0) || !(request.canvasHeight > 0) ||
        !validRegion(region))
        throw AIToolError(kInvalid);
    // Rotation keyframes are tolerated when the same request clears them; a fixed rotation above
    // 0.01 degrees is refused either way.
    const bool rotationKeys = clip.animation && !clip.animation->rotation.empty() && !request.clearsRotationKeys;
    if (std::abs(clip.rotationDegrees) > 0.01 || rotationKeys || isMovingPreset(clip.presetAnimation.entrance) ||
        isMovingPreset(clip.presetAnimation.exit))
        throw AIToolError("region needs a fixed upright frame. Remove the clip's rotation and motion entrance/exit "
                          "first; rotation keyframes can be removed with keyframes=clear.");
    // Measured before snapping, because snapping widens: a region 1.2 pixels wide could otherwise
    // grow to 2 and slip through.
    if (region.width * W < kLeastPixels || region.height * H < kLeastPixels) throw AIToolError(kTooSmall);
    const TimelineRect snapped = snapToSourcePixels(region, W, H);

    TimelineRect window = snapped;
    if (request.fill) {
        const double aspect = request.canvasWidth / request.canvasHeight;
        const double regionAspect = (snapped.width * W) / (snapped.height * H);
        // Shrinks one side of the region to reach the canvas's aspect and keeps the other. A 1000
        // x 500 pixel region on a 1080 x 1920 canvas (aspect 0.5625) keeps its height and gets a
        // window 281.25 pixels wide.
        if (aspect < regionAspect)
            window.width = aspect * snapped.height * H / W;
        else
            window.height = snapped.width * W / aspect / H;
        const double cx = snapped.x + snapped.width / 2;
        const double cy = snapped.y + snapped.height / 2;
        // The window is centred in the region; the clamp only takes up rounding, as the window is
        // no larger than the region.
        window.x = std::min(std::max(snapped.x, cx - window.width / 2), snapped.x + snapped.width - window.width);
        window.y = std::min(std::max(snapped.y, cy - window.height / 2), snapped.y + snapped.height - window.height);
    }
    // Filling may have cut the window too thin even though the region passed: 100 x 2 pixels at
    // aspect 0.5625 leaves a width of 1.125 pixels.
    if (window.width * W < kLeastPixels || window.height * H < kLeastPixels) throw AIToolError(kTooSmall);

    // The window snapped outwards, kept inside the snapped region.
    const TimelineRect outer = snapToSourcePixels(window, W, H);
    const double left = std::max(outer.x, snapped.x);
    const double top = std::max(outer.y, snapped.y);
    const double right = std::min(outer.x + outer.width, snapped.x + snapped.width);
    const double bottom = std::min(outer.y + outer.height, snapped.y + snapped.height);
    if (!(right > left) || !(bottom > top)) throw AIToolError("region has no usable source pixels.");
    const TimelineRect visible{left, top, right - left, bottom - top};
    // The crop holds insets from each edge, not coordinates, so the far edges are subtracted from
    // 1. The max stops rounding from producing a negative inset.
    ClipCrop crop{top, std::max(0.0, 1 - bottom), left, std::max(0.0, 1 - right)};

    AIRegionFraming framing;
    // A region covering the whole picture leaves the crop unset instead of returning four zero
    // insets.
    const bool whole = crop.top <= kTolerance && crop.bottom <= kTolerance && crop.leading <= kTolerance &&
                       crop.trailing <= kTolerance;
    if (!whole) framing.crop = crop;
    if (!request.fill) return framing;

    const double cw = request.canvasWidth, ch = request.canvasHeight;
    // Scales so that the exact window, not the pixel-aligned crop, fills the canvas. In the
    // example above the window spans 359.375 to 640.625 and the crop 359 to 641; at 3.84 canvas
    // pixels per source pixel the crop is placed at -1.44 with width 1082.88. It overhangs the
    // canvas slightly instead of being stretched.
    const double sx = cw / window.width, sy = ch / window.height;
    const double px = (visible.x - window.x) * sx, py = (visible.y - window.y) * sy;
    const double pw = visible.width * sx, ph = visible.height * sy;
    const ClipPlacement placement{(px + pw / 2) / cw, (py + ph / 2) / ch, pw / cw, ph / ch};
    // The clip's old placement is dropped on a copy, so the fitted placement is worked out for the
    // new crop alone.
    EditClip cropped = clip;
    cropped.crop = framing.crop;
    cropped.placement.reset();
    const ClipPlacement fitted = cropped.fittedPlacement(cw, ch);
    // Half a canvas pixel, as a fraction of the canvas. A placement within that distance of the
    // fitted one is left unset.
    const double tx = 0.5 / std::max(cw, 1.0), ty = 0.5 / std::max(ch, 1.0);
    const bool same = std::abs(placement.centerX - fitted.centerX) <= tx && std::abs(placement.width - fitted.width) <= tx &&
                      std::abs(placement.centerY - fitted.centerY) <= ty && std::abs(placement.height - fitted.height) <= ty;
    if (!same) framing.placement = placement;
    // Set for each fill request, even when the fitted placement already does the job.
    framing.replacesMotion = true;
    return framing;
}

JSONValue regionJSON(const TimelineRect& r) {
    return JSONValue::object({{"x", six(r.x)}, {"y", six(r.y)}, {"width", six(r.width)}, {"height", six(r.height)}});
}

JSONValue framingJSON(const EditClip& clip, const std::optional<TimelineRect>& requested, double canvasWidth,
                      double canvasHeight) {
    JSONValue::Object out;
    // A crop that is present but inactive still feeds "region", while the "crop" entry is left
    // out.
    const bool cropped = clip.crop && clip.crop->isActive();
    const ClipCrop crop = clip.crop.value_or(ClipCrop{});
    const TimelineRect region = clip.crop ? TimelineRect{crop.leading, crop.top, 1 - crop.leading - crop.trailing,
                                                         1 - crop.top - crop.bottom}
                                          : TimelineRect{0, 0, 1, 1};
    out["region"] = regionJSON(region);
    const ClipPlacement place = clip.placement ? *clip.placement : clip.fittedPlacement(canvasWidth, canvasHeight);
    out["transform"] = JSONValue::object({{"x", six(place.centerX)},
                                          {"y", six(place.centerY)},
                                          {"width", six(place.width)},
                                          {"height", six(place.height)},
                                          {"rotation", six(clip.rotationDegrees)},
                                          {"opacity", six(clip.opacity)},
                                          {"flip_horizontal", clip.flippedHorizontally},
                                          {"flip_vertical", clip.flippedVertically}});
    if (cropped)
        out["crop"] = JSONValue::object({{"left", six(crop.leading)},
                                         {"right", six(crop.trailing)},
                                         {"top", six(crop.top)},
                                         {"bottom", six(crop.bottom)}});
    if (requested) out["requested_region"] = regionJSON(*requested);
    if (clip.info)
        out["source_display_size"] = JSONValue::object(
            {{"width", six(clip.info->displaySize.width)}, {"height", six(clip.info->displaySize.height)}});

    // A single visible_region can only describe a picture that stands still, so keyframes on
    // position, size or rotation suppress it, as do a fixed rotation and motion presets.
    const bool keyed = clip.animation && (!clip.animation->centerX.empty() || !clip.animation->centerY.empty() ||
                                          !clip.animation->width.empty() || !clip.animation->height.empty() ||
                                          !clip.animation->rotation.empty());
    const double placedX = canvasWidth * (place.centerX - place.width / 2);
    const double placedY = canvasHeight * (place.centerY - place.height / 2);
    const double placedW = canvasWidth * place.width, placedH = canvasHeight * place.height;
    const double left = std::max(placedX, 0.0), top = std::max(placedY, 0.0);
    const double right = std::min(placedX + placedW, canvasWidth), bottom = std::min(placedY + placedH, canvasHeight);
    if (!keyed && std::abs(clip.rotationDegrees) <= 0.01 && !clip.hasMotionPreset() && placedW > 0 && placedH > 0 &&
        right > left && bottom > top) {
        // The visible part as a fraction of the placed picture. On a 1000-wide canvas, a centred
        // placement of width 2 runs from -500 to 1500, so fx = 0.25 and fw = 0.5.
        double fx = (left - placedX) / placedW, fy = (top - placedY) / placedH;
        const double fw = (right - left) / placedW, fh = (bottom - top) / placedH;
        // A flipped clip shows the source's right side on the canvas's left, so the span is
        // mirrored: fx = 0.1 with fw = 0.5 becomes 0.4.
        if (clip.flippedHorizontally) fx = 1 - fx - fw;
        if (clip.flippedVertically) fy = 1 - fy - fh;
        // The fractions so far are relative to the cropped picture; scaling by region brings them
        // back to the full source.
        out["visible_region"] = regionJSON(
            {region.x + fx * region.width, region.y + fy * region.height, fw * region.width, fh * region.height});
    }
    return JSONValue(std::move(out));
}

}  // namespace tavlen
