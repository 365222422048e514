/*
 * Checks how a text report becomes a JSON answer and how advice on covering the text is added to
 * it. AITextRegionsAnswer::answer builds the object from the report and a function that maps
 * source seconds to timeline seconds. AITextCoverAdvice::addCoverAdvice then writes `cover`
 * members into that same object, so it has to run second and with the same mapping. Report boxes
 * are left, top, width and height as fractions of the picture, while a cover's x and y are its
 * centre.
 */
#include "Tavlen/ai/perception/AITextCoverAdvice.h"
#include "Tavlen/ai/perception/AITextRegionsAnswer.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// A missing member and one that is not a string both read as empty, so a check fails instead of
// dereferencing nothing.
std::string text(const JSONValue::Object& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->second.isString() ? *it->second.stringValue() : std::string();
}

const std::function<double(double)> same = [](double s) { return s; };

TEST(AITextRegionsAnswer, NothingFoundSaysSo) {
    const auto o = AITextRegionsAnswer::answer({}, same);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(text(o, "found"), "No text stays on screen.");
}

TEST(AITextRegionsAnswer, BandHintCarriesTheCropValue) {
    AITextRegions::Report r;
    r.band = AITextRegions::Band{{0.3, 0.82, 0.4, 0.1}, 0.8, 6, 12};
    // Traced: source 6 s gives 10 + (6 - 4) / 2 = 11, and 12 s gives 14.
    const auto clipTime = [](double s) { return 10 + (s - 4) / 2; };  // timeline 10 s, source 4 s, speed 2
    const auto o = AITextRegionsAnswer::answer(r, clipTime);
    const JSONValue& band = o.at("subtitle_band");
    EXPECT_EQ(*band["where"]->stringValue(), "bottom");
    EXPECT_EQ(band["from"]->doubleValue(), 11);
    EXPECT_EQ(band["to"]->doubleValue(), 14);
    EXPECT_EQ(band["in_frames"]->doubleValue(), 0.8);
    EXPECT_EQ(band["box"]->encodedString(), "[0.3,0.82,0.4,0.1]");
    // The band's top is at 0.82, so 1 - 0.82 = 0.18 lies below it; the hint asks for 0.01 more.
    EXPECT_NE(band["hint"]->stringValue()->find("edit_clip crop bottom 0.19. The crop"), std::string::npos);
    EXPECT_FALSE(o.count("found"));
}

TEST(AITextRegionsAnswer, FixedTextsWithPlacesMove) {
    AITextRegions::Report r;
    r.fixed = {{"LOGO", {0.8, 0.05, 0.1, 0.05}, 1, {}},
               {"tv9", {0.05, 0.05, 0.1, 0.05}, 0.5, {{0.05, 0.05, 0.1, 0.05}, {0.8, 0.9, 0.1, 0.05}}}};
    r.heavy = AITextRegions::Heavy{0.456, {0.1, 0.1, 0.8, 0.6}};
    const auto o = AITextRegionsAnswer::answer(r, same);
    const auto& list = *o.at("fixed_text").arrayValue();
    ASSERT_EQ(list.size(), 2u);
    // A text without places gets no `moves` member at all, rather than a false one.
    EXPECT_FALSE(list[0]["moves"]);
    EXPECT_EQ(list[1]["moves"]->boolValue(), true);
    EXPECT_EQ(list[1]["places"]->arrayValue()->size(), 2u);
    EXPECT_FALSE(text(o, "fixed_text_hint").empty());
    // Shares are rounded to two decimals: 0.456 becomes 0.46.
    EXPECT_EQ(o.at("text_heavy")["in_frames"]->doubleValue(), 0.46);
}

// The clip fills sourceDuration / speed seconds of the timeline: 8 s at speed 2 lasts 4 s.
EditClip clipAt(double timelineStart, double sourceDuration, double speed) {
    EditClip c;
    MediaInfo info;
    info.duration = 60;
    info.displaySize = {1920, 1080};
    c.info = info;
    c.timelineStart = timelineStart;
    c.sourceDuration = sourceDuration;
    c.speed = speed;
    return c;
}

TEST(AITextCoverAdvice, CoverValueGrowsAndStaysOnTheCanvas) {
    // Grown by 0.01, the box runs from 0.94 to 1.01 across and is cut at 1: width 0.06, centre
    // 0.97. Downwards it runs from -0.01, cut at 0, to 0.11: height 0.11, centre 0.055.
    const auto v = AITextCoverAdvice::coverValue({0.95, 0.0, 0.05, 0.1}, 0.01);
    EXPECT_EQ(v.at("width").doubleValue(), 0.06);
    EXPECT_EQ(v.at("x").doubleValue(), 0.97);
    EXPECT_EQ(v.at("y").doubleValue(), 0.055);
    EXPECT_EQ(v.at("height").doubleValue(), 0.11);
}

TEST(AITextCoverAdvice, BandStripAndFixedCovers) {
    AITextRegions::Report r;
    r.band = AITextRegions::Band{{0.3, 0.005, 0.4, 0.1}, 0.8, 5, 5.1};
    r.fixed = {{"mark", {0.05, 0.05, 0.1, 0.05}, 1, {}},
               {"jumps", {0.05, 0.3, 0.1, 0.05}, 0.5, {{0.05, 0.3, 0.1, 0.05}, {0.8, 0.3, 0.1, 0.05}}}};
    const EditClip clip = clipAt(2, 8, 2);
    JSONValue::Object o = AITextRegionsAnswer::answer(r, [&](double s) { return clip.timelineTime(s); });
    AITextCoverAdvice::addCoverAdvice(o, r, clip, [&](double s) { return clip.timelineTime(s); }, 1920, 1080);
    const JSONValue& cover = *o.at("subtitle_band")["cover"];
    EXPECT_EQ(cover["y"]->doubleValue(), 0.5);  // from the top (never above 0) to the bottom
    EXPECT_EQ(cover["height"]->doubleValue(), 1);
    EXPECT_EQ(cover["width"]->doubleValue(), 1);
    EXPECT_EQ(cover["duration"]->doubleValue(), 0.2);  // 0.05 s on the timeline is lengthened
    const auto& fixed = *o.at("fixed_text").arrayValue();
    EXPECT_TRUE(fixed[0]["cover"]->isObject());
    // A fixed text is covered for the clip's whole span, from 2 s for 8 / 2 = 4 s.
    EXPECT_EQ((*fixed[0]["cover"])["start"]->doubleValue(), 2);
    EXPECT_EQ((*fixed[0]["cover"])["duration"]->doubleValue(), 4);
    ASSERT_TRUE(fixed[1]["cover"]->isArray());
    // The first place repeats the box and is not merged with it: 1 + 2 = 3.
    EXPECT_EQ(fixed[1]["cover"]->arrayValue()->size(), 3u);  // its box and both places
    EXPECT_FALSE(text(o, "cover_hint").empty());
}

TEST(AITextCoverAdvice, NothingMappableAddsNoHint) {
    AITextRegions::Report r;
    r.fixed = {{"mark", {0.05, 0.05, 0.1, 0.05}, 1, {}}};
    EditClip clip = clipAt(0, 8, 1);
    clip.crop = ClipCrop{0.2, 0, 0, 0};  // the mark lies in the cropped-off top
    JSONValue::Object o = AITextRegionsAnswer::answer(r, same);
    AITextCoverAdvice::addCoverAdvice(o, r, clip, same, 1920, 1080);
    // The mark ends at 0.05 + 0.05 = 0.1, above the 0.2 that the crop removes, so it gets no
    // cover.
    EXPECT_FALSE(o.at("fixed_text").arrayValue()->front()["cover"]);
    EXPECT_FALSE(o.count("cover_hint"));
}

}  // namespace
}  // namespace tavlen
