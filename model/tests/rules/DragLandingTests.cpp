#include "model/tests/rules/RulesFixtures.h"

#include "model/rules/ClipDragApply.h"
#include "model/rules/ClipDragPlan.h"
#include "model/rules/TimelineDragAim.h"
#include "model/rules/TimelineRowSpec.h"
#include "model/timeline/TimelineRowHeights.h"

#include <map>

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::test;
using namespace tavlen::ClipDragLanding;

namespace {

// A 4 s clip on overlay lane 0 and, on lane 1, a clip holding [10, 14).
struct TwoLanes {
    TimelineState state;
    EditClip dragged = clipOfLength(20, 4);
    EditClip blocker = clipOfLength(10, 4);
    TwoLanes() { state.overlayTracks = {lane({clipOfLength(0, 2), dragged}), lane({blocker})}; }
    ClipDragPlan plan() const { return *ClipDragPlan::build(dragged.id, state, {dragged.id}, {}, false); }
    DragResolution to(double start) const {
        DragResolution r;
        r.delta = start - dragged.timelineStart;
        return r;
    }
};

}  // namespace

TEST(DragCollisionRule, BeforeOrAfterByTheWantedCentre) {
    struct Case {
        double desired, minimum, lands;
    };
    // A clip 4 s long beside [10, 14).
    for (const Case& c : std::vector<Case>{{9, 0, 6},     // centre 11 before 12, and 6 keeps the minimum
                                           {11, 0, 14},   // centre 13 after 12
                                           {9, 7, 14},    // 6 would break the minimum
                                           {11, 7, 14},
                                           {2, 0, 2},     // no overlap: stays
                                           {14, 0, 14},   // touching is not overlapping
                                           {-3, 0, 0},    // never before 0
                                           {5, -2, 5}}) {
        SCOPED_TRACE(::testing::Message() << "wanted " << c.desired << ", minimum " << c.minimum);
        EXPECT_DOUBLE_EQ(freeStart({{10, 14}}, 4, c.desired, c.minimum), c.lands);
    }
}

namespace {

// No two clips of any lane share a moment (touching is allowed, and a rounding's worth).
void expectNoLaneOverlaps(const TimelineState& s) {
    for (const SharedList<EditLane>* lanes : {&s.overlayTracks, &s.audioTracks})
        for (const EditLane& l : *lanes)
            for (std::size_t i = 0; i < l.clips.size(); ++i)
                for (std::size_t j = i + 1; j < l.clips.size(); ++j) {
                    const EditClip &a = l.clips[i], &b = l.clips[j];
                    EXPECT_FALSE(a.timelineStart < b.timelineEnd() - 1e-9 && b.timelineStart < a.timelineEnd() - 1e-9)
                        << "[" << a.timelineStart << ", " << a.timelineEnd() << ") and [" << b.timelineStart << ", "
                        << b.timelineEnd() << ")";
                }
}

}  // namespace

TEST(DragCollisionRule, LandsInAFreeGapAmongSeveralObstacles) {
    struct Case {
        const char* what;
        std::vector<TimelineSpan> obstacles;
        double length, desired, minimum, lands;
    };
    const Case cases[] = {
        {"wanted on the gap between two spans too short for it: after both, not back onto the first",
         {{5, 8}, {10, 14}}, 4, 9, 0, 14},
        {"the same with the lane's clips listed out of order", {{10, 14}, {5, 8}}, 4, 9, 0, 14},
        {"longer than the gap, nearer its left side: past the second span", {{0, 4}, {6, 10}}, 4, 5, 0, 10},
        {"longer than the gap, room before both spans: before them", {{4, 6}, {8, 12}}, 3, 5, 0, 1},
        {"between two spans where it fits: pushed into the gap", {{0, 4}, {10, 14}}, 4, 3, 0, 4},
        {"between two spans, overlapping the second: held before it", {{0, 4}, {10, 14}}, 4, 7, 0, 6},
        {"a gap exactly as long as the clip", {{0, 4}, {8, 12}}, 4, 5, 0, 4},
        {"a minimum that still allows the gap", {{3, 5}, {10, 14}}, 4, 8, 6, 6},
        {"a minimum that forbids the gap before the second span", {{3, 5}, {10, 14}}, 4, 8, 6.5, 14},
        {"a minimum that forbids before the only span", {{10, 14}}, 4, 9, 7, 14},
        {"obstacles overlapping one another count as one", {{2, 9}, {4, 6}, {11, 12}}, 2, 8, 0, 9},
        {"nothing in the way: where it was wanted", {{0, 2}, {10, 14}}, 4, 4, 0, 4},
        {"equally near before and after: after", {{10, 14}}, 4, 10, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double got = freeStart(c.obstacles, c.length, c.desired, c.minimum);
        EXPECT_DOUBLE_EQ(got, c.lands);
        EXPECT_GE(got, c.minimum);
        for (const TimelineSpan& o : c.obstacles)
            EXPECT_FALSE(got < o.end && o.start < got + c.length) << "on [" << o.start << ", " << o.end << ")";
    }
}

TEST(DragLanding, TheDropAndItsPlaceholderLandOnNoClip) {
    struct Case {
        const char* what;
        std::vector<double> residents;  // starts and ends, in pairs, of the target lane's clips
        double length, wanted, minimum, lands;
    };
    const Case cases[] = {
        {"the drag that stacked two clips", {5, 8, 10, 14}, 4, 9, 0, 14},
        {"longer than the gap between two clips", {0, 4, 6, 10}, 4, 5, 0, 10},
        {"between two clips where it fits", {0, 4, 10, 14}, 4, 7, 0, 6},
        {"before both clips", {4, 6, 8, 12}, 3, 5, 0, 1},
        {"a minimum that forbids before", {3, 5, 10, 14}, 4, 8, 6.5, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimelineState s;
        EditClip dragged = clipOfLength(30, c.length);
        std::vector<EditClip> residents;
        for (std::size_t i = 0; i + 1 < c.residents.size(); i += 2)
            residents.push_back(clipOfLength(c.residents[i], c.residents[i + 1] - c.residents[i]));
        s.overlayTracks = {lane({clipOfLength(0, 1), dragged}), lane(residents)};
        ClipDragPlan plan = *ClipDragPlan::build(dragged.id, s, {dragged.id}, {}, false);
        if (c.minimum > 0) {
            // A selected shape `minimum` seconds before the clip keeps the group from going below 0.
            const ShapeAnnotation lead = shape(30 - c.minimum, 1);
            s.shapes = {lead};
            plan = plan.addingSelected({{lead.id, {lead.timelineStart, lead.timelineStart + 1}}}, {}, {}, {});
        }
        DragResolution r;
        r.delta = c.wanted - dragged.timelineStart;
        const TimelineSpan placeholder = targetSpan(s, plan, TrackDropTarget::overlay(1), false, r.delta);
        applyClipDrag(s, plan, r, TrackDropTarget::overlay(1), false);
        const std::optional<ClipLocation> at = s.location(dragged.id);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->track, TrackSlot::overlay(1));
        EXPECT_DOUBLE_EQ(s.clip(dragged.id)->timelineStart, c.lands);
        EXPECT_EQ(placeholder, (TimelineSpan{c.lands, c.lands + c.length})) << "the placeholder shows the drop";
        expectNoLaneOverlaps(s);
    }
}

TEST(DragLanding, ClipMovedToAnotherLaneLandsByTheCollisionRule) {
    for (auto [wanted, lands] : std::vector<std::pair<double, double>>{{9, 6}, {11, 14}, {16, 16}}) {
        SCOPED_TRACE(::testing::Message() << "wanted at " << wanted);
        TwoLanes t;
        const ClipDragPlan plan = t.plan();
        const TimelineSpan preview = targetSpan(t.state, plan, TrackDropTarget::overlay(1), false, t.to(wanted).delta);
        applyClipDrag(t.state, plan, t.to(wanted), TrackDropTarget::overlay(1), false);
        ASSERT_EQ(t.state.overlayTracks.size(), 2u);
        const std::optional<ClipLocation> at = t.state.location(t.dragged.id);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->track, TrackSlot::overlay(1));
        EXPECT_DOUBLE_EQ(t.state.clip(t.dragged.id)->timelineStart, lands);
        // The overlay's placeholder shows exactly where the drop puts it.
        EXPECT_DOUBLE_EQ(preview.start, lands);
        EXPECT_DOUBLE_EQ(preview.end, lands + 4);
        // The lane stays in time order.
        const auto& clips = t.state.overlayTracks[1].clips;
        EXPECT_TRUE(std::is_sorted(clips.begin(), clips.end(),
                                   [](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; }));
    }
}

TEST(DragLanding, TargetsMakeAndInsertLanes) {
    struct Case {
        TrackDropTarget target;
        std::size_t lanes;
        std::size_t landsIn;
    };
    // Three overlay lanes; the dragged clip shares lane 0, so no lane empties.
    for (const Case& c : std::vector<Case>{{TrackDropTarget::overlay(7), 4, 3},
                                           {TrackDropTarget::insertOverlay(-2), 4, 0},
                                           {TrackDropTarget::insertOverlay(99), 4, 3},
                                           {TrackDropTarget::insertOverlay(1), 4, 1},
                                           {TrackDropTarget::newOverlayTop(), 4, 3},
                                           {TrackDropTarget::overlay(2), 3, 2}}) {
        SCOPED_TRACE(::testing::Message() << "target kind " << static_cast<int>(c.target.kind) << " index "
                                        << c.target.index);
        TimelineState s;
        EditClip d = clipOfLength(5, 2);
        d.transitionAfter = ClipTransition::crossFade;
        s.overlayTracks = {lane({clipOfLength(0, 2), d}), lane({clipOfLength(0, 1)}), lane({clipOfLength(20, 1)})};
        const ClipDragPlan plan = *ClipDragPlan::build(d.id, s, {d.id}, {}, false);
        applyClipDrag(s, plan, DragResolution{}, c.target, false);
        EXPECT_EQ(s.overlayTracks.size(), c.lanes);
        const std::optional<ClipLocation> at = s.location(d.id);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->track, TrackSlot::overlay(static_cast<int>(c.landsIn)));
        EXPECT_EQ(s.clip(d.id)->transitionAfter, ClipTransition::none);
    }
    {
        SCOPED_TRACE("a lane left empty by the move goes");
        TimelineState s;
        EditClip d = clipOfLength(5, 2);
        s.overlayTracks = {lane({d}), lane({clipOfLength(0, 1)})};
        const ClipDragPlan plan = *ClipDragPlan::build(d.id, s, {d.id}, {}, false);
        applyClipDrag(s, plan, DragResolution{}, TrackDropTarget::overlay(1), false);
        ASSERT_EQ(s.overlayTracks.size(), 1u);
        EXPECT_EQ(s.overlayTracks[0].clips.size(), 2u);
    }
}

TEST(DragLanding, FollowersTakeTheDraggedClipsFinalShift) {
    TwoLanes t;
    ShapeAnnotation sh = shape(21, 1);
    t.state.shapes = {sh};
    const ClipDragPlan plan = t.plan().addingSelected({{sh.id, {21, 22}}}, {}, {}, {});
    // Wanted at 9, the collision rule puts the clip at 6: a shift of -14, not -11.
    applyClipDrag(t.state, plan, t.to(9), TrackDropTarget::overlay(1), false);
    EXPECT_DOUBLE_EQ(t.state.clip(t.dragged.id)->timelineStart, 6);
    EXPECT_DOUBLE_EQ(t.state.shapes[0].timelineStart, 7);
}

TEST(DragLanding, MainTrackTargetWithMagnetTakesItsPlaceInOrder) {
    TimelineState s;
    EditClip a = clipOfLength(0, 4), b = clipOfLength(4, 4), d = clipOfLength(3, 2);
    s.mainClips = {a, b};
    s.overlayTracks = {lane({d})};
    const ClipDragPlan plan = *ClipDragPlan::build(d.id, s, {d.id}, {}, false);
    // Its centre at 4.5 lies past a's middle (2) and before b's (6): between them.
    const TimelineSpan preview = targetSpan(s, plan, TrackDropTarget::main(), true, 0);
    applyClipDrag(s, plan, DragResolution{}, TrackDropTarget::main(), true);
    ASSERT_EQ(s.mainClips.size(), 3u);
    EXPECT_EQ(s.mainClips[1].id, d.id);
    EXPECT_DOUBLE_EQ(s.mainClips[1].timelineStart, 4);
    EXPECT_DOUBLE_EQ(s.mainClips[2].timelineStart, 6);
    EXPECT_TRUE(s.overlayTracks.empty());
    EXPECT_DOUBLE_EQ(preview.start, 4);
    EXPECT_DOUBLE_EQ(preview.end, 6);
}

TEST(ClipOrdering, SortsStablyAndLeavesOrderedListsAlone) {
    EditClip a = clipOfLength(0, 1), b = clipOfLength(2, 1), c = clipOfLength(2, 1), d = clipOfLength(1, 1);
    SharedList<EditClip> ordered;
    ordered.assign({a, b, c});
    const SharedList<EditClip> before = ordered;
    sortByTimelineStart(ordered);
    EXPECT_TRUE(ordered.sharesStorageWith(before));
    std::vector<EditClip> mixed{c, b, d, a};
    sortByTimelineStart(mixed);
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_EQ(mixed[0].id, a.id);
    EXPECT_EQ(mixed[1].id, d.id);
    EXPECT_EQ(mixed[2].id, c.id);  // equal starts keep their order
    EXPECT_EQ(mixed[3].id, b.id);
}

TEST(DragAutoScroll, SpeedGrowsWithTheSquareOfTheDepth) {
    struct Case {
        double position, extent, zone, velocity;
    };
    using namespace TimelineAutoScroll;
    for (const Case& c : std::vector<Case>{{22, 800, horizontalZone, -225},
                                           {44, 800, horizontalZone, 0},
                                           {0, 800, horizontalZone, -900},
                                           {-50, 800, horizontalZone, -900},  // capped beyond the edge
                                           {778, 800, horizontalZone, 225},
                                           {810, 800, horizontalZone, 900},
                                           {400, 800, horizontalZone, 0},
                                           {0, 88, horizontalZone, 0},  // narrow viewports never scroll
                                           {0, 89, horizontalZone, -900},
                                           {13, 200, verticalZone, -225},
                                           {0, 52, verticalZone, 0},
                                           {0, 53, verticalZone, -900}}) {
        SCOPED_TRACE(::testing::Message() << "at " << c.position << " of " << c.extent);
        EXPECT_DOUBLE_EQ(axisVelocity(c.position, c.extent, c.zone), c.velocity);
    }
}

namespace {

// Ruler, overlay lanes 1 and 0, the main track and one audio lane, as the timeline shows them.
struct AimRows {
    TimelineState state;
    EditClip onLane0 = clipOfLength(0, 2), partner = clipOfLength(5, 2), onLane1 = clipOfLength(0, 3);
    EditClip onMain = clipOfLength(0, 5), onAudio = clipOfLength(0, 3);
    std::vector<TimelineRowSpec> rows;
    std::vector<TimelineRowLayout> layouts;

    AimRows() {
        onAudio.isAudioOnly = true;
        state.mainClips = {onMain};
        state.overlayTracks = {lane({onLane0, partner}), lane({onLane1})};
        state.audioTracks = {lane({onAudio})};
        rows = TimelineRowSpec::rows(state, TimelineRowHeights{});
        layouts = TimelineRowLayout::resolve(rows);
    }
    double mid(TrackSlot slot) const {
        for (const TimelineRowLayout& l : layouts)
            if (l.spec.slot == slot) return l.midY;
        ADD_FAILURE() << "no row";
        return 0;
    }
    std::string id(TrackSlot slot) const {
        for (const TimelineRowSpec& r : rows)
            if (r.slot == slot) return r.id;
        return {};
    }
};

}  // namespace

TEST(DragVerticalAim, RowsOfTheClipsKindBeyondTheSlack) {
    using TimelineDragAim::clipAim;
    AimRows t;
    const double main = t.mid(TrackSlot::main());
    {
        SCOPED_TRACE("18 points never leave the row; 18.5 do");
        EXPECT_FALSE(clipAim(t.state, t.rows, t.onLane0.id, TrackSlot::overlay(0), 18, main, std::nullopt).row);
        EXPECT_FALSE(clipAim(t.state, t.rows, t.onLane0.id, TrackSlot::overlay(0), -18, main, std::nullopt).row);
        const auto aim = clipAim(t.state, t.rows, t.onLane0.id, TrackSlot::overlay(0), 18.5, main, std::nullopt);
        ASSERT_TRUE(aim.row);
        EXPECT_EQ(aim.row->target, TrackDropTarget::main());
        EXPECT_EQ(aim.row->id, t.id(TrackSlot::main()));
    }
    {
        SCOPED_TRACE("over its own track the clip stays");
        const double own = t.mid(TrackSlot::overlay(0)) + 10;
        EXPECT_FALSE(clipAim(t.state, t.rows, t.onLane0.id, TrackSlot::overlay(0), 60, own, std::nullopt).row);
    }
    {
        SCOPED_TRACE("a video clip is never aimed at an audio lane, an audio clip only at audio lanes");
        const double audio = t.mid(TrackSlot::audio(0));
        const auto video = clipAim(t.state, t.rows, t.onLane1.id, TrackSlot::overlay(1), 200, audio, std::nullopt);
        ASSERT_TRUE(video.row);
        EXPECT_EQ(video.row->target, TrackDropTarget::main());
        const auto sound = clipAim(t.state, t.rows, t.onAudio.id, TrackSlot::audio(0), -200, t.mid(TrackSlot::overlay(1)),
                                   std::nullopt);
        EXPECT_FALSE(sound.row);  // the nearest audio row is its own
    }
    {
        SCOPED_TRACE("a clip that moved away is no aim");
        EXPECT_EQ(clipAim(t.state, t.rows, platform::Uuid::random(), TrackSlot::overlay(0), 60, main, std::nullopt),
                  TimelineDragAim::VerticalAim{});
    }
}

TEST(DragVerticalAim, SeamsDwellAndTheOpenGap) {
    using TimelineDragAim::clipAim;
    AimRows t;
    std::vector<TimelineSeams::Row> seams;
    for (const TimelineRowSpec& r : t.rows) seams.push_back(r.seamRow());
    auto line = [&](TimelineSeam s) {
        for (const TimelineSeams::Spot& spot : TimelineSeams::spots(seams, s.kind == TimelineSeam::Kind::audio))
            if (spot.seam == s) return spot.line;
        ADD_FAILURE() << "no seam";
        return 0.0;
    };
    {
        SCOPED_TRACE("resting near an allowed seam offers it to the dwell");
        const auto aim = clipAim(t.state, t.rows, t.onLane0.id, TrackSlot::overlay(0), 40,
                                 line(TimelineSeam::overlay(2)), std::nullopt);
        EXPECT_EQ(aim.dwell, TimelineSeam::overlay(2));
        EXPECT_FALSE(aim.inOpenGap);
    }
    {
        SCOPED_TRACE("a clip alone in its lane is not offered the seams around that lane");
        for (TimelineSeam s : {TimelineSeam::overlay(1), TimelineSeam::overlay(2)}) {
            const auto aim = clipAim(t.state, t.rows, t.onLane1.id, TrackSlot::overlay(1), 40, line(s), std::nullopt);
            EXPECT_NE(aim.dwell, s);
        }
        const auto below = clipAim(t.state, t.rows, t.onLane1.id, TrackSlot::overlay(1), 40,
                                   line(TimelineSeam::overlay(0)), std::nullopt);
        EXPECT_EQ(below.dwell, TimelineSeam::overlay(0));
    }
    {
        SCOPED_TRACE("inside the open gap the drag aims at the new lane there");
        const TimelineSeam open = TimelineSeam::overlay(0);
        const auto band = TimelineSeams::insertionBand(open, seams);
        ASSERT_TRUE(band);
        const auto aim =
            clipAim(t.state, t.rows, t.onLane1.id, TrackSlot::overlay(1), 40, (band->minY + band->maxY) / 2, open);
        EXPECT_TRUE(aim.inOpenGap);
        EXPECT_FALSE(aim.dwell);
        ASSERT_TRUE(aim.row);
        EXPECT_EQ(aim.row->id, "seam");
        EXPECT_EQ(aim.row->target, TrackDropTarget::insertOverlay(0));
    }
}

TEST(DragVerticalAim, TextRows) {
    TimelineState s;
    TextOverlay low = text(0, 2, 0), high = text(0, 2, 1);
    s.textOverlays = {low, high};
    const std::vector<TimelineRowSpec> rows = TimelineRowSpec::rows(s, TimelineRowHeights{});
    double top = 1e9;
    std::map<int, double> mid;
    for (const TimelineRowLayout& l : TimelineRowLayout::resolve(rows))
        if (l.spec.textRow) {
            top = std::min(top, l.minY);
            mid[*l.spec.textRow] = l.midY;
        }
    ASSERT_EQ(mid.size(), 2u);
    using TimelineDragAim::textDropRow;
    EXPECT_EQ(textDropRow(s, rows, low.id, -40, top - 1), 2);  // a new row above the others
    EXPECT_EQ(textDropRow(s, rows, low.id, -40, mid[1]), 1);
    EXPECT_EQ(textDropRow(s, rows, low.id, -40, mid[0]), std::nullopt);  // its own row
    EXPECT_EQ(textDropRow(s, rows, low.id, -18, mid[1]), std::nullopt);  // within the slack
}

TEST(DragGapPlacement, ResolvedRowsAndInsertLine) {
    std::vector<TimelineRowSpec> rows(3);
    rows[0].id = "ruler", rows[0].height = 26, rows[0].isRuler = true;
    rows[1].id = "lane", rows[1].height = 60, rows[1].slot = TrackSlot::overlay(0);
    rows[2].id = "main", rows[2].height = 40, rows[2].slot = TrackSlot::main();
    auto spans = [&](const std::optional<TimelineSeam>& seam) {
        std::vector<std::pair<double, double>> out;
        for (const TimelineRowLayout& l : TimelineRowLayout::resolve(rows, seam)) out.emplace_back(l.minY, l.maxY);
        return out;
    };
    using Spans = std::vector<std::pair<double, double>>;
    const Spans plain{{2, 28}, {33, 93}, {98, 138}};
    EXPECT_EQ(spans(std::nullopt), plain);
    EXPECT_EQ(TimelineDragAim::gapPlacement(rows, std::nullopt), TimelineDragAim::GapPlacement{});

    // The seam above the top overlay lane opens before row 1.
    const TimelineSeam above = TimelineSeam::overlay(1);
    EXPECT_EQ(spans(above), (Spans{{2, 28}, {56, 116}, {121, 161}}));
    const TimelineDragAim::GapPlacement placed = TimelineDragAim::gapPlacement(rows, above);
    EXPECT_EQ(placed.rowID, "lane");
    EXPECT_FALSE(placed.atEnd);
    EXPECT_EQ(placed.top, 28);
    EXPECT_DOUBLE_EQ(TimelineDragAim::insertLineTop(*placed.top) + TimelineDragAim::insertLineThickness / 2, 42);

    // Below the last row: the gap opens after every row and nothing moves.
    const TimelineDragAim::GapPlacement end = TimelineDragAim::gapPlacement(rows, TimelineSeam::audio(0));
    EXPECT_TRUE(end.atEnd);
    EXPECT_FALSE(end.rowID);
    EXPECT_EQ(end.top, 138);
    EXPECT_EQ(spans(TimelineSeam::audio(0)), plain);

    // A seam the rows do not have (the lanes changed) opens nothing.
    EXPECT_EQ(TimelineDragAim::gapPlacement(rows, TimelineSeam::overlay(5)), TimelineDragAim::GapPlacement{});
    EXPECT_EQ(spans(TimelineSeam::overlay(5)), plain);
}
