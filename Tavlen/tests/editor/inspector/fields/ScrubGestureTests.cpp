/*
 * Checks the arithmetic and the states of a scrub without a widget: times, positions and keys are
 * passed in as plain numbers, so no clock or event loop is needed. ScrubMath turns a distance into
 * a rounded and clamped value. ScrubGesture is fed a press with the start value, then drags, each
 * returning whether the scrub began and which value to apply. A release or an interruption closes
 * the gesture and says how it ended.
 */
#include "Tavlen/editor/inspector/fields/ScrubGesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tavlen;

namespace {

struct MultiplierCase {
    bool option, shift;
    double expected;
};

// Option gives 10 and Shift 0.1; the two multiply, so both together are back at 1.
TEST(ScrubMath, ModifierKeysGiveTheRate) {
    const MultiplierCase cases[] = {{false, false, 1}, {true, false, 10}, {false, true, 0.1}, {true, true, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ScrubMath::multiplier(c.option, c.shift), c.expected) << c.option << c.shift;
}

// The value is anchorValue + (x − anchorX) × multiplier, rounded to the decimals in the range's
// third member and clamped to its first two. For example 0.5 + (13 − 10) × 0.1 gives 0.8.
struct ValueCase {
    const char* what;
    double anchorValue, anchorX, x, multiplier;
    ScrubRange range;
    double expected;
};

TEST(ScrubMath, DragValuesAreRoundedAndClamped) {
    const double inf = std::numeric_limits<double>::infinity();
    const ValueCase cases[] = {
        {"50 points right", 10, 0, 50, 1, {0, 1000, 1}, 60},
        {"50 points right, Shift", 10, 0, 50, 0.1, {0, 1000, 1}, 15},
        {"50 points right, Alt", 10, 0, 50, 10, {0, 1000, 1}, 510},
        {"Alt past the upper end", 10, 0, 50, 10, {0, 100, 1}, 100},
        {"left past the lower end", 10, 100, 0, 1, {0, 100, 1}, 0},
        {"rounded to the fraction digits", 0, 0, 1.26, 0.1, {0, 10, 1}, 0.1},
        {"no fraction digits", 0, 0, 7, 0.1, {0, 10, 0}, 1},
        {"a half rounds away from zero", 0, 0, 5, 0.1, {-10, 10, 0}, 1},
        {"a negative half rounds away from zero", 0, 5, 0, 0.1, {-10, 10, 0}, -1},
        {"two fraction digits", 0.5, 10, 13, 0.1, {0, 1, 2}, 0.8},
        {"a raw value that is not finite gives the lower end", inf, 0, 1, 1, {-5, 5, 0}, -5},
        {"an infinite lower end", -inf, 0, 1, 1, {-inf, 5, 0}, -inf},
    };
    for (const auto& c : cases) {
        const double v = ScrubMath::value(c.anchorValue, c.anchorX, c.x, c.multiplier, c.range);
        // Infinity minus infinity is not a number, so a comparison by distance would fail even for
        // the right result; infinite values are compared for equality.
        if (std::isinf(c.expected)) EXPECT_EQ(v, c.expected) << c.what;
        else EXPECT_NEAR(v, c.expected, 1e-9) << c.what;
    }
}

// One drag event of a gesture: time, pointer x, keys, and the value it should apply (none: NaN).
struct Move {
    double time, x;
    bool option = false, shift = false;
};

struct GestureCase {
    const char* what;
    double start;
    std::vector<Move> drags;
    // Only the position and keys of the release are passed on; its time just makes the row
    // readable.
    Move release;
    ScrubGesture::Outcome outcome;
    std::vector<double> applied;  // every applied value, release included
    int begins;
};

TEST(ScrubGesture, PressDragAndRelease) {
    const ScrubRange range{0, 1000, 1};
    using O = ScrubGesture::Outcome;
    // A drag at 0.1 s falls within the hold time, one at 0.2 s after it, and distance counts from
    // the last position seen during the hold. A change of keys moves the anchor to the current
    // point and value: after 20 points the value is 30, Alt pressed there leaves it at 30, and one
    // more point gives 40. Measured from the press, Alt would jump to 10 + 20 × 10 = 210.
    const GestureCase cases[] = {
        {"released within the hold time", 10, {{0.1, 30}}, {0.15, 30}, O::click, {}, 0},
        {"movement during the hold time never counts", 10, {{0.1, 40}, {0.2, 42}}, {0.3, 42}, O::click, {}, 0},
        {"under 3 points from the position at the deadline", 10, {{0.17, 20}, {0.3, 22.9}}, {0.4, 22.9}, O::click, {}, 0},
        {"50 points right", 10, {{0.2, 50}}, {0.3, 50}, O::finished, {60, 60}, 1},
        {"50 points right with Shift", 10, {{0.2, 50, false, true}}, {0.3, 50, false, true}, O::finished, {15, 15}, 1},
        {"50 points right with Alt", 10, {{0.2, 50, true}}, {0.3, 50, true}, O::finished, {510, 510}, 1},
        {"the first value includes the movement past the threshold", 10, {{0.2, 3}}, {0.3, 3}, O::finished, {13, 13}, 1},
        {"Alt mid-drag re-anchors without a jump", 10, {{0.2, 20}, {0.3, 20, true}, {0.4, 21, true}},
         {0.5, 22, true}, O::finished, {30, 30, 40, 50}, 1},
        {"letting go of Alt re-anchors too", 10, {{0.2, 5, true}, {0.3, 6}}, {0.4, 8}, O::finished, {60, 60, 62}, 1},
        {"every drag applies, also an unchanged value", 10, {{0.2, 5}, {0.3, 5}}, {0.4, 5}, O::finished, {15, 15, 15}, 1},
        {"the release position counts", 10, {{0.2, 5}}, {0.3, 9}, O::finished, {15, 19}, 1},
    };
    for (const auto& c : cases) {
        ScrubGesture g;
        g.press(0, 0, c.start);
        std::vector<double> applied;
        int begins = 0;
        for (const Move& m : c.drags) {
            const ScrubGesture::Step s = g.drag(m.time, m.x, m.option, m.shift, range);
            begins += s.began;
            if (s.value) applied.push_back(*s.value);
            // The state has to change within the very drag that reports the beginning, neither
            // earlier nor later.
            EXPECT_EQ(g.isScrubbing(), begins > 0) << c.what;
        }
        ScrubGesture::Step last;
        EXPECT_EQ(g.release(c.release.x, c.release.option, c.release.shift, range, last), c.outcome) << c.what;
        if (last.value) applied.push_back(*last.value);
        EXPECT_EQ(applied, c.applied) << c.what;
        EXPECT_EQ(begins, c.begins) << c.what;
        EXPECT_FALSE(g.isTracking());
    }
}

TEST(ScrubGesture, InterruptionsTellWhetherAScrubHadStarted) {
    const ScrubRange range{0, 100, 0};
    ScrubGesture before;
    before.press(0, 0, 4);
    // The hold time is over, but 2 points are too few for a scrub, so the interruption has nothing
    // to undo.
    before.drag(0.3, 2, false, false, range);
    EXPECT_EQ(before.interrupt(), ScrubGesture::Outcome::interruptedBeforeScrub);

    ScrubGesture after;
    after.press(0, 0, 4);
    after.drag(0.3, 20, false, false, range);
    EXPECT_EQ(after.interrupt(), ScrubGesture::Outcome::interruptedAfterScrub);
    // The start value survives the interruption, so a caller can still put it back afterwards.
    EXPECT_EQ(after.startValue(), 4);
    EXPECT_FALSE(after.isScrubbing());
}

TEST(ScrubGesture, AValueThatIsNotFiniteIsNotAppliedAndTheScrubGoesOn) {
    const double inf = std::numeric_limits<double>::infinity();
    const ScrubRange range{-inf, inf, 0};
    ScrubGesture g;
    // Infinity plus 10 stays infinite, and the lower end used in place of such a value is infinite
    // here too. With no finite number to offer, the step reports the beginning and leaves the
    // value empty.
    g.press(0, 0, inf);
    const ScrubGesture::Step s = g.drag(0.3, 10, false, false, range);
    EXPECT_TRUE(s.began);
    EXPECT_FALSE(s.value);
    EXPECT_TRUE(g.isScrubbing());
}

}  // namespace
