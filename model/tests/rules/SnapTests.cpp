/*
 * Checks which times a moved or trimmed span can snap to, how far it shifts, which guides appear
 * and where clips land on the main track. The candidate list has the form that the snap offset and
 * the guides take, and its order counts, because a tie goes to the earlier entry. Item markers
 * pass a visibility window with a slack of about half a millisecond before they join the list;
 * ruler markers join it unchecked. Insertion on the main track is worked out separately, from clip
 * centres and packed lengths.
 */
#include "model/tests/rules/RulesFixtures.h"

#include "model/rules/TimelineSnap.h"
#include "model/rules/VisibleMarkers.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::test;

TEST(SpanSnap, NearestCandidateWithinSevenPointsWins) {
    struct Case {
        const char* name;
        double start, end;
        std::vector<double> candidates;
        double pps;
        double offset;
    };
    // Reach is 7 points turned into seconds, 7 / pps, and the distance must be smaller: at 8 pps
    // it is 0.875 s, so 3.875 stays put beside 3 while 3.874 moves by −0.874. The start edge wins
    // a tie with the end edge, and a later candidate must be strictly nearer: 10.04 is 0.04 from
    // the start, 19.99 is 0.01 from the end, so the offset is −0.01.
    const Case cases[] = {
        {"no candidates", 3, 5, {}, 100, 0},
        {"start edge pulled back", 3.05, 5.05, {3}, 100, -0.05},
        {"end edge pulled forward", 3, 4.97, {5}, 100, 0.03},
        {"exactly at reach does not snap", 3.875, 5.875, {3}, 8, 0},
        {"just inside reach snaps", 3.874, 5.874, {3}, 8, -0.874},
        {"equally near: earlier in list wins", 10, 12, {9.95, 10.05}, 100, -0.05},
        {"equally near, reversed list", 10, 12, {10.05, 9.95}, 100, 0.05},
        {"one candidate equally near both edges: start edge", 0, 0.1, {0.05}, 100, 0.05},
        {"below one point per second reach is 7 s", 20, 30, {14}, 0.25, -6},
        {"strictly nearer later candidate replaces", 10, 20, {10.04, 19.99}, 100, -0.01},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TimelineSnap::spanSnapOffset(c.start, c.end, c.candidates, c.pps), c.offset, 1e-12) << c.name;
}

TEST(AlignmentGuides, InclusiveHalfPointAndOnePerCluster) {
    struct Case {
        const char* name;
        std::vector<double> candidates;
        double start, duration, pps;
        std::vector<double> guides;
    };
    // Half a point at 100 pps is 0.005 s, so 1.005 counts and 1.0051 doesn't. Guides come back
    // sorted, {3, 1} as {1, 3}, but of a cluster the entry that came first in the input survives:
    // 1.003 stays although 1.0 lies exactly on the edge. A zero duration puts both edges at 4,
    // which still gives one guide.
    const Case cases[] = {
        {"empty list", {}, 1, 2, 100, {}},
        {"exactly half a point is a guide", {1.005}, 1, 2, 100, {1.005}},
        {"beyond half a point is not", {1.0051}, 1, 2, 100, {}},
        {"end edge touches", {3, 1}, 1, 2, 100, {1, 3}},
        {"near-equal pair keeps the first", {1.003, 1.0}, 1, 2, 100, {1.003}},
        {"zero-length trim edge", {4, 4.2}, 4, 0, 10, {4}},
    };
    for (const Case& c : cases) {
        const auto g = TimelineSnap::alignmentGuides(c.candidates, c.start, c.duration, c.pps);
        ASSERT_EQ(g.size(), c.guides.size()) << c.name;
        for (std::size_t i = 0; i < g.size(); ++i) EXPECT_DOUBLE_EQ(g[i], c.guides[i]) << c.name;
    }
}

TEST(SnapCandidates, OrderOfEdgesMarkersAndExclusions) {
    TimelineState s;
    EXPECT_EQ(TimelineSnap::candidates(s, {}, 7.5), (std::vector<double>{0, 7.5}));

    EditClip main = clipOfLength(0, 4, 2, 10);  // source 10...18, shown 0...4 at speed 2
    // Three of the five are visible: 9.9994 lies outside the slack before 10, and 30 is far past
    // 18. They are listed out of order, while the result is expected in order of time.
    main.markers = {marker(12), marker(9.9996), marker(9.9994), marker(18.0004), marker(30)};
    s.mainClips = {main};
    EditClip over = clipOfLength(5, 1);
    s.overlayTracks = {lane({over})};
    ShapeAnnotation sh = shape(2, 3);
    sh.markers = {marker(1)};
    s.shapes = {sh};
    TextOverlay tx = text(6, 2);
    tx.markers = {marker(0.5), marker(2.0006)};
    s.textOverlays = {tx};
    FilterClip lk = look(8, 1);
    lk.markers = {marker(0.25)};
    s.filters = {lk};
    s.subtitle = SubtitleDocumentModel();
    s.subtitle.edit().cues = {cue(1, 1.5)};
    s.subtitleCompanion = SubtitleCompanion{};
    s.subtitleCompanion->translation = SubtitleDocumentModel();
    s.subtitleCompanion->translation->cues = {cue(1.1, 1.6)};
    s.rulerMarkers = {marker(-2), marker(40)};

    // Equal times are kept, such as the 5 of the overlay clip's start and of the shape's end.
    // Edges run shape, text, look, but the markers of these items run text, shape, look.
    const std::vector<double> expected{
        0, 1,            // zero and playhead
        0, 4, 5, 6,      // clips: main then overlay
        2, 5,            // shape
        6, 8,            // text
        8, 9,            // look
        1, 1.5, 1.1, 1.6,  // cues, original then translation
        // clip markers through the clip's speed; 9.9996 lies in the slack, 9.9994 does not
        0 + (9.9996 - 10) / 2, 0 + (12 - 10) / 2.0, 0 + (18.0004 - 10) / 2,
        6.5,             // text marker 0.5 (2.0006 is outside)
        3,               // shape marker
        8.25,            // look marker
        -2, 40,          // ruler markers, unchecked
    };
    const auto got = TimelineSnap::candidates(s, {}, 1);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-12) << i;

    const auto without = TimelineSnap::candidates(s, {main.id, tx.id}, 1);
    // Excluding the clip drops its 2 edges and 3 visible markers, excluding the text its 2 edges
    // and 1 visible marker: 24 − 8 = 16.
    EXPECT_EQ(without.size(), expected.size() - 2 - 3 - 2 - 1);
}

TEST(VisibleMarkers, WindowsAndOrder) {
    EditClip c = clipOfLength(0, 2, 1, 5);
    c.markers = {marker(6), marker(4.9996), marker(4.9994), marker(5.5)};
    const auto m = visibleMarkers(c);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_DOUBLE_EQ(m[0].sourceTime, 4.9996);
    EXPECT_DOUBLE_EQ(m[1].sourceTime, 5.5);
    EXPECT_DOUBLE_EQ(m[2].sourceTime, 6);

    // The ruler's window begins at 0 with the same slack, so −0.0004 stays and −1 goes; 100 passes
    // too.
    const auto ruler = visibleRulerMarkers({marker(100), marker(-1), marker(-0.0004)});
    ASSERT_EQ(ruler.size(), 2u);
    EXPECT_DOUBLE_EQ(ruler[0].sourceTime, -0.0004);
}

TEST(MainInsertion, IndexFollowsPackedCentres) {
    const std::vector<EditClip> rest{clipOfLength(0, 4), clipOfLength(4, 2), clipOfLength(6, 6)};  // centres 2, 5, 9
    const std::vector<EditClip> moving{clipOfLength(20, 1), clipOfLength(21, 3)};
    struct Case {
        double x;
        std::int64_t index;
        double time;
    };
    // The index counts the centres at or left of x, so 2 already gives 1 while 1.99 gives 0. The
    // time is the packed length of the clips before that index, 4 + 2 = 6 for index 2. The moving
    // clips' own starts, 20 and 21, play no part; their lengths add up to 4.
    const Case cases[] = {{-5, 0, 0}, {1.99, 0, 0}, {2, 1, 4}, {4.5, 1, 4}, {5, 2, 6}, {9, 3, 12}, {100, 3, 12}};
    for (const Case& c : cases) {
        const auto ins = TimelineSnap::mainInsertion(c.x, rest, moving);
        EXPECT_EQ(ins.index, c.index) << c.x;
        EXPECT_DOUBLE_EQ(ins.time, c.time) << c.x;
        EXPECT_DOUBLE_EQ(ins.duration, 4) << c.x;
    }
    EXPECT_EQ(TimelineSnap::mainInsertion(3, {}, moving), (TimelineSnap::MainInsertion{0, 0, 4}));
    // With nothing to move, the index still follows x, but time and duration are 0 instead of 12
    // and 4.
    EXPECT_EQ(TimelineSnap::mainInsertion(100, rest, {}), (TimelineSnap::MainInsertion{3, 0, 0}));
    EXPECT_EQ(TimelineSnap::mainInsertion(0, rest, {}), (TimelineSnap::MainInsertion{0, 0, 0}));
}

TEST(MainInsertion, TransitionsOverlapThePackedBlock) {
    EditClip a = clipOfLength(0, 4);
    a.transitionAfter = ClipTransition::crossFade;
    a.transitionDuration = 1;
    EditClip m = clipOfLength(0, 2);
    // The moving clip lands after a, overlapped by a's 0.9 s (45 % of 2 s) transition.
    const auto ins = TimelineSnap::mainInsertion(10, {a}, {m});
    EXPECT_EQ(ins.index, 1);
    // The 0.9 s limit overrides the 1 s set on `a`, so the start is 4 − 0.9 = 3.1; the moving clip
    // keeps its full 2 s.
    EXPECT_DOUBLE_EQ(ins.time, 3.1);
    EXPECT_DOUBLE_EQ(ins.duration, 2);
}
