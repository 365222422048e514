/*
 * Plain arithmetic that takes a recorded region from its display to global coordinates, then into
 * one window's coordinates, and derives the outline around it. No state is kept.
 */
#include "Tavlen/editor/recording/RegionIndicatorGeometry.h"

#include <cmath>

namespace tavlen {

std::optional<ScreenRect> regionIndicatorGlobalRect(
    const ScreenRecordingSource& source, const std::optional<ScreenRecordingCoordinateMapper::DisplayGeometry>& display,
    double mainDisplayHeight) {
    const auto* region = source.asRegion();
    if (!region || !display) return std::nullopt;
    using Mapper = ScreenRecordingCoordinateMapper;
    // Two flips about the same height: first to global coordinates with y up, then to y down.
    // Different heights in the two calls would shift the result vertically.
    const ScreenRect bottomLeft = Mapper::appKitRect(region->rectInPoints, *display, mainDisplayHeight);
    return Mapper::cgRect(bottomLeft, mainDisplayHeight).standardized();
}

std::optional<ScreenRect> regionMaskHole(const ScreenRect& holeGlobal, const ScreenRect& screenFrame) {
    // Negated comparisons, so a NaN side is refused along with zero and negative ones.
    if (!(holeGlobal.width > 0) || !(holeGlobal.height > 0) || !std::isfinite(holeGlobal.x) ||
        !std::isfinite(holeGlobal.y) || !std::isfinite(holeGlobal.width) || !std::isfinite(holeGlobal.height))
        return std::nullopt;
    return holeGlobal.offsetBy(-screenFrame.x, -screenFrame.y);
}

ScreenRect regionOutlineRect(const ScreenRect& hole) {
    return {hole.x - 1, hole.y - 1, hole.width + 2, hole.height + 2};
}

std::array<ScreenRect, 4> regionOutlineBand(const ScreenRect& hole) {
    // The side strips span only the hole's height, so the corners belong to top and bottom. A 200
    // by 50 hole at (100, 100) gets a top strip at (98, 98), 204 by 2.
    const double w = kRegionOutlineWidth;
    return {ScreenRect{hole.x - w, hole.y - w, hole.width + 2 * w, w},
            ScreenRect{hole.x - w, hole.y + hole.height, hole.width + 2 * w, w},
            ScreenRect{hole.x - w, hole.y, w, hole.height}, ScreenRect{hole.x + hole.width, hole.y, w, hole.height}};
}

}  // namespace tavlen
