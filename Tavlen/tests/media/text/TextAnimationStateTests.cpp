/*
 * Checks the numbers an animation gives for a moment in time, without drawing anything. Evaluating
 * an overlay turns a project time into its place in the entrance, the exit and the emphasis, and
 * fills one state with opacity, scale, offset, per-glyph progress and number text. Applying a
 * single kind at a given progress tests its curve without the timing. The bleed is the room a
 * renderer must keep around the text for all of this, so its limits have to cover what the curves
 * reach.
 */
#include "Tavlen/media/text/TextAnimationState.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace tavlen;
using K = TextAnimationKind;

namespace {

TextOverlay animated(K entrance, K exit, double duration = 1) {
    // The overlay starts at 10 s, so project time and local time differ and mixing them up shows.
    TextOverlay o = texttest::overlay("Hello", 10, duration);
    o.animation.entrance = entrance;
    o.animation.exit = exit;
    return o;
}

}  // namespace

TEST(TextAnimationWindow, FitsIntoTheDuration) {
    TextOverlay o = animated(K::fade, K::fade, 1);
    // The entrance alone takes 0.6 s, as the last check shows. Together with an exit it does not
    // fit into 1 s, and each gets 0.5. Half a millisecond is too short for either.
    EXPECT_EQ(window(o.animation, 1), (FadeWindow{0.5, 0.5}));
    EXPECT_EQ(window(o.animation, 0.0005), (FadeWindow{0, 0}));
    o.animation.exit = K::none;
    EXPECT_EQ(window(o.animation, 1), (FadeWindow{0.6, 0}));
}

TEST(TextAnimationState, EntranceAndExitAtTheirEnds) {
    TextOverlay fade = animated(K::fade, K::none, 3);
    EXPECT_DOUBLE_EQ(TextAnimationState::evaluate(fade, ProjectFrameRate::fps30, 10, 1080).opacity, 0);
    // A time before the start is treated as the start and does not run the fade backwards.
    EXPECT_DOUBLE_EQ(TextAnimationState::evaluate(fade, ProjectFrameRate::fps30, 9, 1080).opacity, 0);
    EXPECT_DOUBLE_EQ(TextAnimationState::evaluate(fade, ProjectFrameRate::fps30, 11, 1080).opacity, 1);

    TextOverlay rise = animated(K::none, K::rise, 3);
    const auto end = TextAnimationState::evaluate(rise, ProjectFrameRate::fps30, 13, 1080);
    EXPECT_NEAR(end.offsetY, -33, 1e-9);
    EXPECT_NEAR(end.opacity, 0, 1e-12);
    // Distances follow the canvas height: twice the height gives twice the 33 pixels, so the
    // motion looks alike at every size.
    EXPECT_NEAR(TextAnimationState::evaluate(rise, ProjectFrameRate::fps30, 13, 2160).offsetY, -66, 1e-9);
}

TEST(TextAnimationState, PopOvershootsOnlyWhenEntering) {
    TextOverlay o = animated(K::pop, K::pop, 10);
    o.animation.intensity = 1;
    TextAnimationState in;
    in.apply(K::pop, false, 0, o, 1080);
    EXPECT_NEAR(in.scale, 0.65, 1e-12);
    double peak = 0, exitPeak = 0;
    for (int i = 0; i <= 1000; ++i) {
        // Applying a kind changes the state it is called on, so each step needs fresh ones.
        TextAnimationState a, b;
        a.apply(K::pop, false, i / 1000.0, o, 1080);
        b.apply(K::pop, true, i / 1000.0, o, 1080);
        peak = std::max(peak, a.scale);
        exitPeak = std::max(exitPeak, b.scale);
    }
    // The entrance starts at 0.65 and has 0.35 to go; it passes its goal by a tenth of that,
    // 0.035, before it settles at 1.
    EXPECT_NEAR(peak, 1.035, 0.002);
    EXPECT_LE(exitPeak, 1.0);
}

TEST(TextAnimationState, FocusStartOpacityIsClamped) {
    struct Case {
        double start, expected;
    } cases[] = {{1.5, 1}, {-0.2, 0}, {0.35, 0.35}};
    for (const auto& c : cases) {
        TextOverlay o = animated(K::focus, K::none, 3);
        o.animation.focusStartOpacity = c.start;
        TextAnimationState s;
        s.apply(K::focus, false, 0, o, 1080);
        EXPECT_DOUBLE_EQ(s.opacity, c.expected) << c.start;
    }
}

TEST(TextAnimationState, TypewriterScheduleAndCascadeRise) {
    TextOverlay o = animated(K::typewriter, K::none);
    const auto p = glyphSchedule(o, 0.5, false);
    // Around the middle letter at 0.5 the neighbours are 0.3056 ahead and behind. Another such
    // step would give 1.1112 and -0.1112, so the outer letters stand at 1 and 0.
    const double expected[] = {1, 0.8056, 0.5, 0.1944, 0};
    ASSERT_EQ(p.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(p[i], expected[i], 1e-4);
    o.text = "字";
    // One character is three bytes in UTF-8 but gets one entry, and with nobody to be staggered
    // against it simply takes the overall progress.
    EXPECT_EQ(glyphSchedule(o, 0.3, false), std::vector<double>{0.3});
    o.text = "";
    EXPECT_TRUE(glyphSchedule(o, 0.3, true).empty());

    TextOverlay cascade = animated(K::cascade, K::cascade, 3);
    TextAnimationState exit;
    exit.apply(K::cascade, true, 0.5, cascade, 1080);
    ASSERT_TRUE(exit.perGlyph);
    EXPECT_FALSE(exit.perGlyph->hardCut);
    // Half-way through, the value is already the full 33 pixels: it is the distance of the rise,
    // not the current offset of a glyph.
    EXPECT_NEAR(exit.perGlyph->riseY, -33, 1e-9);
}

TEST(TextAnimationState, BreatheReturnsEveryPeriod) {
    TextOverlay o = animated(K::none, K::none, 100);
    o.animation.emphasis = TextEmphasisKind::breathe;
    // The period is a whole number of frames: 3.4 s at 24 fps is 81.6 frames, rounded to 82. At 30
    // fps it is exactly 102 frames, so 3.4 s stays as it is.
    const double period = 82.0 / 24;
    const auto at = [&](double local) {
        return TextAnimationState::evaluate(o, ProjectFrameRate::fps24, 10 + local, 1080).scale;
    };
    EXPECT_NEAR(at(period), 1, 1e-12);
    EXPECT_NEAR(at(period / 4), 1 + 0.035 * 0.6, 1e-12);
    EXPECT_NEAR(TextAnimationState::evaluate(o, ProjectFrameRate::fps30, 10 + 3.4 / 4, 1080).scale, 1.021, 1e-12);
    EXPECT_EQ(bleed(o, 1080), (TextBleed{0, 1.021}));
}

TEST(TextAnimationState, NumberRollGivesTheTextWhateverTheAnimation) {
    TextOverlay o = animated(K::none, K::none, 5);
    NumberRoll roll;
    roll.from = 0;
    roll.to = 1000;
    roll.duration = 2;
    roll.prefix = "$";
    o.number = roll;
    // Time 13 is 3 s into the overlay, past the 2 s of the roll.
    EXPECT_EQ(*TextAnimationState::evaluate(o, ProjectFrameRate::fps30, 13, 1080).textOverride, "$1,000");
    EXPECT_EQ(*TextAnimationState::evaluate(o, ProjectFrameRate::fps30, 10, 1080).textOverride, "$0");
    o.number->style = NumberRollStyle::odometer;
    const auto s = TextAnimationState::evaluate(o, ProjectFrameRate::fps30, 11, 1080);
    // An odometer gives the final text at all times; the movement is in its cells.
    EXPECT_EQ(*s.textOverride, "$1,000");
    ASSERT_TRUE(s.odometer);
    // The keys are positions in "$1,000", so the digits are at 1, 3, 4 and 5, after the "$" at 0
    // and around the comma at 2.
    for (std::int64_t digit : {1, 3, 4, 5}) EXPECT_EQ(s.odometer->cells.count(digit), 1u) << digit;
}

TEST(TextAnimationState, BleedOfKinds) {
    TextOverlay o = animated(K::rise, K::blur, 3);
    const TextBleed b = bleed(o, 1080);
    // The margin is the larger need, not the sum: the rise asks for 33 and the blur for 1.5 * 100
    // * 0.22 * 0.6 = 19.8.
    EXPECT_NEAR(b.margin, std::max(33.0, 1.5 * 100 * 0.22 * 0.6), 1e-9);
    o.animation.exit = K::focus;
    EXPECT_NEAR(bleed(o, 1080).largestScale, 1.18, 1e-12);
    o.animation.entrance = K::pop;
    o.animation.exit = K::none;
    EXPECT_NEAR(bleed(o, 1080).largestScale, 1.1, 1e-12);
    EXPECT_EQ(bleed(animated(K::none, K::none), 1080), TextBleed{});
}

TEST(TextAnimationReading, UnknownNamesTakeNoneAndWrongTypesFail) {
    using nlohmann::ordered_json;
    // An unknown name reads as no animation, so a project naming a kind this program lacks still
    // opens.
    EXPECT_EQ(TextAnimation::fromJson(ordered_json::parse(R"({"entrance":"sparkle"})")), TextAnimation{});
    const char* wrongTypes[] = {
        R"({"intensity":"strong","entrance":"rise"})",
        R"({"entrance":3,"exit":"none"})",
        R"({"entranceDuration":true})",
        R"([1,2])",
    };
    for (const char* json : wrongTypes)
        EXPECT_THROW(TextAnimation::fromJson(ordered_json::parse(json)), json::DecodingError) << json;
    // The overlay around it fails with it: no partial overlay.
    EXPECT_THROW(TextOverlay::fromJson(ordered_json::parse(R"({"text":"Kept","animation":{"exit":7}})")),
                 json::DecodingError);
}

TEST(TextAnimationKinds, Titles) {
    EXPECT_EQ(title(K::strokeDraw), "Draw on");
    EXPECT_EQ(title(K::typewriter), "Typewriter");
}
