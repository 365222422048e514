#pragma once
// Marks the recorded region while a region recording runs: a click-through window over the
// region's screen that dims the rest of the screen and outlines the region in red. It never
// takes the focus or a click and is kept out of the recording.
#include "core/recording/ScreenRecordingCoordinateMapper.h"
#include "core/recording/ScreenRecordingSource.h"

#include <memory>
#include <optional>

class QScreen;
class QWidget;

namespace tavlen {

class RegionMaskView;

class ScreenRecordingRegionIndicator {
public:
    // A shown indicator for a region source on a known display; none for another source,
    // without the display's geometry, when no screen shows the display, or for an empty region.
    static std::unique_ptr<ScreenRecordingRegionIndicator> show(
        const ScreenRecordingSource& source,
        const std::optional<ScreenRecordingCoordinateMapper::DisplayGeometry>& display);
    // An indicator (not yet shown) over `screen` around `hole`, in global coordinates; none
    // unless the screen exists and both sides of the hole are above 0.
    static std::unique_ptr<ScreenRecordingRegionIndicator> create(QScreen* screen, const ScreenRect& hole);
    ~ScreenRecordingRegionIndicator();

    QWidget* panel() const;
    RegionMaskView& maskView() const { return *mask_; }

    // Shows it in front without activating; its X window (0 off X11).
    std::uint32_t orderFront();
    void orderOut();

private:
    ScreenRecordingRegionIndicator() = default;

    std::unique_ptr<QWidget> window_;
    RegionMaskView* mask_ = nullptr;
};

}  // namespace tavlen
