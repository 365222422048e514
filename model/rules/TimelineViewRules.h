// The timeline rules: the view's arithmetic and the drag, trim, snap, drop and linkage rules, free of Qt.
#pragma once
// The arithmetic of the timeline view that needs no view: the content size, clamped
// scrolling, paging with the playhead, which ruler steps a repaint draws, when hovering
// moves the preview, and which main-track seams show a transition.

#include "model/timeline/EditClip.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tavlen {

namespace TimelineContent {

inline constexpr double trailingSpace = 320;  // room after the last item
inline constexpr double minimumWidth = 600;

// max(duration x pps + 320, 600), plus the tail of a block drag past the end. A duration or
// zoom that is not finite counts as nothing.
double width(double duration, double pixelsPerSecond, double dragTail = 0);

}  // namespace TimelineContent

namespace TimelineScrollClamp {

// One axis: the wanted origin kept within [lower, max(lower, upper - visible)], where lower and
// upper bound the document on that axis. Content smaller than the visible area stays at lower.
double clamped(double wanted, double lower, double upper, double visible);

}  // namespace TimelineScrollClamp

namespace TimelineFollowPaging {

inline constexpr double leadingBand = 40;    // points from the visible left edge
inline constexpr double trailingBand = 80;   // points from the visible right edge
inline constexpr double minimumInterval = 0.15;  // seconds of playback between two pages
inline constexpr double landing = 0.15;     // the playhead lands this far into the visible width

struct Input {
    double time = 0;           // the clock's new time
    double pixelsPerSecond = 0;
    double visibleLeft = 0;    // the scroll offset
    double viewportWidth = 0;
    bool isPlaying = false;
    bool follows = false;
    double lastFollowTime = -1;
};

// The x to scroll to (before clamping), or none when the playhead stays where it is.
std::optional<double> pageTarget(const Input& input);

}  // namespace TimelineFollowPaging

namespace RulerTicks {

struct Range {
    std::int64_t first = 0;
    std::int64_t last = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

// The step indices a repaint of [clipMinX, clipMaxX] draws on a ruler `width` wide, with `step`
// points between labels: one step more on the left. None when there is nothing to draw, also
// for a zero, negative or non-finite step or clip (a zoom of 0 or NaN draws an empty ruler).
std::optional<Range> visibleSteps(double clipMinX, double clipMaxX, double width, double step);

}  // namespace RulerTicks

namespace TimelineHoverPeek {

// The time a hover at content x previews, or none when the pointer moved half a point or less
// in time from the shown peek (`peek` none: no peek shown).
std::optional<double> target(double x, double pixelsPerSecond, double duration, std::optional<double> peek);

// A click or hover at content x as a time on the timeline: never before 0 or past the end.
double timeAt(double x, double pixelsPerSecond, double duration);

}  // namespace TimelineHoverPeek

}  // namespace tavlen
