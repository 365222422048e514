#pragma once
// Reordering lanes by dragging their headers: which rows move together, where the dragged
// row lands and how far every row of its group is shifted while the drag runs. Overlay lanes
// move only among overlay lanes, audio lanes among audio lanes.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct TimelineRowSpec;

enum class TimelineLaneGroup { overlay, audio };

struct LaneReorderContext {
    TimelineLaneGroup group = TimelineLaneGroup::overlay;
    std::vector<std::string> rowIDs;  // the group's rows, top to bottom
    std::vector<double> heights;      // their displayed heights, same order
    int displayIndex = 0;             // this row's place in rowIDs
    friend bool operator==(const LaneReorderContext&, const LaneReorderContext&) = default;

    static constexpr double rowGap = 5;

    // One context per row of a group of at least two lanes, by row id.
    static std::map<std::string, LaneReorderContext> contexts(const std::vector<TimelineRowSpec>& rows);

    struct Layout {
        int target = 0;
        std::vector<double> shifts;  // per row; 0 for the dragged one
        double translation = 0;      // the dragged row's, kept within the group
        friend bool operator==(const Layout&, const Layout&) = default;
    };
    // Where the row at `dragged` lands when moved by `translation` (downward positive).
    static Layout layout(const std::vector<double>& heights, int dragged, double translation);

    // The lane index a display index stands for: overlay rows are shown last lane on top.
    int laneIndex(int display) const;
};

struct LaneReorderSession {
    LaneReorderContext context;
    std::string rowID;
    double startY = 0;         // where the drag began in the header column; identifies it
    double originScrollY = 0;  // the vertical scroll offset when it began
    double translation = 0;    // the pointer's own movement
    double scrolled = 0;       // how far the timeline scrolled under it since
    friend bool operator==(const LaneReorderSession&, const LaneReorderSession&) = default;

    static constexpr double animationSeconds = 0.15;

    // The pointer's movement plus the scrolled distance, so the row stays under the pointer.
    double effectiveTranslation() const { return translation + scrolled; }
    LaneReorderContext::Layout layout() const;
    int targetIndex() const { return layout().target; }
    // How far a row is drawn moved while this session runs; 0 for rows outside the group.
    double offset(const std::string& rowID) const;
    // The lane indexes the drag takes from and would insert at.
    int fromLane() const { return context.laneIndex(context.displayIndex); }
    int toLane() const { return context.laneIndex(targetIndex()); }
};

}  // namespace tavlen
