/*
 * Checks how shot boundaries are found from per-frame numbers and then listed. difference and
 * brightness reduce small RGB pictures to values from 0 to 1, and cuts combines jumps in the
 * changes, judged against localLevel, with the middles of dark gaps. shots turns cut times into
 * spans, trim limits them to a range and page hands them out in numbered portions. The arrays of
 * changes, brightness and times are matched by frame index, and the first change is 0 because no
 * frame comes before it.
 */
#include "Tavlen/media/perception/AIShotDetector.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using Shot = AIShotDetector::Shot;

std::vector<double> framesAt(double fps, std::size_t count) {
    std::vector<double> t(count);
    for (std::size_t i = 0; i < count; ++i) t[i] = double(i) / fps;
    return t;
}

TEST(AIShotDetector, DifferenceAndBrightnessOfPictures) {
    const AIShotDetector::Picture black(12, 0), white(12, 255), mid(12, 51);
    EXPECT_EQ(AIShotDetector::difference(black, black), 0);
    EXPECT_EQ(AIShotDetector::difference(black, white), 1);
    // The difference is the mean over all bytes divided by 255: 51 / 255 = 0.2.
    EXPECT_DOUBLE_EQ(AIShotDetector::difference(black, mid), 0.2);
    // Pictures of unequal size, like two empty ones, cannot be compared and count as fully
    // different.
    EXPECT_EQ(AIShotDetector::difference(black, AIShotDetector::Picture(9, 0)), 1);
    EXPECT_EQ(AIShotDetector::difference({}, {}), 1);

    EXPECT_EQ(AIShotDetector::brightness({}), 0);
    // Two bytes are less than one RGB pixel, so there is nothing to average.
    EXPECT_EQ(AIShotDetector::brightness({255, 255}), 0);
    EXPECT_NEAR(AIShotDetector::brightness(white), 1, 1e-12);
    // Pure red: 0.299; a trailing partial pixel is ignored.
    EXPECT_NEAR(AIShotDetector::brightness({255, 0, 0, 255}), 0.299, 1e-12);
}

TEST(AIShotDetector, LocalLevelTakesTwoNeighboursEachSideButNeverTheFirstFrame) {
    const std::vector<double> changes = {9, 0.1, 0.2, 5, 0.3, 0.4, 0.5};
    // The tested frame's own 5 is left out, otherwise a peak would raise the level it is judged
    // by.
    EXPECT_DOUBLE_EQ(AIShotDetector::localLevel(changes, 3, 3), (0.1 + 0.2 + 0.3 + 0.4) / 4);
    // Index 0 is skipped, so its 9 does not count and only the two later neighbours remain.
    EXPECT_DOUBLE_EQ(AIShotDetector::localLevel(changes, 1, 1), (0.2 + 5) / 2);
    EXPECT_DOUBLE_EQ(AIShotDetector::localLevel(changes, 6, 6), (0.3 + 0.4) / 2);
    // With no usable neighbour the level is 0.
    EXPECT_EQ(AIShotDetector::localLevel({0, 1}, 1, 1), 0);
}

TEST(AIShotDetector, DarkGapsBetweenBrightFramesCutAtTheirMiddle) {
    std::vector<double> b(30, 0.5);
    for (int i = 10; i <= 19; ++i) b[std::size_t(i)] = 0.02;
    // Frames 10 to 19 are dark and the cut falls on 15, the later of the two middle frames.
    EXPECT_EQ(AIShotDetector::darkGapCuts(b), std::vector<std::size_t>{15});
    std::vector<double> opening(30, 0.5), closing(30, 0.5);
    for (int i = 0; i < 5; ++i) opening[std::size_t(i)] = 0.01;
    for (int i = 25; i < 30; ++i) closing[std::size_t(i)] = 0.01;
    // A dark opening or closing has a bright frame on one side only, so it is not a gap between
    // shots.
    EXPECT_TRUE(AIShotDetector::darkGapCuts(opening).empty());
    EXPECT_TRUE(AIShotDetector::darkGapCuts(closing).empty());
}

TEST(AIShotDetector, CutsFollowTheThresholdsAndSpacing) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, double>> changes;  // over a base level
        double base;
        std::vector<std::size_t> cuts;
    };
    // A change must reach three times its local level: 0.12 fails against 3 x 0.05 = 0.15, while
    // 0.75 just meets 3 x 0.25, both exact in binary. At 24 frames a second, frame 14 is 0.58 s
    // after the start and frame 93 is 0.25 s before the last frame, both too close, while frame 91
    // is 0.33 s before it.
    const std::vector<Case> cases = {
        {"a lone 0.2 over 0.01", {{50, 0.2}}, 0.01, {50}},
        {"a lone 0.12 over 0.05", {{50, 0.12}}, 0.05, {}},
        {"exactly three times the level", {{50, 0.75}}, 0.25, {50}},
        {"a short run picks its first peak", {{50, 0.1}, {51, 0.3}, {52, 0.3}}, 0.0, {51}},
        {"still footage takes any change", {{50, 0.06}}, 0.0, {50}},
        {"two candidates 0.5 s apart keep the earlier", {{50, 0.3}, {62, 0.3}}, 0.0, {50}},
        {"too soon after the start", {{14, 0.3}}, 0.0, {}},
        {"too close to the end", {{93, 0.3}}, 0.0, {}},
        {"a third of a second before the end is kept", {{91, 0.3}}, 0.0, {91}},
    };
    for (const Case& c : cases) {
        const auto times = framesAt(24, 100);  // last frame at 4.125 s
        std::vector<double> changes(100, c.base), brightness(100, 0.5);
        changes[0] = 0;
        for (auto [i, v] : c.changes) changes[i] = v;
        EXPECT_EQ(AIShotDetector::cuts(changes, brightness, times), c.cuts) << c.name;
    }
}

TEST(AIShotDetector, LongRunsTestEveryFrameAndDarkGapsJoinTheChanges) {
    // A change above the threshold for a whole second (a pan): each frame alone against its
    // neighbours, all alike, so none stands out.
    auto times = framesAt(24, 200);
    std::vector<double> changes(200, 0.01), brightness(200, 0.5);
    changes[0] = 0;
    // Even at the pan's first frame the neighbours average (0.01 + 0.01 + 0.1 + 0.1) / 4 = 0.055,
    // and 0.1 is below three times that.
    for (int i = 40; i < 70; ++i) changes[std::size_t(i)] = 0.1;
    EXPECT_TRUE(AIShotDetector::cuts(changes, brightness, times).empty());
    // A flash inside the pan stands out.
    changes[55] = 0.5;
    // Around frame 55 the level is 0.1, so 0.5 is well above the 0.3 needed.
    EXPECT_EQ(AIShotDetector::cuts(changes, brightness, times), std::vector<std::size_t>{55});
    // A fade through black adds its middle; the same index found twice counts once.
    for (int i = 100; i <= 120; ++i) brightness[std::size_t(i)] = 0.01;
    // Frame 110 is also the middle of the dark frames 100 to 120, so both ways of finding a cut
    // give the same index.
    changes[110] = 0.5;
    EXPECT_EQ(AIShotDetector::cuts(changes, brightness, times), (std::vector<std::size_t>{55, 110}));
    EXPECT_TRUE(AIShotDetector::cuts({0}, {0.5}, {0}).empty());
    EXPECT_TRUE(AIShotDetector::cuts({}, {}, {}).empty());
    // Only as many frames as both times and changes hold take part.
    EXPECT_TRUE(AIShotDetector::cuts(changes, brightness, framesAt(24, 30)).empty());
}

TEST(AIShotDetector, ShotsTrimAndPages) {
    EXPECT_EQ(AIShotDetector::shots({}, 0, 10), (std::vector<Shot>{{0, 10}}));
    // Cut times may come unsorted, and those on the ends of the range are dropped because they
    // would make empty shots.
    EXPECT_EQ(AIShotDetector::shots({10, 4, 0, 2}, 0, 10), (std::vector<Shot>{{0, 2}, {2, 4}, {4, 10}}));
    EXPECT_EQ(AIShotDetector::shots({4, 4}, 0, 10), (std::vector<Shot>{{0, 4}, {4, 10}}));
    EXPECT_TRUE(AIShotDetector::shots({1}, 5, 5).empty());

    const std::vector<Shot> shots = {{0, 2}, {2, 4}, {4, 10}};
    // Slivers are dropped: the first shot would keep only 0.005 s. In the next check 0.02 s is
    // long enough to stay.
    EXPECT_EQ(AIShotDetector::trim(shots, 1.995, 5), (std::vector<Shot>{{2, 4}, {4, 5}}));
    EXPECT_EQ(AIShotDetector::trim(shots, 1.98, 4.005), (std::vector<Shot>{{1.98, 2}, {2, 4}}));

    std::vector<Shot> thirty;
    for (int i = 0; i < 30; ++i) thirty.push_back({double(i), double(i + 1)});
    const auto first = AIShotDetector::page(thirty, std::nullopt, 24);
    ASSERT_EQ(first.shots.size(), 24u);
    EXPECT_EQ(first.shots.front().first, 1);
    EXPECT_EQ(first.shots.back().first, 24);
    // nextStart is the start of the first shot not yet given. Passing it back continues the
    // numbering at 25, since numbers count from 1 over the whole list.
    EXPECT_EQ(first.nextStart, 24.0);
    const auto second = AIShotDetector::page(thirty, first.nextStart, 24);
    ASSERT_EQ(second.shots.size(), 6u);
    EXPECT_EQ(second.shots.front().first, 25);
    EXPECT_EQ(second.nextStart, std::nullopt);
    EXPECT_TRUE(AIShotDetector::page(thirty, 30, 24).shots.empty());
    // A limit of 0 still gives one shot, so a caller that pages through the list always moves on.
    EXPECT_EQ(AIShotDetector::page(thirty, std::nullopt, 0).shots.size(), 1u);
}

}  // namespace
}  // namespace tavlen
