#pragma once
// Where a block drag aims vertically: the row a dragged clip would move to (another lane,
// the main track, or a new lane in an opened seam), the seam it rests near, and the text row
// a dragged text overlay would move to. Also the edge autoscroll speed of every timeline
// drag and the place of an open seam's gap among the rows. Pure functions of the rows and
// the timeline.

#include "model/rules/TimelineRowSpec.h"
#include "model/rules/TimelineSeams.h"
#include "model/rules/TrackDropTarget.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct TimelineState;

namespace TimelineDragAim {

// A movement of this much or less keeps a drag on its row.
inline constexpr double verticalSlack = 18;
inline constexpr const char* seamRowID = "seam";

struct RowAim {
    std::string id;  // the aimed row's id, or "seam" for an opened gap
    TrackDropTarget target;
    friend bool operator==(const RowAim&, const RowAim&) = default;
};

struct VerticalAim {
    std::optional<RowAim> row;         // none: the clip stays on its track
    std::optional<TimelineSeam> dwell;  // the seam the pointer rests near
    bool inOpenGap = false;
    friend bool operator==(const VerticalAim&, const VerticalAim&) = default;
};

// The aim of a clip drag from the track `from`; `y` on the content. Nothing when the pointer
// moved `verticalSlack` or less, or the clip or its row is gone.
VerticalAim clipAim(const TimelineState& state, const std::vector<TimelineRowSpec>& rows, const platform::Uuid& clipID,
                    TrackSlot from, double translationHeight, double y, const std::optional<TimelineSeam>& openSeam);

// The insertion that an opened seam offers.
RowAim seamAim(const TimelineSeam& seam);

// The text row a dragged text overlay aims at: a row under the pointer other than its own,
// or a new row above every row when the pointer is above them all.
std::optional<int> textDropRow(const TimelineState& state, const std::vector<TimelineRowSpec>& rows,
                               const platform::Uuid& textID, double translationHeight, double y);

// Where the gap of an open seam opens: above the row `rowID`, or after the last row
// (`atEnd`); `top` is the gap's top edge. All empty when no seam is open or it is not one
// of the rows' seams.
struct GapPlacement {
    std::optional<std::string> rowID;
    bool atEnd = false;
    std::optional<double> top;
    friend bool operator==(const GapPlacement&, const GapPlacement&) = default;
};
GapPlacement gapPlacement(const std::vector<TimelineRowSpec>& rows, const std::optional<TimelineSeam>& openSeam);

// The insert line sits in the middle of the 28-point gap below `top`.
inline constexpr double insertLineThickness = 3;
inline double insertLineTop(double gapTop) { return gapTop + 14 - insertLineThickness / 2; }

}  // namespace TimelineDragAim

namespace TimelineAutoScroll {

inline constexpr double horizontalZone = 44;
inline constexpr double verticalZone = 26;
inline constexpr double speed = 900;  // points per second at the edge and beyond
inline constexpr double tick = 1.0 / 60.0;

// The speed along one axis for a pointer at `position` in a viewport `extent` long: grows
// with the square of the depth into the edge zone; negative towards the start or top. An
// extent of two zones or less never scrolls.
double axisVelocity(double position, double extent, double zone);

}  // namespace TimelineAutoScroll

}  // namespace tavlen
