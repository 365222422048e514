/*
 * Checks when frames are sampled and how the findings for one frame become a compact JSON
 * description. describe takes one Input with a time, vision findings and an optional luma, rounds
 * the numbers, caps the lists and leaves out keys that have nothing to say. Looking up an absent
 * key gives a null pointer, which the tests use to prove that a key was left out.
 */
#include "Tavlen/media/perception/AIFrameDescription.h"
#include "Tavlen/media/perception/AIFrameSampler.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

TEST(FrameSamplerTimes, MiddlesOfEqualSlices) {
    struct Case {
        long long count;
        double start, end;
        std::vector<double> expected;
    };
    // Four slices of 0 to 8 are 2 long, with middles 1, 3, 5 and 7. A count below one still gives
    // one sample, and an end before the start gives the start for each sample.
    const Case cases[] = {
        {4, 0, 8, {1, 3, 5, 7}}, {1, 2, 4, {3}}, {0, 0, 10, {5}}, {-3, 0, 10, {5}}, {3, 5, 2, {5, 5, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(AIFrameSampler::times(c.count, c.start, c.end), c.expected);
}

TEST(FrameDescription, EmptyFindingsGiveTheTimeAlone) {
    AIFrameDescription::Input input;
    input.time = 12.34567;
    // Comparing the whole object also proves that no empty lists or null members are written. The
    // time keeps three decimals.
    EXPECT_EQ(AIFrameDescription::describe(input), JSONValue::object({{"time", 12.346}}));
}

TEST(FrameDescription, FacesLargestFirstAtMostFive) {
    AIFrameDescription::Input input;
    // The areas are 0.05, 0.01, 0.09, 0.01, 0.0025, 0.0001 and 0.0004, so the third face leads and
    // the last two fall outside the five.
    input.vision.subject.faces = {{0.123, 0.456, 0.2, 0.25}, {0, 0, 0.1, 0.1}, {0.5, 0.5, 0.3, 0.3},
                                  {0.1, 0.1, 0.1, 0.1},      {0.2, 0.2, 0.05, 0.05}, {0.3, 0.3, 0.01, 0.01},
                                  {0.4, 0.4, 0.02, 0.02}};
    const JSONValue description = AIFrameDescription::describe(input);
    const auto& faces = *description["faces"]->arrayValue();
    ASSERT_EQ(faces.size(), 5u);
    EXPECT_EQ(faces[0], JSONValue::array({0.5, 0.5, 0.3, 0.3}));
    // Coordinates are rounded to two decimals: 0.123 becomes 0.12 and 0.456 becomes 0.46.
    EXPECT_EQ(faces[1], JSONValue::array({0.12, 0.46, 0.2, 0.25}));
    // Equal areas keep their found order.
    EXPECT_EQ(faces[2], JSONValue::array({0, 0, 0.1, 0.1}));
    EXPECT_EQ(faces[3], JSONValue::array({0.1, 0.1, 0.1, 0.1}));
    EXPECT_EQ(faces[4], JSONValue::array({0.2, 0.2, 0.05, 0.05}));
    ASSERT_NE(description["subject"], nullptr);
    EXPECT_EQ(*description["subject"]->stringMember("kind"), "face");
}

TEST(FrameDescription, PeopleTextsAndLabels) {
    AIFrameDescription::Input input;
    input.vision.subject.people = {{0, 0, 0.2, 0.5}, {0.3, 0, 0.2, 0.5}, {0.6, 0, 0.2, 0.5}};
    for (int i = 0; i < 9; ++i)
        input.vision.texts.push_back({"line " + std::to_string(i), {0.1, 0.1 * i, 0.5, 0.05}});
    input.vision.labels = {{"outdoor", 0.9}};
    const JSONValue description = AIFrameDescription::describe(input);
    // People are given as a count, not as boxes.
    EXPECT_EQ(*description["people"], JSONValue(3));
    EXPECT_EQ(description["faces"], nullptr);
    const auto& texts = *description["text"]->arrayValue();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(*texts[5].stringMember("text"), "line 5");
    // Only the label's name is written, without its 0.9.
    EXPECT_EQ(*description["shows"], JSONValue::array({"outdoor"}));
}

AIBlackBars::Luma lumaOf(int width, int height, std::uint8_t level) {
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), level)};
}

TEST(FrameDescription, BrightnessAndBlackBars) {
    struct Case {
        std::uint8_t level;
        double brightness;
    };
    // 128 / 255 is 0.50196, which rounds to 0.5. The all-black picture has brightness 0 but
    // reports no bars, since nothing marks where a bar would end.
    for (const Case& c : {Case{255, 1}, Case{0, 0}, Case{128, 0.5}}) {
        AIFrameDescription::Input input;
        input.luma = lumaOf(16, 9, c.level);
        const JSONValue description = AIFrameDescription::describe(input);
        EXPECT_EQ(*description["brightness"], JSONValue(c.brightness)) << int(c.level);
        EXPECT_EQ(description["black_bars"], nullptr);
    }
    // Bars of 18 rows of 144 at top and bottom over bright content.
    AIFrameDescription::Input letterboxed;
    letterboxed.luma = lumaOf(256, 144, 200);
    for (int row = 0; row < 18; ++row)
        for (int x = 0; x < 256; ++x) {
            letterboxed.luma->pixels[static_cast<std::size_t>(row * 256 + x)] = 0;
            letterboxed.luma->pixels[static_cast<std::size_t>((143 - row) * 256 + x)] = 0;
        }
    const JSONValue bars = *AIFrameDescription::describe(letterboxed)["black_bars"];
    // 18 / 144 = 0.125. When there is a bar on one edge, the edges without one are still listed,
    // as 0.
    EXPECT_EQ(bars, JSONValue::object({{"top", 0.125}, {"bottom", 0.125}, {"left", 0}, {"right", 0}}));
}

}  // namespace
}  // namespace tavlen
