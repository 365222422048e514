/*
 * Checks how a clip drag is planned, resolved and written back. ClipDragPlan::build reads a
 * timeline state and stores the moving members, the spans that block them and the snap candidates;
 * the adding calls return a longer plan. resolve turns a proposed offset in seconds and a zoom
 * into the final offset with its guides and, where one applies, a push or a main insertion.
 * applyClipDrag writes that result into the state. Since resolve is given no state, a plan has to
 * be built again once the clips have changed.
 */
#include "model/tests/rules/RulesFixtures.h"

#include "model/rules/ClipDragApply.h"
#include "model/rules/ClipDragPlan.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavlen;
using namespace tavlen::test;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// An overlay lane holding the dragged clip d and its neighbours; d moves alone.
struct LaneDrag {
    TimelineState state;
    EditClip dragged;
    ClipDragPlan plan;

    // The dragged clip goes in last whatever its start, so the lane need not be in time order. The
    // neighbours come by value, and the caller's list stays as it was.
    LaneDrag(EditClip d, std::vector<EditClip> neighbours, std::vector<double> candidates = {}) : dragged(d) {
        neighbours.push_back(d);
        state.overlayTracks = {lane(neighbours)};
        // The lane must be in place first: build looks d up in the state, and the dereference
        // relies on finding it.
        plan = *ClipDragPlan::build(d.id, state, {d.id}, std::move(candidates), false);
    }
};

}  // namespace

TEST(DragPlanBuild, MembersObstaclesAndMagnet) {
    TimelineState s;
    EditClip a = clipOfLength(0, 2), b = clipOfLength(2, 3), c = clipOfLength(5, 1);
    EditClip o1 = clipOfLength(10, 1), o2 = clipOfLength(1, 2), o3 = clipOfLength(4, 1);
    s.mainClips = {a, b, c};
    s.overlayTracks = {lane({o1, o2, o3})};

    // An id that no clip carries yields no plan, so a caller has to test the result before using
    // it.
    EXPECT_FALSE(ClipDragPlan::build(platform::Uuid::random(), s, {}, {}, false));

    const auto plan = ClipDragPlan::build(b.id, s, {b.id, o3.id, platform::Uuid::random()}, {0, 1}, true);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->draggedID, b.id);
    EXPECT_EQ(plan->draggedSpan, (TimelineSpan{2, 5}));
    EXPECT_EQ(plan->candidates, (std::vector<double>{0, 1}));
    ASSERT_EQ(plan->members.size(), 2u);  // the unknown id is skipped
    // Told apart by id, so the checks hold for either order of the two members.
    for (const auto& m : plan->members) {
        EXPECT_EQ(m.kind, ClipDragPlan::Member::Kind::clip);
        EXPECT_FALSE(m.host);
        if (m.id == b.id) {
            // Obstacles come from the member's own track and leave out moving clips: b gets a and
            // c, and nothing from the overlay lane.
            EXPECT_EQ(m.obstacles, (std::vector<TimelineSpan>{{0, 2}, {5, 6}}));
        } else {
            EXPECT_EQ(m.id, o3.id);
            EXPECT_EQ(m.obstacles, (std::vector<TimelineSpan>{{1, 3}, {10, 11}}));  // sorted by start
        }
    }
    ASSERT_TRUE(plan->magnet);
    ASSERT_EQ(plan->magnet->rest.size(), 2u);
    EXPECT_EQ(plan->magnet->rest[0].id, a.id);
    EXPECT_EQ(plan->magnet->rest[1].id, c.id);
    // o3 moves as well but sits on an overlay lane, so the magnet lists one moving clip for two
    // members.
    ASSERT_EQ(plan->magnet->moving.size(), 1u);
    EXPECT_FALSE(ClipDragPlan::build(b.id, s, {b.id}, {}, false)->magnet);
}

TEST(DragPlanBuild, SelectedItemsAndAttachmentsJoinOnce) {
    TimelineState s;
    EditClip a = clipOfLength(0, 2);
    s.mainClips = {a};
    auto plan = *ClipDragPlan::build(a.id, s, {a.id}, {}, false);
    const auto shapeID = platform::Uuid::random(), textID = platform::Uuid::random(), cueID = platform::Uuid::random(),
               lookID = platform::Uuid::random();
    // The last list repeats the id of a, already a member from build, so 1 + 4 gives five members,
    // not six.
    plan = plan.addingSelected({{shapeID, {1, 2}}}, {{textID, {0, 1}}}, {{cueID, {3, 4}}}, {{lookID, {5, 6}}, {a.id, {0, 2}}});
    ASSERT_EQ(plan.members.size(), 5u);
    using K = ClipDragPlan::Member::Kind;
    EXPECT_EQ(plan.members[1].kind, K::filter);  // looks first, then shapes, texts, cues
    EXPECT_EQ(plan.members[2].kind, K::shape);
    EXPECT_EQ(plan.members[3].kind, K::text);
    EXPECT_EQ(plan.members[4].kind, K::subtitleCue);

    struct Attachment {
        platform::Uuid id;
        TimelineSpan span;
        platform::Uuid host;
    };
    // addingAttachments accepts this local type, so it goes by the field names; renaming one here
    // breaks the call.
    struct Lists {
        std::vector<Attachment> clips, shapes, texts, cues, filters;
    };
    const auto linked = platform::Uuid::random();
    Lists lists;
    // An id listed twice joins once, so together with the new filter the count goes from 5 to 7.
    lists.clips = {{linked, {0, 2}, a.id}, {linked, {0, 2}, a.id}};
    lists.texts = {{textID, {0, 1}, a.id}};  // already a member: not added again
    lists.filters = {{platform::Uuid::random(), {0, 1}, a.id}};
    plan = plan.addingAttachments(lists);
    ASSERT_EQ(plan.members.size(), 7u);
    EXPECT_EQ(plan.members[5].id, linked);
    // The host marks a member that came along with a clip; the members from build have none.
    EXPECT_EQ(plan.members[5].host, a.id);
    EXPECT_TRUE(plan.members[5].obstacles.empty());
    EXPECT_EQ(plan.members[6].kind, K::filter);
}

TEST(DragPlanOffsets, MinimumDeltaAndGroupSpan) {
    // With no members the group span falls back to the dragged span, and a proposal of -10 is held
    // at 0.
    ClipDragPlan empty;
    empty.draggedSpan = {3, 4};
    EXPECT_EQ(empty.minimumDelta(), 0);
    EXPECT_EQ(empty.groupSpan(), (TimelineSpan{3, 4}));
    EXPECT_EQ(empty.allowedDelta(-10), (ClipDragPlan::Allowed{0, 0, inf}));

    ClipDragPlan p;
    p.members = {{platform::Uuid::random(), {2, 3}, {}, ClipDragPlan::Member::Kind::clip, {}},
                 {platform::Uuid::random(), {5, 9}, {}, ClipDragPlan::Member::Kind::text, {}}};
    // The earliest start, 2, limits how far left the group can go; the group span runs from there
    // to the latest end, 9.
    EXPECT_EQ(p.minimumDelta(), -2);
    EXPECT_EQ(p.groupSpan(), (TimelineSpan{2, 9}));
}

TEST(DragPlanOffsets, AllowedDeltaAroundObstacles) {
    // Member 10...12 (2 s) with neighbours 4...8 and 13...15 on its track.
    ClipDragPlan p;
    p.members = {{platform::Uuid::random(), {10, 12}, {{4, 8}, {13, 15}}, ClipDragPlan::Member::Kind::clip, {}}};
    // Forbidden: (4-12, 8-10) = (-8, -2); (13-12, 15-10) = (1, 5).
    struct Case {
        const char* name;
        double proposed;
        ClipDragPlan::Allowed allowed;
    };
    // lower and upper bound the free stretch that holds the result. For 2.5 the ends of (1, 5) are
    // 1.5 and 2.5 away, so delta becomes 1; for 3.5 they are 2.5 and 1.5 away, so it becomes 5.
    // The leftmost stretch begins at -10, where the member starts at time 0.
    const Case cases[] = {
        {"free between neighbours", 0.5, {0.5, -2, 1}},
        {"middle of right interval, nearer low end", 2.5, {1, -2, 1}},
        {"middle of right interval, nearer high end", 3.5, {5, 5, inf}},
        {"exact tie goes low", 3, {1, -2, 1}},
        {"left of everything clamps to time 0", -20, {-10, -10, -8}},
        {"inside left interval near its low end", -7, {-8, -10, -8}},
        {"at an interval end stays", 1, {1, -2, 1}},
    };
    for (const Case& c : cases) {
        const auto a = p.allowedDelta(c.proposed);
        EXPECT_DOUBLE_EQ(a.delta, c.allowed.delta) << c.name;
        EXPECT_DOUBLE_EQ(a.lower, c.allowed.lower) << c.name;
        // Compared exactly, because the tolerant comparison would also take the largest finite
        // double for infinity.
        EXPECT_EQ(a.upper, c.allowed.upper) << c.name;
    }
}

TEST(DragPlanOffsets, TieBelowMinimumGoesHigh) {
    ClipDragPlan p;
    // Both ends are 1.75 s from the proposal, but a delta of -4 would put the clip's start at -1.
    p.members = {{platform::Uuid::random(), {3, 4}, {{0, 2.5}}, ClipDragPlan::Member::Kind::clip, {}}};
    // Forbidden (-4, -0.5); minimum delta -3. A proposal of -2.25 is equally far from both
    // ends, but the low end is below the minimum: it escapes to the high end.
    EXPECT_DOUBLE_EQ(p.allowedDelta(-2.25).delta, -0.5);
}

TEST(DragPlanOffsets, OverlappingStartAndTouchingIntervals) {
    ClipDragPlan overlapping;
    // The blocked range would be (11 - 12, 14 - 10) = (-1, 4), which contains 0. If it counted,
    // the clip could not even stay where it is.
    overlapping.members = {{platform::Uuid::random(), {10, 12}, {{11, 14}}, ClipDragPlan::Member::Kind::clip, {}}};
    EXPECT_EQ(overlapping.allowedDelta(1).delta, 1);  // already overlapping: no obstacle

    // Gap 4...6 between neighbours, member exactly 2 s long: both intervals touch and stay apart.
    ClipDragPlan fit;
    // The blocked ranges are (0 - 12, 4 - 10) = (-12, -6) and (6 - 12, 8 - 10) = (-6, -2). Their
    // ends are free, so -6 remains as a single allowed point; merging the two would lose the exact
    // fit.
    fit.members = {{platform::Uuid::random(), {10, 12}, {{0, 4}, {6, 8}}, ClipDragPlan::Member::Kind::clip, {}}};
    const auto a = fit.allowedDelta(-6);
    EXPECT_DOUBLE_EQ(a.delta, -6);
    EXPECT_DOUBLE_EQ(a.lower, -6);
    EXPECT_DOUBLE_EQ(a.upper, -6);
}

TEST(DragResolve, FreeMoveClampsSnapsAndKeepsOffObstacles) {
    EditClip d = clipOfLength(10, 2);
    // With d at 10...12 the blocked offsets are (-8, -2) and (1, 5). The candidate 7.97 lies
    // inside the left neighbour, 12.96 in the free gap before 13.
    LaneDrag drag(d, {clipOfLength(4, 4), clipOfLength(13, 2)}, {0, 7.97, 12.96});
    struct Case {
        const char* name;
        double proposed;
        double pps;
        double delta;
    };
    // Obstacles have the last word over snapping: -1.98 puts the start at 8.02, the snap to 7.97
    // makes it -2.03, and the obstacle brings it back to -2. In the last case the end at 12.2 is
    // 0.76 from 12.96 while the start at 10.2 is 2.23 from 7.97, so the end snaps and delta is
    // 12.96 - 12.
    const Case cases[] = {
        {"plain move", 0.5, 1000, 0.5},
        {"snap into the left neighbour is clamped back to its end", -1.98, 100, -2},
        {"end snaps to 12.96", 0.98, 100, 0.96},
        {"into the right neighbour escapes to its nearer side", 1.5, 1000, 1},
        {"zoomed out below 1 pps: 7 s reach, nearest edge wins", 0.2, 0.5, 0.96},
    };
    for (const Case& c : cases) EXPECT_NEAR(drag.plan.resolve(c.proposed, c.pps).delta, c.delta, 1e-9) << c.name;
    // An offset that already puts the end on a candidate still reports the guide.
    const auto r = drag.plan.resolve(0.96, 100);
    EXPECT_FALSE(r.mainInsertion);
    EXPECT_FALSE(r.sameTrackPush);
    EXPECT_EQ(r.guides, (std::vector<double>{12.96}));
}

TEST(DragResolve, GroupStopsAtTimeZero) {
    TimelineState s;
    EditClip a = clipOfLength(3, 2);
    s.overlayTracks = {lane({a})};
    auto plan = *ClipDragPlan::build(a.id, s, {a.id}, {}, false);
    // The clip alone could go back 3 s; the text cuts that to 1 s for the whole group.
    plan = plan.addingSelected({}, {{platform::Uuid::random(), {1, 2}}}, {}, {});
    EXPECT_DOUBLE_EQ(plan.resolve(-50, 100).delta, -1);  // the text at 1 s reaches 0

    s.mainClips = {clipOfLength(0, 3), a};
    s.overlayTracks.clear();
    // This needs a new plan: the clip now lies on the main track, which the first plan knows
    // nothing of.
    auto magnet = *ClipDragPlan::build(a.id, s, {a.id}, {}, true);
    const auto r = magnet.resolve(-50, 100);
    // The clip at 0...3 does not hold a back: on the magnet path neighbours do not block, and time
    // 0 is the limit.
    EXPECT_DOUBLE_EQ(r.delta, -3);
    ASSERT_TRUE(r.mainInsertion);
    EXPECT_EQ(r.mainInsertion->index, 0);  // follows the unclamped centre
    EXPECT_FALSE(r.sameTrackPush);
}

TEST(DragResolve, MagnetPathSnapsWithoutObstacles) {
    TimelineState s;
    EditClip a = clipOfLength(0, 4), b = clipOfLength(4, 2), c = clipOfLength(6, 3);
    s.mainClips = {a, b, c};
    auto plan = *ClipDragPlan::build(b.id, s, {b.id}, {0, 9.01}, true);
    const auto r = plan.resolve(3, 100);  // span 7...9 snaps its end to 9.01
    EXPECT_NEAR(r.delta, 3.01, 1e-9);
    EXPECT_EQ(r.guides, (std::vector<double>{9.01}));
    ASSERT_TRUE(r.mainInsertion);
    // The clips at rest are packed without b, a at 0...4 and c at 4...7. The insertion time is
    // therefore 7, the packed end of c, and not the 7.01 that the snapped start would give.
    EXPECT_EQ(r.mainInsertion->index, 2);  // centre 8 passes c's packed centre 5.5
    EXPECT_DOUBLE_EQ(r.mainInsertion->time, 7);
    EXPECT_DOUBLE_EQ(r.mainInsertion->duration, 2);
}

TEST(DragResolve, SameTrackPushIntoShortGap) {
    EditClip d = clipOfLength(20, 3);  // 3 s long
    struct Case {
        const char* name;
        std::vector<EditClip> neighbours;
        double proposed;
        std::optional<SameTrackPush> push;
    };
    // The centre of d is 21.5 plus the offset. -16.5 puts it at 5, in the gap 4...6; d needs 3 s
    // and finds 2, so the push is at 4 by 1. The gap 4...6.9996 is 0.0004 s short, which still
    // counts as long enough. In the last case the centre is at 0.5 in the gap 0...1, so the push
    // is 3 - 1 = 2.
    const Case cases[] = {
        {"gap of 2 s under the centre pushes", {clipOfLength(0, 4), clipOfLength(6, 2)}, -16.5, SameTrackPush{4, 1}},
        {"gap not under the centre", {clipOfLength(0, 4), clipOfLength(6, 2)}, -10, std::nullopt},
        {"gap of 0.0005 s is no gap", {clipOfLength(0, 4), clipOfLength(4.0005, 2)}, -17.5, std::nullopt},
        {"gap long enough for the clip", {clipOfLength(0, 4), clipOfLength(6.9996, 2)}, -15, std::nullopt},
        {"gap at time 0 before the first clip", {clipOfLength(1, 4)}, -21, SameTrackPush{0, 2}},
    };
    for (const Case& c : cases) {
        // The candidate lies 0.01 s after the gap's start in the first case, so a snap after
        // landing would turn -16 into -15.99.
        LaneDrag drag(d, c.neighbours, {4.01});
        const auto r = drag.plan.resolve(c.proposed, 100);
        EXPECT_EQ(r.sameTrackPush, c.push) << c.name;
        if (c.push) {
            EXPECT_DOUBLE_EQ(r.delta, c.push->at - 20) << c.name << ": lands at the gap, unsnapped";
        }
    }
}

TEST(DragResolve, NoPushWhenAnotherMovingClipHasNeighbours) {
    TimelineState s;
    EditClip d = clipOfLength(20, 3), other = clipOfLength(30, 1);
    s.overlayTracks = {lane({clipOfLength(0, 4), clipOfLength(6, 2), d}), lane({other, clipOfLength(40, 1)})};
    // The clip at 40 is an obstacle of other, and that rules out the push d would make on its own.
    auto plan = *ClipDragPlan::build(d.id, s, {d.id, other.id}, {}, false);
    // 5 is where the centre of d comes to lie with the offset below, 21.5 - 16.5.
    EXPECT_FALSE(plan.sameTrackGap(5));
    EXPECT_FALSE(plan.resolve(-16.5, 100).sameTrackPush);
}

TEST(DragApply, FreeMovePushAndMagnetInsertion) {
    {
        SCOPED_TRACE("a free move shifts every member, cues by both ends");
        TimelineState s;
        EditClip d = clipOfLength(10, 2);
        ShapeAnnotation sh = shape(11, 1);
        SubtitleCue line = cue(12, 13);
        s.overlayTracks = {lane({clipOfLength(0, 2), d})};
        s.shapes = {sh};
        s.subtitle = SubtitleDocumentModel();
        s.subtitle.edit().cues = {line};
        ClipDragPlan plan = *ClipDragPlan::build(d.id, s, {d.id}, {}, false);
        // The plan gets these items as id and span, so the spans given here have to agree with the
        // state.
        plan = plan.addingSelected({{sh.id, {11, 12}}}, {}, {{line.id, {12, 13}}}, {});
        // The clip at 0...2 blocks (-12, -8), so -5 goes through unchanged. The last argument
        // matches the magnet setting the plan was built with.
        applyClipDrag(s, plan, plan.resolve(-5, 100), false);
        EXPECT_DOUBLE_EQ(s.overlayTracks[0].clips[1].timelineStart, 5);
        EXPECT_DOUBLE_EQ(s.shapes[0].timelineStart, 6);
        EXPECT_DOUBLE_EQ(s.subtitle->cues[0].start, 7);
        EXPECT_DOUBLE_EQ(s.subtitle->cues[0].end, 8);
    }
    {
        SCOPED_TRACE("a push moves the later clips of the track on and lands in the gap");
        EditClip d = clipOfLength(20, 3), before = clipOfLength(0, 4), after = clipOfLength(6, 2);
        LaneDrag drag(d, {before, after}, {});
        const DragResolution r = drag.plan.resolve(-16.5, 100);
        ASSERT_TRUE(r.sameTrackPush);
        applyClipDrag(drag.state, drag.plan, r, false);
        const auto& clips = drag.state.overlayTracks[0].clips;
        ASSERT_EQ(clips.size(), 3u);
        EXPECT_EQ(clips[0].id, before.id);
        // The lane was stored as before, after, d; applying the push also puts the clips in time
        // order.
        EXPECT_EQ(clips[1].id, d.id);
        EXPECT_DOUBLE_EQ(clips[1].timelineStart, 4);
        EXPECT_EQ(clips[2].id, after.id);
        EXPECT_DOUBLE_EQ(clips[2].timelineStart, 7);  // pushed by 1 s: d needs 3, the gap had 2
    }
    {
        SCOPED_TRACE("with the magnet the moving clip takes its insertion place in track order");
        TimelineState s;
        EditClip a = clipOfLength(0, 4), b = clipOfLength(4, 2), c = clipOfLength(6, 3);
        s.mainClips = {a, b, c};
        ClipDragPlan plan = *ClipDragPlan::build(b.id, s, {b.id}, {}, true);
        const DragResolution r = plan.resolve(3, 100);
        applyClipDrag(s, plan, r, true);
        ASSERT_EQ(s.mainClips.size(), 3u);
        // Index 2 among the clips at rest, a and c, places b at the end. The order is tested here,
        // not the start times.
        EXPECT_EQ(s.mainClips[0].id, a.id);
        EXPECT_EQ(s.mainClips[1].id, c.id);
        EXPECT_EQ(s.mainClips[2].id, b.id);
    }
}
