#pragma once
// One screen as the region overlay sees it: the Qt screen its window goes on, the display number
// and geometry the recorder knows it by, and the flip line of the bottom-left space.
#include "core/recording/ScreenGeometry.h"
#include "core/recording/ScreenRecordingCoordinateMapper.h"

#include <cstdint>
#include <vector>

class QScreen;

namespace tavlen {

// The region chosen on an overlay: its display, and the rectangle in that display's local points.
struct RegionSelectionResult {
    std::uint32_t displayID = 0;
    ScreenRect rectInPoints;
    bool operator==(const RegionSelectionResult&) const = default;
};

struct RegionOverlayScreen {
    QScreen* screen = nullptr;  // where the window goes; none leaves it to Qt
    std::uint32_t displayID = 0;
    // Bounds in global display space (X root coordinates) and the pixels of the current mode.
    ScreenRecordingCoordinateMapper::DisplayGeometry display;
    double mainDisplayHeightInPoints = 0;
};

// Every screen in Qt's order: bounds = its geometry, pixels = geometry × device pixel ratio;
// the main display is the first at the origin, else the primary screen.
std::vector<RegionOverlayScreen> currentRegionOverlayScreens();

// The height the bottom-left space flips about: that of the first display whose global bounds
// start at (0, 0), else `fallbackHeight`.
double mainDisplayHeight(const std::vector<ScreenRect>& displayBounds, double fallbackHeight);
// The same over Qt's screens, with the primary screen's height (or 0) as the fallback.
double currentMainDisplayHeight();

}  // namespace tavlen
