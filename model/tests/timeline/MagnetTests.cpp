/*
 * Checks how clips on the main track are packed end to end, with transitions overlapping their
 * neighbours, and when the magnet applies that packing. The timing tests call TimelineState
 * directly for capped transition lengths and packed starts. The settle tests pass the edited state
 * and the one before it; settle changes the first in place and returns how many clips moved
 * noticeably. A last test checks the geometry of the magnet symbol.
 */
#include "model/timeline/MainMagnet.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

using namespace tavlen;

namespace {
// A transition belongs to the clip before the cut, and length is in source seconds, so speed 2
// halves the time on the timeline.
EditClip clip(double length, double start = 0, ClipTransition t = ClipTransition::none, double td = 0.5,
              double speed = 1) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.sourceDuration = length;
    c.timelineStart = start;
    c.transitionAfter = t;
    c.transitionDuration = td;
    c.speed = speed;
    return c;
}
}  // namespace

TEST(TransitionTiming, EffectiveDurationIsCappedAt45Percent) {
    const auto x = ClipTransition::crossFade;
    struct Case {
        std::vector<EditClip> clips;
        long long index;
        double expected;
    };
    // The cap is 45% of the shorter neighbour's timeline length: 0.45 * 3 = 1.35 for a 10 s and a
    // 3 s clip. An index without a following clip gives 0, and so does a negative one.
    const Case cases[] = {
        {{clip(10, 0, x, 2), clip(3)}, 0, 1.35},
        {{clip(10, 0, x, 1), clip(3)}, 0, 1},
        {{clip(3), clip(10, 0, x, 2)}, 1, 0},        // after the last clip
        {{clip(10, 0, x, 2), clip(3)}, -1, 0},
        {{clip(10, 0, x, 2), clip(3)}, 5, 0},
        {{clip(10, 0, ClipTransition::none, 3), clip(10)}, 0, 0},
        {{clip(1, 0, x, 100, 0), clip(100)}, 0, 9},   // speed 0: 20 s long, cap 9 s
        {{clip(4, 0, x, 1), clip(2)}, 0, 0.9},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TimelineState::effectiveTransitionDuration(c.index, c.clips), c.expected) << c.index;
}

TEST(TransitionTiming, PackedStarts) {
    const auto x = ClipTransition::crossFade;
    struct Case {
        std::vector<EditClip> clips;
        std::vector<double> expected;
    };
    // The clips' own starts are ignored, so the 7 and the 100 have no effect. Each start is the
    // previous one plus that clip's length minus its transition: 4 - 1 = 3, then 3 + 6 = 9. The
    // last row uses the capped 0.9, giving 3.1.
    const Case cases[] = {
        {{}, {}},
        {{clip(4, 7, x, 1), clip(6), clip(2)}, {0, 3, 9}},
        {{clip(8, 0, ClipTransition::none, 0.5, 2), clip(10)}, {0, 4}},
        {{clip(5, 0), clip(5, 100)}, {0, 5}},
        {{clip(4, 0, x, 1), clip(2)}, {0, 3.1}},
    };
    for (const auto& c : cases) {
        const auto got = TimelineState::packedStarts(c.clips);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-12);
    }
}

TEST(MainMagnetSettle, PacksOnlyWhenAsked) {
    TimelineState off;
    off.mainClips = {clip(2, 3)};
    TimelineState on = off;
    on.mainMagnet = true;

    // Switched on: the clip at 3 s moves to 0.
    TimelineState a = on;
    EXPECT_EQ(MainMagnet::settle(a, off), 1);
    EXPECT_EQ(a.mainClips[0].timelineStart, 0);

    // Magnet off: nothing happens.
    TimelineState b = off;
    EXPECT_EQ(MainMagnet::settle(b, off), 0);
    EXPECT_EQ(b.mainClips[0].timelineStart, 3);

    // On in both states with unchanged slots: gaps stay, even after a volume edit.
    TimelineState c = on;
    // Volume and overlay tracks are not part of a slot, so these edits do not trigger packing and
    // the gap before 3 s survives.
    c.mainClips.edit(0).volume = 0.3;
    c.overlayTracks.push_back(EditLane{});
    EXPECT_EQ(MainMagnet::settle(c, on), 0);
    EXPECT_EQ(c.mainClips[0].timelineStart, 3);

    // Empty main track.
    TimelineState empty;
    empty.mainMagnet = true;
    EXPECT_EQ(MainMagnet::settle(empty, TimelineState{}), 0);
}

TEST(MainMagnetSettle, ReorderRepacksAndCountsRealMoves) {
    TimelineState before;
    before.mainMagnet = true;
    before.mainClips = {clip(4, 0), clip(2, 4)};
    TimelineState after = before;
    // Packing follows the order in the list, not the stored starts. The 2 s clip goes from 4 to 0
    // and the 4 s clip from 0 to 2, so both count.
    std::swap(after.mainClips.edit(0), after.mainClips.edit(1));
    EXPECT_EQ(MainMagnet::settle(after, before), 2);
    EXPECT_EQ(after.mainClips[0].timelineStart, 0);
    EXPECT_EQ(after.mainClips[1].timelineStart, 2);

    // A move of 0.5 ms or less happens but is not counted.
    TimelineState nudged = before;
    // A changed start is enough to trigger repacking: the clip returns to exactly 4, but its 0.4
    // ms move stays out of the count.
    nudged.mainClips.edit(1).timelineStart = 4.0004;
    EXPECT_EQ(MainMagnet::settle(nudged, before), 0);
    EXPECT_EQ(nudged.mainClips[1].timelineStart, 4);

    // A transition on the last clip changes nothing.
    TimelineState last = before;
    last.mainClips.edit(1).transitionAfter = ClipTransition::crossFade;
    EXPECT_EQ(MainMagnet::settle(last, before), 0);

    EXPECT_EQ(MainMagnet::slots(before).size(), 2u);
    EXPECT_EQ(MainMagnet::slots(before)[1].duration, 2);
}

#include "model/timeline/TimelineMagnetSymbol.h"

TEST(MagnetSymbol, ScaledAndCentredInTheRectangle) {
    EXPECT_TRUE(TimelineMagnetSymbol::path({0, 0, 0, 10}).isEmpty());
    const ShapePath p = TimelineMagnetSymbol::path({100, 0, 64, 32});  // s = 2, box centred at (132, 16)
    ASSERT_FALSE(p.isEmpty());
    const auto& e = p.elements();
    // The box is 32 wide, so its left edge is 132 - 16 = 116. The first point, (3, 2) in symbol
    // units, lands at (122, 4).
    EXPECT_EQ(e.front().points[0], (ShapePoint{116 + 3 * 2, 0 + 2 * 2}));
    EXPECT_EQ(e.back().points[0], (ShapePoint{116 + 13 * 2, 5 * 2}));
    int closes = 0;
    for (const auto& el : e) closes += el.kind == ShapePath::ElementKind::close;
    EXPECT_EQ(closes, 1);
}
