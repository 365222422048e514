#include "model/rules/VolumeCurveDrag.h"
#include "model/timeline/VolumeCurveSampling.h"
#include "RulesFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;
namespace VCS = VolumeCurveSampling;
namespace Drag = VolumeCurveDrag;

namespace {

constexpr double kHeight = 46;  // the scale spans y 3 … 43
constexpr double kPps = 100;

// A 4 s clip from timeline 0 reading source 0 … 4 (at speed 1), with curve keys (source s, dB).
EditClip curveClip(std::vector<std::pair<double, double>> keys, double speed = 1) {
    EditClip c = test::clipOfLength(0, 4, speed);
    for (auto [t, db] : keys) c.volumeCurve.keys.push_back({t, db, KeyframeEasing::linear});
    return c;
}

double keyDB(const EditClip& c, std::size_t i) { return c.volumeCurve.keys.at(i).value; }
double keyTime(const EditClip& c, std::size_t i) { return c.volumeCurve.keys.at(i).time; }

}  // namespace

TEST(VolumeCurveDrag, DecibelsAndYFollowTheScale) {
    struct Case {
        double db;
        double y;
    };
    const double range = VCS::ceilingDB + 60;
    const std::vector<Case> cases{
        {VCS::ceilingDB, 3}, {-60, 43}, {-100, 43}, {20, 3}, {0, 3 + 40 * (1 - 60 / range)}, {std::nan(""), 3 + 40 * (1 - 60 / range)},
    };
    for (const Case& c : cases) EXPECT_NEAR(VCS::y(c.db, kHeight), c.y, 1e-9) << c.db;
    EXPECT_NEAR(VCS::gainDB(3.0, kHeight), VCS::ceilingDB, 1e-9);
    EXPECT_NEAR(VCS::gainDB(43.0, kHeight), -60, 1e-9);
    EXPECT_NEAR(VCS::gainDB(-10.0, kHeight), VCS::ceilingDB, 1e-9);  // held inside the scale
    EXPECT_NEAR(VCS::gainDB(VCS::y(-12.5, kHeight), kHeight), -12.5, 1e-9);
    // 40 points of travel span the whole 66.0206 dB: about 1.65 dB per point.
    EXPECT_NEAR(Drag::segmentDelta(43, 3, kHeight), range, 1e-9);
    EXPECT_NEAR(Drag::segmentDelta(10, 9, kHeight), 1.6505, 1e-4);
    EXPECT_NEAR(Drag::segmentDelta(0, 1, 4), -range, 1e-9);  // a scale of at most 1 point
}

TEST(VolumeCurveDrag, LabelReadsDecibelsWithTheMinusSign) {
    struct Case {
        double db;
        const char* text;
    };
    const std::vector<Case> cases{
        {-60, "\u2212\u221e dB"},   {-80, "\u2212\u221e dB"}, {-3.5, "\u22123.5 dB"}, {VCS::ceilingDB, "6.0 dB"},
        {12, "6.0 dB"},             {0, "0.0 dB"},            {std::nan(""), "0.0 dB"}, {-59.96, "\u221260.0 dB"},
        {-INFINITY, "0.0 dB"} /* not finite: read as 0 dB */, {2.24, "2.2 dB"},
    };
    for (const Case& c : cases) EXPECT_EQ(Drag::labelText(c.db), c.text) << c.db;
    EXPECT_EQ(Drag::labelFactor(-60), 0);
    EXPECT_EQ(Drag::labelFactor(std::nan("")), 1);
    EXPECT_NEAR(Drag::labelFactor(VCS::ceilingDB), 2, 1e-12);
}

TEST(VolumeCurveDrag, TheLineOfAClipWithoutPointsMovesItsVolume) {
    struct Case {
        double dy;  // pointer travel, up negative
        double volume;
        double label;
    };
    const double y0 = VCS::y(0, kHeight);
    const std::vector<Case> cases{
        {-40, 2, VCS::ceilingDB},  // past the top: at most 2
        {40, 0, -60},              // to -60 dB or below: silent
        {1.9, 1, 0},  // short of the threshold: nothing yet
    };
    for (const Case& c : cases) {
        const EditClip clip = curveClip({});
        Drag::Session s = Drag::begin(clip, 100, y0, kPps, kHeight);
        EXPECT_FALSE(s.point);
        EXPECT_TRUE(s.segment.empty());
        EXPECT_DOUBLE_EQ(s.startDecibels, 0);
        const bool started = Drag::update(s, 100, y0 + c.dy, kPps, kHeight, false);
        EXPECT_EQ(started, std::fabs(c.dy) >= 2) << c.dy;
        if (std::fabs(c.dy) < 2) {
            // One point of travel is still a click; from two on it counts, measured from the start.
            ASSERT_FALSE(s.isDragging);
            EXPECT_EQ(s.edited, clip);
            continue;
        }
        EXPECT_NEAR(s.edited.volume, c.volume, 1e-4) << c.dy;
        EXPECT_NEAR(s.labelDecibels, c.label, 1e-4) << c.dy;
    }
    // Once dragging, each step starts again from the clip at the press.
    const EditClip clip = curveClip({});
    Drag::Session s = Drag::begin(clip, 100, y0, kPps, kHeight);
    ASSERT_TRUE(Drag::update(s, 100, y0 - 10, kPps, kHeight, false));
    EXPECT_FALSE(Drag::update(s, 100, y0 - 1, kPps, kHeight, false));
    EXPECT_NEAR(s.labelDecibels, 1.65052, 1e-4);
    EXPECT_DOUBLE_EQ(s.origin.volume, 1);
}

TEST(VolumeCurveDrag, ALineSegmentMovesThePointsOnEitherSide) {
    // Keys at source 1 s (-6 dB) and 3 s (+4 dB).
    struct Case {
        const char* what;
        double x;
        std::vector<std::size_t> segment;
        double dy;
        double first, second;
    };
    const double up5 = Drag::segmentDelta(0, -5, kHeight);
    const std::vector<Case> cases{
        {"left of the first point", 50, {0}, -5, -6 + up5, 4},
        {"between the points", 200, {0, 1}, -5, -6 + up5, VCS::ceilingDB},  // each stops on its own
        {"at the last point's time", 300.0 + 8, {1}, 5, -6, 4 - up5},
        {"right of the last point", 380, {1}, 5, -6, 4 - up5},
    };
    for (const Case& c : cases) {
        const EditClip clip = curveClip({{1, -6}, {3, 4}});
        const double y = VCS::y(VCS::gainDB(c.x / kPps, clip), kHeight);
        Drag::Session s = Drag::begin(clip, c.x, y, kPps, kHeight);
        ASSERT_FALSE(s.point) << c.what;
        EXPECT_EQ(s.segment, c.segment) << c.what;
        Drag::update(s, c.x, y + c.dy, kPps, kHeight, false);
        EXPECT_NEAR(keyDB(s.edited, 0), c.first, 1e-9) << c.what;
        EXPECT_NEAR(keyDB(s.edited, 1), c.second, 1e-9) << c.what;
        EXPECT_NEAR(s.labelDecibels, std::clamp(s.startDecibels + Drag::segmentDelta(0, c.dy, kHeight), -60.0, VCS::ceilingDB), 1e-9);
    }
}

TEST(VolumeCurveDrag, APointFollowsThePointerAndStopsShortOfItsNeighbours) {
    struct Case {
        const char* what;
        double speed;
        double dx, dy;
        bool keepTime;
        double time;  // of key 1, source seconds
        double db;
    };
    const double down10 = VCS::gainDB(VCS::y(-6, kHeight) + 10, kHeight);
    const std::vector<Case> cases{
        {"straight down", 1, 0, 10, false, 2, down10},
        {"shift keeps the time", 1, 50, 10, true, 2, down10},
        {"sideways", 1, 30, 0, false, 2.3, -6},
        {"into the right neighbour", 1, 500, 0, false, 3 - 0.001, -6},
        {"into the left neighbour", 1, -500, 0, false, 1 + 0.001, -6},
        // At speed 2 one millisecond of timeline time is two of the source.
        {"into the right neighbour at speed 2", 2, 500, 0, false, 3 - 0.002, -6},
        {"up past the top", 1, 0, -100, false, 2, VCS::ceilingDB},
    };
    for (const Case& c : cases) {
        const EditClip clip = curveClip({{1, 0}, {2, -6}, {3, 0}}, c.speed);
        const double x = kPps * 2 / c.speed, y = VCS::y(-6, kHeight);
        Drag::Session s = Drag::begin(clip, x, y, kPps, kHeight);
        ASSERT_EQ(s.point, std::optional<std::size_t>(1)) << c.what;
        Drag::update(s, x + c.dx, y + c.dy, kPps, kHeight, c.keepTime);
        EXPECT_NEAR(keyTime(s.edited, 1), c.time, 1e-9) << c.what;
        EXPECT_NEAR(keyDB(s.edited, 1), c.db, 1e-9) << c.what;
        EXPECT_NEAR(s.labelDecibels, c.db, 1e-9) << c.what;
        EXPECT_EQ(s.edited.volumeCurve.keys.size(), 3u);
    }
    // The last point stops at the end of the source window.
    const EditClip clip = curveClip({{1, 0}, {3.5, -6}});
    Drag::Session s = Drag::begin(clip, 350, VCS::y(-6, kHeight), kPps, kHeight);
    Drag::update(s, 900, VCS::y(-6, kHeight), kPps, kHeight, false);
    EXPECT_NEAR(keyTime(s.edited, 1), 4, 1e-9);
}

TEST(VolumeCurveDrag, DegenerateInputsChangeNothing) {
    // A zoom of 0: the point keeps its time and gain.
    const EditClip clip = curveClip({{2, -6}});
    Drag::Session s = Drag::begin(clip, 0, VCS::y(-6, kHeight), 0, kHeight);
    s.point = 0;
    Drag::update(s, 40, 30, 0, kHeight, false);
    EXPECT_EQ(s.edited, clip);
    EXPECT_DOUBLE_EQ(Drag::pressedTime(clip, 50, 0), clip.timelineStart);
    // A point that the clip no longer has.
    s = Drag::begin(clip, 200, VCS::y(-6, kHeight), kPps, kHeight);
    s.point = 7;
    Drag::update(s, 200, 0, kPps, kHeight, false);
    EXPECT_EQ(s.edited, clip);
    // A stored speed of 0 takes the floor: the width stays finite.
    const EditClip still = test::clip(0, 0, 4, "a", 0);
    EXPECT_TRUE(std::isfinite(Drag::width(still, kPps)));
    EXPECT_DOUBLE_EQ(Drag::pressedTime(still, 1e9, kPps), still.timelineDuration());
}
