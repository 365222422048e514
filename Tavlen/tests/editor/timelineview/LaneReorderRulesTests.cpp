// The lane reorder model: which rows move together, where a dragged row lands, the shifts of
// its neighbours, and the move in the timeline state.

#include "model/edits/LaneOrderEdits.h"
#include "model/rules/LaneReorder.h"
#include "model/rules/TimelineRowSpec.h"
#include "model/timeline/TimelineRowHeights.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

// The first three values after the name go into the layout, the last three are expected from it.
// The shifts have one entry for each row, and the dragged row's own entry stays 0 because it moves
// by the clamped translation instead.
struct LayoutCase {
    const char* name;
    std::vector<double> heights;
    int dragged;
    double translation;
    int target;
    std::vector<double> shifts;
    double clamped;
};

// Rows stand 5 points apart, which makes row 1 start at 60 + 5 = 65 with its centre at 85. The
// dragged row's centre decides: row 0 starts with 30, so 55 down reaches 85 and passes row 1. A
// passed neighbour moves by the dragged row's height plus the gap, here 60 + 5 = 65.
TEST(LaneReorderLayout, TargetShiftsAndClampFollowTheRowCentres) {
    const std::vector<double> h{60, 40, 60};  // tops 0, 65, 110; bottom 170
    // The clamp keeps the dragged row inside the group. Row 0 is 60 high and the group ends at
    // 170, so it can go down 110 at most, whatever the pointer asks for.
    const LayoutCase cases[] = {
        {"46 down: centre 76 stays above row 1's 85", h, 0, 46, 0, {0, 0, 0}, 46},
        {"56 down: centre 86 passes row 1, which moves up", h, 0, 56, 1, {0, -65, 0}, 56},
        {"exactly on a lower row's centre passes it", h, 0, 55, 1, {0, -65, 0}, 55},
        {"exactly on an upper row's centre no longer counts it above: it moves down", h, 1, -55, 0, {45, 0, 0}, -55},
        {"just short of an upper row's centre stays below it", h, 1, -54, 1, {0, 0, 0}, -54},
        {"the top row dragged up stays", h, 0, -30, 0, {0, 0, 0}, 0},
        {"the bottom row dragged down stays", h, 2, 30, 2, {0, 0, 0}, 0},
        {"far down clamps at the last row's bottom", h, 0, 500, 2, {0, -65, -65}, 110},
        {"far up clamps at the first row's top", h, 2, -500, 0, {65, 65, 0}, -110},
        {"a negative index moves nothing", h, -1, 40, 0, {0, 0, 0}, 0},
        {"an index past the rows keeps it", h, 3, 40, 3, {0, 0, 0}, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An index outside the rows must come back without reading the heights: the translation
        // and the shifts stay 0, and the target is 0 for -1 and 3 for 3.
        const LaneReorderContext::Layout l = LaneReorderContext::layout(c.heights, c.dragged, c.translation);
        EXPECT_EQ(l.target, c.target);
        EXPECT_EQ(l.shifts, c.shifts);
        EXPECT_DOUBLE_EQ(l.translation, c.clamped);
    }
}

// Each lane is built anew instead of copied from one, since the rows are later told apart by the
// lanes' ids.
TimelineState lanes(int overlays, int audio) {
    TimelineState s;
    for (int i = 0; i < overlays; ++i) s.overlayTracks.push_back(EditLane{});
    for (int i = 0; i < audio; ++i) s.audioTracks.push_back(EditLane{});
    return s;
}

// A lane alone in its group has nowhere to go, so it gets no context. From two lanes on, each row
// of the group has its own entry: one overlay and three audio lanes give 0 and 3.
TEST(LaneReorderContexts, OnlyGroupsOfTwoOrMoreLanesReorder) {
    struct Case {
        int overlays, audio;
        std::size_t overlayContexts, audioContexts;
    } cases[] = {{1, 1, 0, 0}, {2, 1, 2, 0}, {1, 3, 0, 3}, {3, 2, 3, 2}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.overlays << " overlay, " << c.audio << " audio");
        const TimelineState s = lanes(c.overlays, c.audio);
        const auto rows = TimelineRowSpec::rows(s, TimelineRowHeights{});
        const auto contexts = LaneReorderContext::contexts(rows);
        std::size_t overlay = 0, audio = 0;
        // The conditional yields one of the two counters itself, so the increment lands on the
        // chosen one.
        for (const auto& [id, ctx] : contexts) (ctx.group == TimelineLaneGroup::overlay ? overlay : audio)++;
        EXPECT_EQ(overlay, c.overlayContexts);
        EXPECT_EQ(audio, c.audioContexts);
        EXPECT_FALSE(contexts.contains("main"));
    }
}

TEST(LaneReorderContexts, ListTheGroupTopToBottomWithHeights) {
    TimelineState s = lanes(2, 0);
    TimelineRowHeights heights;
    // Heights are stored by lane id, not by position. Lane 1 gets 80 and the other keeps the
    // default of 54.
    heights.lanes[s.overlayTracks[1].id] = 80;
    const auto rows = TimelineRowSpec::rows(s, heights);
    const auto contexts = LaneReorderContext::contexts(rows);
    const std::string top = "overlay-" + s.overlayTracks[1].id.toString();
    const std::string low = "overlay-" + s.overlayTracks[0].id.toString();
    ASSERT_TRUE(contexts.contains(top));
    const LaneReorderContext& c = contexts.at(top);
    EXPECT_EQ(c.rowIDs, (std::vector<std::string>{top, low}));
    EXPECT_EQ(c.heights, (std::vector<double>{80, 54}));
    EXPECT_EQ(c.displayIndex, 0);
    EXPECT_EQ(contexts.at(low).displayIndex, 1);
    // Overlay rows stand last lane on top.
    EXPECT_EQ(c.laneIndex(0), 1);
    // For overlays the lane index counts against the display: of two rows, the lower one at
    // display index 1 is lane 0. Taking the display index for the lane index would move the wrong
    // lane.
    EXPECT_EQ(c.laneIndex(1), 0);
}

// A row held still while the view scrolls under it still travels over its neighbours, so the
// scrolled distance adds to the pointer's. Row a's centre goes from 30 to 30 + 30 + 26 = 86 and
// passes b's centre at 85; b then moves up by 60 + 5 = 65.
TEST(LaneReorderSession, OffsetsAddTheScrolledDistance) {
    LaneReorderSession s;
    s.context.group = TimelineLaneGroup::audio;
    s.context.rowIDs = {"a", "b", "c"};
    s.context.heights = {60, 40, 60};
    s.rowID = "a";
    s.translation = 30;
    s.scrolled = 26;  // 56 in all: past row b's centre
    EXPECT_EQ(s.targetIndex(), 1);
    EXPECT_DOUBLE_EQ(s.offset("a"), 56);
    EXPECT_DOUBLE_EQ(s.offset("b"), -65);
    EXPECT_DOUBLE_EQ(s.offset("c"), 0);
    EXPECT_DOUBLE_EQ(s.offset("main"), 0) << "rows outside the group never move";
    // Audio rows stand in lane order, so here the display index and the lane index agree, unlike
    // with overlays.
    EXPECT_EQ(s.fromLane(), 0);
    EXPECT_EQ(s.toLane(), 1);
    // The target is worked out from the current values on each call: with 30 alone the centre is
    // at 60, short of 85, and the row falls back to lane 0.
    s.scrolled = 0;
    EXPECT_EQ(s.toLane(), 0);
}

// The target index counts in the list without the moved lane. Moving 0 to 2 first leaves lanes 1
// and 2, then inserts at the end: 1, 2, 0. A target of 10 is cut to 2 and one of -4 to 0, but a
// source outside the list is not cut and nothing moves.
TEST(LaneOrderEdits, MoveTakesTheWholeLaneAndLimitsTheInsert) {
    struct Case {
        const char* name;
        int from, to;
        std::vector<int> order;  // original positions, in the new order
    } cases[] = {
        {"first to last", 0, 2, {1, 2, 0}},
        {"last to first", 2, 0, {2, 0, 1}},
        {"one lower", 1, 0, {1, 0, 2}},
        {"insert past the end appends", 0, 10, {1, 2, 0}},
        {"insert before the start goes first", 2, -4, {2, 0, 1}},
        {"from outside changes nothing", 3, 0, {0, 1, 2}},
        {"negative from changes nothing", -1, 0, {0, 1, 2}},
    };
    for (TimelineLaneGroup group : {TimelineLaneGroup::overlay, TimelineLaneGroup::audio}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TimelineState s = lanes(3, 3);
            auto& list = group == TimelineLaneGroup::overlay ? s.overlayTracks : s.audioTracks;
            // Each lane gets a different mark in a different field, so comparing whole lanes shows
            // both a wrong order and a lane that lost its settings on the way.
            list.edit(0).isHidden = true;
            list.edit(1).colorIndex = 4;
            list.edit(2).volume = 0.5;
            const std::vector<EditLane> before = list.get();
            // Copied after the marks are set and before the move, to show below that the other
            // group keeps its lanes.
            const TimelineState untouched = s;
            LaneOrderEdits::moveLane(s, group, c.from, c.to);
            const auto& after = group == TimelineLaneGroup::overlay ? s.overlayTracks : s.audioTracks;
            ASSERT_EQ(after.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i], before[static_cast<std::size_t>(c.order[i])]);
            const auto& other = group == TimelineLaneGroup::overlay ? s.audioTracks : s.overlayTracks;
            EXPECT_EQ(other, group == TimelineLaneGroup::overlay ? untouched.audioTracks : untouched.overlayTracks);
        }
    }
}

}  // namespace
}  // namespace tavlen
