/*
 * Pins the exact text and JSON that the tool helpers give back: cleaned version labels, project
 * names built from them, numbers written with a fraction, and size records. The tests pass literal
 * inputs to free functions and share no state, so their order does not matter.
 */
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "core/media/VideoEncodeSettings.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

TEST(AIToolUtilities, VersionLabelsAndNames) {
    EXPECT_EQ(cleanVersionLabel(std::string(60, 'a')), std::string(40, 'a'));
    EXPECT_EQ(cleanVersionLabel(std::nullopt), std::nullopt);
    // A label of spaces alone counts as no label, the same as nullopt.
    EXPECT_EQ(cleanVersionLabel(std::string("  ")), std::nullopt);
    EXPECT_EQ(cleanVersionLabel(std::string(" 30s ")), "30s");
    // Forty letters, never a letter cut in half: each of these takes three bytes.
    std::string longChinese, fortyChinese;
    for (int i = 0; i < 60; ++i) longChinese += "\u7248";
    for (int i = 0; i < 40; ++i) fortyChinese += "\u7248";
    EXPECT_EQ(cleanVersionLabel(longChinese), fortyChinese);
    // projectName cuts the label itself, as it is handed all sixty letters here.
    EXPECT_EQ(projectName("Trip", longChinese), "Trip - " + fortyChinese);
    EXPECT_EQ(projectName("Trip", std::nullopt), "Trip");
    EXPECT_EQ(projectName("Trip", std::string("")), "Trip");
    EXPECT_EQ(projectName("Trip", std::string("final")), "Trip - final");
    // A name already ending in the label is not given it twice, and letter case is ignored.
    EXPECT_EQ(projectName("Trip - Final", std::string("final")), "Trip - Final");
    EXPECT_EQ(projectName(projectName("Trip", std::string("v2")), std::string("v2")), "Trip - v2");
}

TEST(AIToolUtilities, NumbersWithAFraction) {
    const std::vector<std::pair<double, const char*>> cases{
        {1000, "1000.0"}, {0, "0.0"}, {7.5, "7.5"}, {100000, "100000.0"}, {1000000, "1000000.0"}, {0.1, "0.1"}, {1e300, "1e+300"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(decimalWithFraction(value), text) << text;
}

TEST(AIToolUtilities, SizeRecords) {
    // Sizes round to the nearest whole pixel: 1920.4 gives 1920 and 1079.6 gives 1080.
    EXPECT_EQ(outputSizeJSON(ResolutionLimit::original, 30, 1920.4, 1079.6),
              JSONValue::object({{"width", 1920}, {"height", 1080}, {"fps", 30}}));
    const JSONValue capped = outputSizeJSON(ResolutionLimit::hd720, 25, 1920, 1080);
    EXPECT_EQ(*capped["height"]->doubleValue(), 720.0);
    // The duration keeps three decimals, so 12.3456 becomes 12.346.
    EXPECT_EQ(videoFactsJSON(640, 360, 29.97003, 12.3456),
              JSONValue::object({{"width", 640}, {"height", 360}, {"fps", 29.97}, {"duration", 12.346}}));
    EXPECT_EQ(*imageSizeJSON(320, 180).stringMember("note"),
              "The pictures are scaled down to look at; the real size is in video / image.");
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

TEST(AIToolUtilities, DecimalWithFractionKeepsShortFractions) { EXPECT_EQ(decimalWithFraction(7.5), "7.5"); }

}  // namespace
}  // namespace tavlen
