/*
 * Works out the geometry of a header drag from row heights alone, without changing the timeline.
 * contexts() snapshots each row's group. A session holds one such snapshot and passes its heights,
 * display index and effective translation to layout(), which yields the target, the neighbours'
 * shifts and the dragged row's offset. Nothing is cached, so each query computes the layout again.
 */
#include "model/rules/LaneReorder.h"

#include "model/rules/TimelineRowSpec.h"

#include <algorithm>

namespace tavlen {

std::map<std::string, LaneReorderContext> LaneReorderContext::contexts(const std::vector<TimelineRowSpec>& rows) {
    std::map<std::string, LaneReorderContext> out;
    for (TimelineLaneGroup group : {TimelineLaneGroup::overlay, TimelineLaneGroup::audio}) {
        const TrackSlot::Kind kind = group == TimelineLaneGroup::overlay ? TrackSlot::Kind::overlay : TrackSlot::Kind::audio;
        LaneReorderContext base;
        base.group = group;
        for (const TimelineRowSpec& r : rows)
            if (r.slot && r.slot->kind == kind) {
                base.rowIDs.push_back(r.id);
                base.heights.push_back(r.height);
            }
        if (base.rowIDs.size() < 2) continue;
        for (std::size_t i = 0; i < base.rowIDs.size(); ++i) {
            LaneReorderContext c = base;
            c.displayIndex = static_cast<int>(i);
            out.emplace(base.rowIDs[i], std::move(c));
        }
    }
    return out;
}

LaneReorderContext::Layout LaneReorderContext::layout(const std::vector<double>& heights, int k, double t) {
    const int n = static_cast<int>(heights.size());
    Layout out;
    out.shifts.assign(heights.size(), 0.0);
    if (k < 0) return out;
    // An index past the end returns itself as the target with zero shifts, so the caller sees no
    // move.
    if (k >= n) {
        out.target = k;
        return out;
    }
    std::vector<double> top(heights.size(), 0.0);
    for (int i = 1; i < n; ++i) top[i] = top[i - 1] + heights[i - 1] + rowGap;
    const double bottom = top[n - 1] + heights[n - 1];
    // The dragged row may travel from the group's top edge to its bottom edge. The inner max keeps
    // the upper bound from falling below the lower one, which std::clamp requires.
    const double c = std::clamp(t, -top[k], std::max(-top[k], bottom - (top[k] + heights[k])));
    const double centre = top[k] + heights[k] / 2 + c;
    int target = 0;
    for (int i = 0; i < n; ++i) {
        if (i == k) continue;
        const double other = top[i] + heights[i] / 2;
        // Rows below count as passed on equal centres, because the clamp stops there. With two
        // rows of height 20, dragging row 0 down is capped at 25; its centre becomes 35, equal to
        // row 1's, and the target is 1.
        if (i < k ? other < centre : other <= centre) ++target;
    }
    const double room = heights[k] + rowGap;
    for (int i = 0; i < n; ++i) {
        // Rows between the old and new place slide by the dragged row's height plus one gap,
        // closing the hole it left and opening one at the target.
        if (target <= i && i < k) out.shifts[i] = room;
        else if (k < i && i <= target) out.shifts[i] = -room;
    }
    out.target = target;
    out.translation = c;
    return out;
}

int LaneReorderContext::laneIndex(int display) const {
    const int n = static_cast<int>(rowIDs.size());
    // With three overlay rows, display 0 is lane 2 and display 2 is lane 0.
    return group == TimelineLaneGroup::audio ? display : n - 1 - display;
}

LaneReorderContext::Layout LaneReorderSession::layout() const {
    return LaneReorderContext::layout(context.heights, context.displayIndex, effectiveTranslation());
}

double LaneReorderSession::offset(const std::string& row) const {
    const auto it = std::find(context.rowIDs.begin(), context.rowIDs.end(), row);
    if (it == context.rowIDs.end()) return 0;
    const auto i = static_cast<std::size_t>(it - context.rowIDs.begin());
    const LaneReorderContext::Layout l = layout();
    if (static_cast<int>(i) == context.displayIndex) return l.translation;
    return i < l.shifts.size() ? l.shifts[i] : 0;
}

}  // namespace tavlen
