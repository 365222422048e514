#pragma once
// Every geometric rule of screen recording: the three coordinate spaces, the region drag, the
// smallest usable region and the pixel size a display, region or window is encoded at.
//
// The spaces, all in points:
// - bottom-left space: origin at the bottom-left corner of the main display, y upward (the
//   "AppKit" space; nothing on Linux uses it natively, the region overlay may);
// - global display space: origin at the top-left corner of the main display, y downward (X11's
//   root-window coordinates);
// - display-local space: global space moved so that one display's top-left corner is the origin.
//   A region source carries its rectangle in this space.
// The main display's height in points is the line the first two spaces flip about.
#include "core/recording/ScreenGeometry.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace tavlen {

struct ScreenRecordingCoordinateMapper {
    ScreenRecordingCoordinateMapper() = delete;

    // No side of an encoded recording is longer, in pixels.
    static constexpr int hardwareEncoderMaxSide = 4096;
    // The smallest side of a usable region, in points.
    static constexpr int minimumRegionSide = 64;

    struct DisplayGeometry {
        // The display's rectangle in global display space.
        ScreenRect boundsInPoints;
        // The pixel size of the display's current mode.
        ScreenSize pixelSize;

        // Pixels per point, the same on both axes; 1 when the bounds have no width.
        double pointPixelScale() const;

        // The bounds compare as areas: the same rectangle whatever the sign of its sides.
        bool operator==(const DisplayGeometry& other) const;
    };

    // Between global and bottom-left space; the flip is its own inverse.
    static ScreenRect appKitRect(const ScreenRect& fromCG, double mainDisplayHeightInPoints);
    static ScreenRect cgRect(const ScreenRect& fromAppKit, double mainDisplayHeightInPoints);

    // A bottom-left rectangle in display-local space; none when it has no width or height or
    // does not lie wholly on the display.
    static std::optional<ScreenRect> displayLocalRect(const ScreenRect& fromAppKit, const DisplayGeometry& display,
                                                      double mainDisplayHeightInPoints);
    // A global rectangle moved into display-local space, unchecked.
    static ScreenRect displayLocalRect(const ScreenRect& fromGlobalCG, const DisplayGeometry& display);
    static ScreenRect appKitRect(const ScreenRect& fromDisplayLocal, const DisplayGeometry& display,
                                 double mainDisplayHeightInPoints);

    // Whether a display-local rectangle lies on the display.
    static bool isWithinDisplay(const ScreenRect& rect, const DisplayGeometry& display);
    // A global rectangle cut to the display; null when they do not meet.
    static ScreenRect clamp(const ScreenRect& rect, const DisplayGeometry& display);

    // Each side floored to an even whole number of pixels, at least 2.
    static ScreenSize evenPixels(const ScreenSize& size);
    // Scaled down, keeping the aspect ratio, until the longer side is at most maxSide; then even.
    static ScreenSize fitToHardwareEncoder(const ScreenSize& size, double maxSide);
    static ScreenSize captureSize(const ScreenSize& forRegionInPoints, const DisplayGeometry& display);
    static ScreenSize captureSize(const DisplayGeometry& forFullDisplay);

    // The region overlay's first selection: centred, 0.6 of the bounds, of the ratio (width over
    // height; 16:9 when none or not positive), in whole points.
    static ScreenRect defaultRegion(const ScreenRect& in, std::optional<double> ratio);
    // The rectangle dragged from anchor to current, held to the ratio when one is given, the
    // anchor at the corner where the drag began.
    static ScreenRect regionRect(const ScreenPoint& anchor, const ScreenPoint& current, std::optional<double> ratio);
    // The same, kept inside the bounds: the pointer is held inside them, and a drag that began
    // outside them is cut to them.
    static ScreenRect regionRect(const ScreenPoint& anchor, const ScreenPoint& current, std::optional<double> ratio,
                                 const ScreenRect& bounds);

    // |width / height − expected| / expected; infinity when the height or expected is not positive.
    static double ratioDeviation(const ScreenSize& size, double expected);
    // Both sides at least minimumRegionSide.
    static bool isUsableRegion(const ScreenRect& rect);
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::ScreenRecordingCoordinateMapper::DisplayGeometry> {
    std::size_t operator()(const tavlen::ScreenRecordingCoordinateMapper::DisplayGeometry& d) const noexcept;
};
