/*
 * Carries a box from fractions of the source picture to fractions of the canvas. textCoverBox cuts
 * it to the crop, rescales it to the visible part, mirrors it, lays it into the placement, rotates
 * it and trims it to the canvas. The order matters, since each step works in the coordinates the
 * previous one produced.
 */
#include "Tavlen/media/perception/AITextCover.h"


#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tavlen {

std::optional<TimelineRect> textCoverBox(const TimelineRect& box, const EditClip& clip, double W, double H) {
    const ClipCrop crop = clip.crop ? *clip.crop : ClipCrop{};
    const TimelineRect V{crop.leading, crop.top, 1 - crop.leading - crop.trailing, 1 - crop.top - crop.bottom};
    // The negated comparisons reject NaN as well as zero and negative sizes; the divisions below
    // need a positive extent.
    if (!(V.width > 0) || !(V.height > 0)) return std::nullopt;
    const double cx0 = std::max(box.x, V.x), cy0 = std::max(box.y, V.y);
    const double cx1 = std::min(box.x + box.width, V.x + V.width), cy1 = std::min(box.y + box.height, V.y + V.height);
    if (cx1 - cx0 <= 1e-6 || cy1 - cy0 <= 1e-6) return std::nullopt;

    double left = (cx0 - V.x) / V.width, right = (cx1 - V.x) / V.width;
    double top = (cy0 - V.y) / V.height, bottom = (cy1 - V.y) / V.height;
    // Mirroring also swaps the edges: 0.1 to 0.3 becomes 0.7 to 0.9, so left stays below right.
    if (clip.flippedHorizontally) {
        const double l = left;
        left = 1 - right;
        right = 1 - l;
    }
    if (clip.flippedVertically) {
        const double t = top;
        top = 1 - bottom;
        bottom = 1 - t;
    }
    const ClipPlacement p = clip.placement ? *clip.placement : clip.fittedPlacement(W, H);
    double x0 = p.centerX - p.width / 2 + left * p.width;
    double y0 = p.centerY - p.height / 2 + top * p.height;
    double x1 = x0 + (right - left) * p.width;
    double y1 = y0 + (bottom - top) * p.height;

    // Turned in pixels, because equal fractions of width and height differ in length on a
    // non-square canvas. The result is the upright box around the four turned corners.
    if (const double turn = EditClip::drawnRotation(clip.rotationDegrees); std::abs(turn) > 0.01 && W > 0 && H > 0) {
        const double theta = turn * std::numbers::pi / 180;
        const double c = std::cos(theta), s = std::sin(theta);
        double rx0 = INFINITY, ry0 = INFINITY, rx1 = -INFINITY, ry1 = -INFINITY;
        for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
            const double dx = (x - p.centerX) * W, dy = (y - p.centerY) * H;
            const double tx = p.centerX + (c * dx - s * dy) / W, ty = p.centerY + (s * dx + c * dy) / H;
            rx0 = std::min(rx0, tx);
            ry0 = std::min(ry0, ty);
            rx1 = std::max(rx1, tx);
            ry1 = std::max(ry1, ty);
        }
        x0 = rx0, y0 = ry0, x1 = rx1, y1 = ry1;
    }
    // A box wholly off the canvas leaves this step with crossed or equal edges, which the next
    // test rejects.
    x0 = std::max(x0, 0.0), y0 = std::max(y0, 0.0), x1 = std::min(x1, 1.0), y1 = std::min(y1, 1.0);
    if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
    return TimelineRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace tavlen
