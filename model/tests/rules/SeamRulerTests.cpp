/*
 * Checks the vertical geometry of timeline rows and the choice of ruler marks against literal
 * values. The seam tests pass row lists, ordered top to bottom, through spans, seam lines and hit
 * testing, which share the same numbers: rows start at 2 and lie 5 apart, and a seam's line runs
 * 2.5 past the row above it. The ruler tests stand apart and cover the time step chosen for a
 * zoom, then the text of a label.
 */
#include "model/tests/rules/RulesFixtures.h"

#include "model/rules/RulerScale.h"
#include "model/rules/TimelineSeams.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;
using namespace tavlen::test;
using TimelineSeams::Row;
using TimelineSeams::Span;
using TimelineSeams::Spot;

namespace {

// A row without a slot is no track: the tests below expect the topmost overlay seam under such
// rows, and nearestTrackRow doesn't return them.
const Row ruler{std::nullopt, 26, true};
const Row mainRow{TrackSlot::main(), 54, false};

}  // namespace

TEST(LaneSeams, RulerAndMainOnly) {
    const std::vector<Row> rows{ruler, mainRow};
    // The ruler fills 2 to 28 (height 26), then a gap of 5 puts the main row at 33 to 87.
    EXPECT_EQ(TimelineSeams::rowSpans(rows), (std::vector<Span>{{2, 28}, {33, 87}}));
    // Opening a gap at row 1 pushes that row down 23 points, from 33 to 56, and leaves the ruler
    // where it was.
    EXPECT_EQ(TimelineSeams::rowSpans(rows, 1), (std::vector<Span>{{2, 28}, {56, 110}}));
    EXPECT_EQ(TimelineSeams::spots(rows, false), (std::vector<Spot>{{TimelineSeam::overlay(0), 1, 30.5, true, false}}));
    EXPECT_EQ(TimelineSeams::spots(rows, true), (std::vector<Spot>{{TimelineSeam::audio(0), 2, 89.5, false, true}}));
    // The band reaches from the ruler's end at 28 to the top the main row has once the gap is
    // open, 56: the usual 5 points plus 23.
    EXPECT_EQ(TimelineSeams::insertionBand(TimelineSeam::overlay(0), rows), (Span{28, 56}));
    EXPECT_FALSE(TimelineSeams::insertionBand(TimelineSeam::overlay(3), rows));
    EXPECT_FALSE(TimelineSeams::rowBelow(TimelineSeam::audio(1), rows));
    // With no rows there is still an overlay spot, at 2 + 2.5.
    EXPECT_EQ(TimelineSeams::spots({}, false)[0].line, 4.5);
}

TEST(LaneSeams, OverlaySpotsTopToBottom) {
    // Overlay indices grow upward from the main row, so overlay(2) is the seam above lane 1, just
    // below the two rows without a slot.
    const std::vector<Row> rows{ruler, {std::nullopt, 26, true}, {TrackSlot::overlay(1), 54, false},
                                {TrackSlot::overlay(0), 54, false}, mainRow};
    const auto spots = TimelineSeams::spots(rows, false);
    ASSERT_EQ(spots.size(), 3u);
    EXPECT_EQ(spots[0].seam, TimelineSeam::overlay(2));
    EXPECT_EQ(spots[0].rowBelow, 2);
    EXPECT_TRUE(spots[0].endsAbove);
    EXPECT_EQ(spots[1].seam, TimelineSeam::overlay(1));
    EXPECT_EQ(spots[1].rowBelow, 3);
    EXPECT_EQ(spots[2].seam, TimelineSeam::overlay(0));
    EXPECT_EQ(spots[2].rowBelow, 4);
    EXPECT_FALSE(spots[2].endsAbove);

    const std::vector<Row> withAudio{ruler, mainRow, {TrackSlot::audio(0), 34, false}, {TrackSlot::audio(1), 34, false}};
    const auto audio = TimelineSeams::spots(withAudio, true);
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[0].rowBelow, 2);
    EXPECT_EQ(audio[2].seam, TimelineSeam::audio(2));
    // The last seam has no row beneath it, so rowBelow equals the row count, 4.
    EXPECT_EQ(audio[2].rowBelow, 4);
    EXPECT_TRUE(audio[2].endsBelow);
}

TEST(LaneSeams, HitTestReachStickinessAndOpenEnds) {
    const std::vector<Row> rows{ruler, mainRow};  // overlay(0) line 30.5, audio(0) line 89.5
    const std::vector<TimelineSeam> both{TimelineSeam::overlay(0), TimelineSeam::audio(0)};
    using Hit = TimelineSeams::Hit;
    struct Case {
        const char* name;
        double y;
        std::optional<TimelineSeam> current;
        std::vector<TimelineSeam> allowed;
        bool openEnded;
        Hit hit;
    };
    // A fresh seam is caught within 10 points of its line, 30.5 − 20.5 = 10 included. The current
    // seam is measured from its band, 28 to 56, with a longer reach: y = 16 is 14.5 from the line
    // and would miss when fresh, but it is 12 from the band. Open ends extend the reach past the
    // outermost spots, yet an empty allowed list still gives no hit.
    const Case cases[] = {
        {"10 points above a fresh line hits", 20.5, {}, both, false, {TimelineSeam::overlay(0), true}},
        {"11 points above misses", 19.5, {}, both, false, {std::nullopt, true}},
        {"current seam sticky 12 points above its band", 16, TimelineSeam::overlay(0), both, false,
         {TimelineSeam::overlay(0), false}},
        {"far above with open ends reaches the top spot", -500, {}, both, true, {TimelineSeam::overlay(0), true}},
        {"far below with open ends reaches the bottom spot", 5000, {}, both, true, {TimelineSeam::audio(0), true}},
        {"far below without open ends misses", 5000, {}, both, false, {std::nullopt, true}},
        {"empty allowed list never hits", 30.5, {}, {}, true, {std::nullopt, true}},
        {"a seam not allowed is skipped", 30.5, {}, {TimelineSeam::audio(0)}, false, {std::nullopt, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimelineSeams::seam(c.y, rows, c.current, c.allowed, c.openEnded), c.hit) << c.name;
}

TEST(LaneSeams, IdleSeamsAndNearestRow) {
    TimelineState s;
    EditClip only = clipOfLength(0, 1), first = clipOfLength(0, 1);
    s.overlayTracks = {lane(), lane(), lane({only}), lane({first, clipOfLength(2, 1)})};
    s.mainClips = {clipOfLength(0, 1)};
    // Lane 2 holds nothing but this clip, so the seams on both sides of that lane, 2 and 3, are
    // idle. The lookup goes by id, which the copy in the lane has to share with `only`.
    EXPECT_EQ(TimelineSeams::idleSeams(only.id, s),
              (std::unordered_set<TimelineSeam>{TimelineSeam::overlay(2), TimelineSeam::overlay(3)}));
    // A neighbour in the same lane is enough to leave no seam idle.
    EXPECT_TRUE(TimelineSeams::idleSeams(first.id, s).empty());
    EXPECT_TRUE(TimelineSeams::idleSeams(s.mainClips[0].id, s).empty());
    EXPECT_TRUE(TimelineSeams::idleSeams(platform::Uuid::random(), s).empty());

    // Two overlay rows of 10 points: spans (2, 12) and (17, 27); y = 14.5 is equally near both.
    const std::vector<Row> rows{{TrackSlot::overlay(1), 10, false}, {TrackSlot::overlay(0), 10, false},
                                {TrackSlot::audio(0), 10, false}};
    EXPECT_EQ(TimelineSeams::nearestTrackRow(14.5, rows, false), 0u);
    EXPECT_EQ(TimelineSeams::nearestTrackRow(20, rows, false), 1u);
    // The last argument limits the search to audio rows: y = 0 is nearest to row 0, but the answer
    // is row 2.
    EXPECT_EQ(TimelineSeams::nearestTrackRow(0, rows, true), 2u);
    EXPECT_FALSE(TimelineSeams::nearestTrackRow(0, {ruler}, true));
}

TEST(RulerScales, ChoiceByZoomAndRate) {
    struct Case {
        const char* name;
        ProjectFrameRate rate;
        double pps;
        RulerScale scale;
    };
    // A step qualifies when major × pps reaches 76 points: 1 s at 76 pps just does, and 2 frames
    // of 24 at 1000 pps give 83.3 where one frame gives 41.7. At 0.1 pps even 600 s spans just 60
    // points, so that step serves as the fallback, as it does for a zoom that is not a number.
    const Case cases[] = {
        {"30 fps at 3000: every frame", ProjectFrameRate::fps30, 3000, {1.0 / 30, 1, true}},
        {"30 fps at 100: every second", ProjectFrameRate::fps30, 100, {1, 5, false}},
        {"24 fps at 76: spacing meets the threshold", ProjectFrameRate::fps24, 76, {1, 5, false}},
        {"1 pps: two minutes", ProjectFrameRate::fps24, 1, {120, 4, false}},
        {"0.1 pps: none reaches, ten minutes", ProjectFrameRate::fps24, 0.1, {600, 5, false}},
        {"not a number: ten minutes", ProjectFrameRate::fps60, std::nan(""), {600, 5, false}},
        {"60 fps at 400: 30 frames", ProjectFrameRate::fps60, 400, {0.5, 5, true}},
        {"24 fps at 1000: 2 frames", ProjectFrameRate::fps24, 1000, {2.0 / 24, 2, true}},
    };
    for (const Case& c : cases) {
        const RulerScale got = RulerScale::choose(c.rate, c.pps);
        EXPECT_NEAR(got.major, c.scale.major, 1e-12) << c.name;
        EXPECT_EQ(got.minorCount, c.scale.minorCount) << c.name;
        EXPECT_EQ(got.showsFrames, c.scale.showsFrames) << c.name;
    }
}

TEST(RulerScales, Labels) {
    struct Case {
        double time;
        ProjectFrameRate rate;
        bool frames;
        const char* label;
    };
    // Time is rounded to a whole frame before it is split: 59.99 × 24 = 1439.76 becomes 1440
    // frames, which reads 01:00 and not 00:59. In 75.5 s the half second is frame 12 at 24 fps.
    // Minutes run past 59, as there is no hours field.
    const Case cases[] = {
        {75.5, ProjectFrameRate::fps24, false, "01:15"},
        {75.5, ProjectFrameRate::fps24, true, "01:15:12"},
        {3600, ProjectFrameRate::fps30, false, "60:00"},
        {59.99, ProjectFrameRate::fps24, false, "01:00"},
        {0, ProjectFrameRate::fps60, true, "00:00:00"},
        {1.0 / 60 * 59, ProjectFrameRate::fps60, true, "00:00:59"},
    };
    for (const Case& c : cases) EXPECT_EQ(RulerScale::label(c.time, c.rate, c.frames), c.label) << c.time;
}
