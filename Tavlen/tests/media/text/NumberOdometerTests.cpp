/*
 * Checks how a number roll becomes turning digit wheels. A roll gives one band per decimal place,
 * with 0 for the units and negative places for the fraction. Progress moves each band over time,
 * and a frame collects the moving characters by their index in the text. Those cells then say how
 * much of its width a character takes.
 */
#include "Tavlen/media/text/NumberOdometer.h"

#include <gtest/gtest.h>

using namespace tavlen;
using Band = NumberOdometer::Band;

namespace {

NumberRoll roll(double from, double to, int fractionDigits = 0, double duration = 2, double delay = 0) {
    NumberRoll r;
    r.from = from;
    r.to = to;
    r.fractionDigits = fractionDigits;
    r.groupsThousands = true;
    r.duration = duration;
    r.delay = delay;
    r.style = NumberRollStyle::odometer;
    return r;
}

}  // namespace

TEST(NumberOdometer, BandsOfAGrowingNumber) {
    const NumberOdometer o(roll(0, 1000));
    EXPECT_EQ(o.integerDigits, 4);
    // A band holds the start, the end and the position that stands for blank, if there is one. The
    // units would pass 1000 steps but travel 30, the hundreds make their full 10, and the units
    // have no blank because a number always shows them.
    EXPECT_EQ(o.band(0), (Band{-30, 0, std::nullopt}));
    EXPECT_EQ(o.band(1), (Band{-30, 0, -30}));
    EXPECT_EQ(o.band(2), (Band{-10, 0, -10}));
    EXPECT_EQ(o.band(3), (Band{0, 1, 0}));
    // Half-way the thousands wheel is between blank and 1: the "," rides in from below.
    const OdometerFrame mid = o.frame(0.3);
    ASSERT_EQ(mid.cells.count(1), 1u);
    ASSERT_EQ(mid.cells.at(1).kind, OdometerCell::Kind::rider);
    EXPECT_EQ(mid.cells.at(1).direction, -1);
    EXPECT_GT(mid.cells.at(1).visibility, 0);
    EXPECT_LT(mid.cells.at(1).visibility, 1);
    EXPECT_EQ(o.frame(2).cells.count(1), 0u);  // fully in place: drawn as laid out
}

TEST(NumberOdometer, ShrinkingNumberRollsIntoTheBlank) {
    const NumberOdometer o(roll(1000, 999));
    EXPECT_EQ(o.band(3), (Band{1, 0, 0}));
    // The units keep a digit throughout, while the thousands wheel above ends on its blank
    // position 0.
    EXPECT_EQ(o.band(0), (Band{0, 9, std::nullopt}));
    const auto cells = o.frame(0.5).cells;
    ASSERT_EQ(cells.count(1), 1u);
    EXPECT_EQ(cells.at(1).direction, -1);  // sinks out below
}

TEST(NumberOdometer, FractionPlacesAndZeroDuration) {
    const NumberOdometer o(roll(0.25, 0.75, 2));
    EXPECT_EQ(o.band(-1), (Band{2, 7, std::nullopt}));
    // The hundredths show 5 at both ends, yet the wheel still makes three full turns, from -25 up
    // to 5.
    EXPECT_EQ(o.band(-2), (Band{-25, 5, std::nullopt}));
    EXPECT_EQ(o.band(0), (Band{0, 0, std::nullopt}));

    const NumberOdometer jump(roll(3, 8, 0, 0, 1));
    // With no duration the roll is a step at the delay: 0 just before 1 s and 1 from then on, with
    // no division by the zero length.
    EXPECT_EQ(jump.progress(0, 0.999), 0);
    EXPECT_EQ(jump.progress(0, 1), 1);
}

TEST(NumberOdometer, PlacesSettleEarlierTheHigherTheyAre) {
    const NumberOdometer o(roll(0, 99999, 0, 1));
    // e = 1 - (1 - u)^3 reaches 0.88 at u = 1 - 0.12^(1/3).
    const double u88 = 1 - std::cbrt(0.12);
    EXPECT_NEAR(o.progress(1, u88), 1, 1e-9);
    EXPECT_LT(o.progress(0, u88), 1);
    // Place 7 lies above the five digits of 99999 and has settled by e = 0.5.
    EXPECT_NEAR(o.progress(7, 1 - std::cbrt(0.5)), 1, 1e-9);
}

TEST(NumberOdometer, SignLeavesOrArrives) {
    const NumberOdometer leaving(roll(-5, 5, 0, 1));
    const auto a = leaving.frame(0).cells;
    ASSERT_EQ(a.count(0), 1u);
    EXPECT_EQ(a.at(0), OdometerCell::rider(1, 1));
    EXPECT_EQ(leaving.frame(1).cells.at(0).visibility, 0);

    const NumberOdometer arriving(roll(5, -5, 0, 1));
    // Unlike the comma, which leaves the frame once in place, an arrived sign keeps a cell with
    // visibility 1.
    EXPECT_EQ(arriving.frame(1).cells.at(0), OdometerCell::rider(1, 1));
}

TEST(OdometerFrame, WidthFactors) {
    OdometerFrame f;
    // The width is the distance from blank, held to 0...1: -29.5 is half a step from -30 and gives
    // 0.5. Characters at full width get no entry, so cells 1, 2 and 5 are absent from the result.
    f.cells[0] = OdometerCell::digit(-29.5, -30);
    f.cells[1] = OdometerCell::digit(3, -30);
    f.cells[2] = OdometerCell::digit(3, std::nullopt);
    f.cells[3] = OdometerCell::rider(0.4, 1);
    f.cells[4] = OdometerCell::rider(-1, 1);
    f.cells[5] = OdometerCell::rider(1, 1);
    const auto w = f.widthFactors();
    EXPECT_EQ(w, (std::map<std::int64_t, double>{{0, 0.5}, {3, 0.4}, {4, 0}}));
}
