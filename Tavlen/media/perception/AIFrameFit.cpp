/*
 * Converts between visible source rectangles, crop insets and canvas placements, with rectangles
 * and insets as fractions of the source and placements as fractions of the canvas. To fill the
 * canvas, fill picks the largest window of the canvas's shape inside a region, crops to it, and
 * then places whatever the limited crop leaves visible. In the other direction, measure compares a
 * clip's present placement with its fitted one. All of it is computed from the arguments, and the
 * clip passed in is not changed.
 */
#include "Tavlen/media/perception/AIFrameFit.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// The negated test turns NaN into 0 as well as negative values. With the cap of 0.45, two opposite
// insets leave at least a tenth of the picture.
double clampInset(double v) {
    if (!(v > 0)) return 0;
    return std::min(v, AIFrameFit::maximumInset);
}

// The tiny margin lets insets that are mere rounding residue count as no crop.
bool noCrop(const ClipCrop& c) {
    return c.top <= 1e-12 && c.bottom <= 1e-12 && c.leading <= 1e-12 && c.trailing <= 1e-12;
}

}  // namespace

std::optional<ClipCrop> AIFrameFit::cropFor(const TimelineRect& r) {
    ClipCrop c{clampInset(r.y), clampInset(1 - (r.y + r.height)), clampInset(r.x), clampInset(1 - (r.x + r.width))};
    if (noCrop(c)) return std::nullopt;
    return c;
}

TimelineRect AIFrameFit::visibleRect(const std::optional<ClipCrop>& crop) {
    if (!crop) return {0, 0, 1, 1};
    return {crop->leading, crop->top, 1 - crop->leading - crop->trailing, 1 - crop->top - crop->bottom};
}

std::optional<AIFrameFit::Framing> AIFrameFit::fill(const EditClip& clip, double W, double H,
                                                    const TimelineRect& region, FocusPoint focus) {
    if (!clip.info) return std::nullopt;
    const double w = clip.info->displaySize.width, h = clip.info->displaySize.height;
    if (!(W > 0) || !(H > 0) || !(w > 0) || !(h > 0) || !(region.width > 0) || !(region.height > 0))
        return std::nullopt;
    const double A = W / H;
    // The region's shape in source pixels, compared with the canvas shape to see which side limits
    // the window. A 1920 by 1080 source on a 1080 by 1920 canvas has 1.78 against 0.5625, so the
    // full height is kept and the width becomes 0.3164.
    const double a = (region.width * w) / (region.height * h);
    double cropWidth, cropHeight;
    if (a > A) {
        cropHeight = region.height;
        cropWidth = A * h * region.height / w;
    } else {
        cropWidth = region.width;
        cropHeight = region.width * w / A / h;
    }
    // Centres the window on the focus, then slides it back into the region. With that width, a
    // focus at 0.9 gives 0.7418, which is pulled back to 0.6836.
    double x = std::max(focus.x - cropWidth / 2, region.x);
    x = std::min(x, region.x + region.width - cropWidth);
    double y = std::max(focus.y - cropHeight / 2, region.y);
    y = std::min(y, region.y + region.height - cropHeight);

    Framing framing;
    framing.crop = cropFor({x, y, cropWidth, cropHeight});
    framing.replacesMotion = true;
    const TimelineRect V = visibleRect(framing.crop);
    const double sx = W / cropWidth, sy = H / cropHeight;
    // Places the visible part so that the window itself covers the canvas. In the example the left
    // inset stops at 0.45, so the clip starts about 797 pixels left of the canvas and its right
    // edge still meets 1080.
    const double left = sx * (V.x - x), top = sy * (V.y - y), width = sx * V.width, height = sy * V.height;
    ClipPlacement placement{(left + width / 2) / W, (top + height / 2) / H, width / W, height / H};

    EditClip cropped = clip;
    cropped.crop = framing.crop;
    const ClipPlacement fitted = cropped.fittedPlacement(W, H);
    // Half a canvas pixel of tolerance: a placement that close to the fitted one is left out, and
    // the clip stays on its default.
    const double ex = 0.5 / std::max(W, 1.0), ey = 0.5 / std::max(H, 1.0);
    const bool isDefault = std::abs(placement.centerX - fitted.centerX) <= ex &&
                           std::abs(placement.width - fitted.width) <= ex &&
                           std::abs(placement.centerY - fitted.centerY) <= ey &&
                           std::abs(placement.height - fitted.height) <= ey;
    if (!isDefault) framing.placement = placement;
    return framing;
}

AIFrameFit::Measurement AIFrameFit::measure(const EditClip& clip, double W, double H) {
    const ClipPlacement fitted = clip.fittedPlacement(W, H);
    const ClipPlacement p = clip.placement ? *clip.placement : fitted;
    Measurement m;
    const double left = W * (p.centerX - p.width / 2), top = H * (p.centerY - p.height / 2);
    m.fillsFrame = left <= 0.5 && top <= 0.5 && left + W * p.width >= W - 0.5 && top + H * p.height >= H - 0.5;
    // Scale is relative to the fitted size, and a fitted side of 0 counts as 1. The reported scale
    // is the horizontal one; stretched tells when the vertical differs by more than 1 percent of
    // the larger.
    const double sx = fitted.width > 0 ? p.width / fitted.width : 1;
    const double sy = fitted.height > 0 ? p.height / fitted.height : 1;
    m.scale = sx;
    m.stretched = std::abs(sx - sy) > 0.01 * std::max({std::abs(sx), std::abs(sy), 0.0001});
    m.centerX = p.centerX;
    m.centerY = p.centerY;
    if (clip.crop && !noCrop(*clip.crop)) m.crop = clip.crop;
    m.untouched = !clip.placement && !m.crop;
    return m;
}

}  // namespace tavlen
