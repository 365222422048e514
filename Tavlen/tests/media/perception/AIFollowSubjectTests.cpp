/*
 * Checks the steps that turn sampled subject positions into a moving crop. path gives every sample
 * a centre, simplify and extent thin out or measure centres, positions keeps a window inside a
 * region and handles cuts, and framing derives crop, placement and follow points. They share
 * Point, a time with a centre in fractions of the picture, and each is tested alone on hand-made
 * values.
 */
#include "Tavlen/media/perception/AIFollowSubject.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using Point = AIFollowSubject::Point;
using Sample = AIFollowSubject::Sample;

// The face box is 0.1 square around (x, 0.5), so its centre gives x back. Without x the sample has
// a time but no finding.
Sample faceSample(double t, std::optional<double> x) {
    Sample s{t, {}};
    if (x) s.findings.faces = {{*x - 0.05, 0.45, 0.1, 0.1}};
    return s;
}

TEST(AIFollowSubject, GapsTakeTheNearestFoundCentreEarlierFirst) {
    auto p = AIFollowSubject::path({faceSample(0, {}), faceSample(1, {}), faceSample(2, 0.3), faceSample(3, {}),
                                    faceSample(4, {})},
                                   false, 1, 1);
    // found counts samples with a subject of their own, not the filled ones, so it is 1 against
    // five points.
    EXPECT_EQ(p.found, 1);
    ASSERT_EQ(p.points.size(), 5u);
    for (const Point& pt : p.points) EXPECT_NEAR(pt.center.x, 0.3, 1e-12);

    // Time 1 is equally far from both finds, and the earlier centre, 0.2, wins the tie.
    p = AIFollowSubject::path({faceSample(0, 0.2), faceSample(1, {}), faceSample(2, 0.6)}, false, 1, 1);
    EXPECT_NEAR(p.points[1].center.x, 0.2, 1e-12);
    EXPECT_DOUBLE_EQ(p.points[1].time, 1);

    EXPECT_TRUE(AIFollowSubject::path({faceSample(0, {})}, false, 1, 1).points.empty());
}

TEST(AIFollowSubject, SimplifyDropsPointsWithinTheTolerance) {
    const std::vector<Point> line{{0, {0.1, 0.5}}, {1, {0.2, 0.5}}, {2, {0.3, 0.5}}};
    EXPECT_EQ(AIFollowSubject::simplify(line, 0.015).size(), 2u);
    // Off the line by a little more than the tolerance it stays; by exactly the tolerance it goes.
    EXPECT_EQ(AIFollowSubject::simplify({{0, {0.1, 0.5}}, {1, {0.2, 0.516}}, {2, {0.3, 0.5}}}, 0.015).size(), 3u);
    EXPECT_EQ(AIFollowSubject::simplify({{0, {0.1, 0.5}}, {1, {0.2, 0.514}}, {2, {0.3, 0.5}}}, 0.015).size(), 2u);
    const std::vector<Point> two{{0, {0, 0}}, {1, {1, 1}}};
    EXPECT_EQ(AIFollowSubject::simplify(two, 0.015), two);
}

TEST(AIFollowSubject, ExtentOfCentres) {
    // The extent is the spread on each axis: 0.6 - 0.2 = 0.4 across and 0.5 - 0.4 = 0.1 down.
    const auto e = AIFollowSubject::extent({{0, {0.2, 0.4}}, {1, {0.6, 0.5}}});
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->first, 0.4, 1e-12);
    EXPECT_NEAR(e->second, 0.1, 1e-12);
    EXPECT_FALSE(AIFollowSubject::extent({}));
}

TEST(AIFollowSubject, WindowStaysInsideTheRegion) {
    // A window 0.3 wide cannot have its centre nearer than 0.15 to the region's edge, so 0.02
    // moves to 0.15.
    const auto keys = AIFollowSubject::positions({{0, {0.02, 0.5}}, {1, {0.02, 0.5}}}, {}, 0.3, 1, {0, 0, 1, 1}, 0.04);
    ASSERT_FALSE(keys.empty());
    for (const Point& k : keys) EXPECT_NEAR(k.center.x, 0.15, 1e-12);
}

TEST(AIFollowSubject, CutsHoldThenJump) {
    const std::vector<Point> path{{0, {0.3, 0.5}}, {1, {0.3, 0.5}}, {2, {0.7, 0.5}}, {3, {0.7, 0.5}}};
    // A cut before every point and one after them all are ignored.
    const auto none = AIFollowSubject::positions(path, {-1, 9}, 0.2, 1, {0, 0, 1, 1}, 0.04);
    const auto cut = AIFollowSubject::positions(path, {2}, 0.2, 1, {0, 0, 1, 1}, 0.04);
    // The cut adds two keys to the four points: a hold at 2 - 0.04 = 1.96 and a jump at 2.
    ASSERT_EQ(cut.size(), 6u);
    EXPECT_NEAR(cut[2].time, 1.96, 1e-12);  // held one gap before the cut
    EXPECT_NEAR(cut[2].center.x, 0.3, 1e-12);
    EXPECT_EQ(cut[3], (Point{2, {0.7, 0.5}}));
    EXPECT_NE(none, cut);
    // Two cuts with no point between them: the next segment opens at the later cut.
    const auto twice = AIFollowSubject::positions({{0, {0.3, 0.5}}, {3, {0.7, 0.5}}}, {1, 2}, 0.2, 1, {0, 0, 1, 1}, 0.04);
    ASSERT_EQ(twice.size(), 4u);
    EXPECT_NEAR(twice[1].time, 1.96, 1e-12);
    EXPECT_DOUBLE_EQ(twice[2].time, 2);
}

TEST(AIFollowSubject, FramingOfOnePointIsTheWindowItself) {
    const auto f = AIFollowSubject::framing({{0, {0.5, 0.5}}}, 0.4, 1);
    ASSERT_TRUE(f && f->crop);
    // A window 0.4 wide around 0.5 spans 0.3 to 0.7, which leaves 0.3 to crop on each side.
    EXPECT_NEAR(f->crop->leading, 0.3, 1e-12);
    EXPECT_NEAR(f->crop->trailing, 0.3, 1e-12);
    ASSERT_EQ(f->follow.size(), 1u);
    EXPECT_EQ(f->follow[0].center, (FocusPoint{f->placement->centerX, f->placement->centerY}));
    EXPECT_NEAR(f->placement->width, 1, 1e-12);
    EXPECT_TRUE(f->replacesMotion);
    EXPECT_FALSE(AIFollowSubject::framing({{0, {0.5, 0.5}}}, 0, 1));
    EXPECT_FALSE(AIFollowSubject::framing({}, 0.4, 1));
}

TEST(AIFollowSubject, FramingOfAMovingWindowCoversEveryPosition) {
    const auto f = AIFollowSubject::framing({{0, {0.3, 0.5}}, {2, {0.7, 0.5}}}, 0.2, 1);
    ASSERT_TRUE(f && f->crop);
    // The windows span 0.2 to 0.4 and 0.6 to 0.8. The crop must keep both, so 0.2 to 0.8 stays
    // visible.
    EXPECT_NEAR(f->crop->leading, 0.2, 1e-12);
    EXPECT_NEAR(f->crop->trailing, 0.2, 1e-12);
    // The visible part is 0.6 wide: three windows; the first position shows its left third.
    EXPECT_NEAR(f->placement->width, 3, 1e-12);
    EXPECT_NEAR(f->follow[0].center.x, 1.5, 1e-12);
    // A picture 3 wide centred at -0.5 spans -2 to 1, so the canvas shows its right third.
    EXPECT_NEAR(f->follow[1].center.x, -0.5, 1e-12);
}

}  // namespace
}  // namespace tavlen
