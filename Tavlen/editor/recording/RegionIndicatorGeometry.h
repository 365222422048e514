#pragma once
// Where the region indicator draws, as pure rules: the recorded region in Qt's global
// coordinates (X11 root space, y down), the hole in the indicator's own coordinates, and the
// red outline that lies just outside the hole.
#include "core/recording/ScreenRecordingCoordinateMapper.h"
#include "core/recording/ScreenRecordingSource.h"

#include <array>
#include <optional>

namespace tavlen {

// The region of a region source on its display, in global coordinates; none for another source
// or without the display's geometry. `mainDisplayHeight` is the line the mapper flips about.
std::optional<ScreenRect> regionIndicatorGlobalRect(
    const ScreenRecordingSource& source, const std::optional<ScreenRecordingCoordinateMapper::DisplayGeometry>& display,
    double mainDisplayHeight);

// The hole in the coordinates of a window covering `screenFrame`; none unless both sides of the
// hole are above 0.
std::optional<ScreenRect> regionMaskHole(const ScreenRect& holeGlobal, const ScreenRect& screenFrame);

inline constexpr double kRegionOutlineWidth = 2;
// The rectangle the outline is stroked along: the hole grown by 1 on every side, so a stroke of
// width 2 covers exactly the two pixels around the hole.
ScreenRect regionOutlineRect(const ScreenRect& hole);
// The four strips the outline's stroke covers (top, bottom, left, right): what is left of the
// window when no compositor can show it translucent.
std::array<ScreenRect, 4> regionOutlineBand(const ScreenRect& hole);

}  // namespace tavlen
