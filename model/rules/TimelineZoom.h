#pragma once
// Zooming the timeline while one point of the content stays still on screen:
// horizontally a time at an x of the visible area, vertically a place inside a row.

#include "model/timeline/TimelineRowHeights.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct TimelineRowSpec;
struct TimelineRowLayout;

namespace TimelineZoomAnchor {

struct RowSpan {
    std::string id;
    double minY = 0;
    double maxY = 0;
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

struct RowPoint {
    std::string rowID;
    std::optional<double> fraction;  // 0 at the row's top, 1 at its bottom; absent below it
    double belowBottom = 0;          // points under the row's bottom when fraction is absent
    friend bool operator==(const RowPoint&, const RowPoint&) = default;
};

std::vector<RowSpan> rowSpans(const std::vector<TimelineRowLayout>& layouts);
std::optional<RowPoint> rowPoint(double y, const std::vector<RowSpan>& spans);
std::optional<double> y(const RowPoint& point, const std::vector<RowSpan>& spans);

}  // namespace TimelineZoomAnchor

namespace TimelineZoom {

inline constexpr double minimumPixelsPerSecond = 4;
inline constexpr double maximumPixelsPerSecond = 4800;

struct HorizontalAnchor {
    // Absent: the playhead when it is visible, else the middle of the visible area.
    std::optional<double> time;
    double x = 0;  // points within the visible area, with a time
    static HorizontalAnchor fixed(double time, double x) { return {time, x}; }
    static HorizontalAnchor playheadOrCenter() { return {}; }
};

struct VerticalAnchor {
    TimelineZoomAnchor::RowPoint point;
    double viewportY = 0;
    friend bool operator==(const VerticalAnchor&, const VerticalAnchor&) = default;
};

// The zoom a request gives: clamped into range, nothing when it is not finite.
std::optional<double> clampedPixelsPerSecond(double requested);

struct ResolvedAnchor {
    double time = 0;
    double x = 0;
};
// The time that stays put and its x in the visible area, for the current zoom, the
// horizontal scroll offset, the visible width and the playhead.
ResolvedAnchor resolve(const HorizontalAnchor& anchor, double pixelsPerSecond, double scrollX, double visibleWidth,
                       double playhead);

// Where to scroll so that the anchor's time sits at its x at the new zoom.
inline double scrollX(const ResolvedAnchor& anchor, double newPixelsPerSecond) {
    return anchor.time * newPixelsPerSecond - anchor.x;
}

// The row heights after zooming the track rows by a factor: every track row takes the
// reference row's height times the factor, clamped. Nothing when nothing changes: a
// factor that is not finite and positive, no track row, or a non-finite height.
std::optional<TimelineRowHeights> zoomedRowHeights(const std::vector<TimelineRowSpec>& rows, double factor,
                                                   const std::optional<VerticalAnchor>& anchor);

}  // namespace TimelineZoom
}  // namespace tavlen
