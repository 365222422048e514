/*
 * Tests how text read from sampled frames is sorted into fixed marks, a subtitle band and heavy
 * text. Lines are compared by a key that ignores case and punctuation; text that keeps coming back
 * is fixed, while changing lines near the bottom centre form the band. The small statistics
 * helpers are tested first, then whole reports, with merging, band boxes and heavy text also
 * called directly. The helpers make frames without text, and each test adds just the lines its
 * rule depends on.
 */
#include "Tavlen/media/perception/AITextRegions.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using Frame = AITextRegions::Frame;
using Text = AIVision::Text;

const TimelineRect kCorner{0.8, 0.05, 0.15, 0.05};

// The defaults describe a typical subtitle: centred at 0.35 + 0.15 = 0.5 and low in the picture.
Text line(const std::string& s, double y = 0.85, double x = 0.35, double w = 0.3, double h = 0.06) {
    return {s, {x, y, w, h}};
}

// Frame i is at 2 * i seconds, which the expected band times rely on.
std::vector<Frame> frames(int n) {
    std::vector<Frame> f;
    for (int i = 0; i < n; ++i) f.push_back({double(i) * 2, {}});
    return f;
}

// The phrases have twelve different keys, so lines taken from here in turn count as changing text.
const char* kWords[] = {"hello there", "good morning", "see you soon", "what a day", "nice weather",
                        "quite right", "go on then", "never mind", "all good", "off we go", "thank you", "bye now"};

TEST(AITextRegions, KeyKeepsLowerCaseLettersAndNumbers) {
    struct Case {
        // Letters and digits of any script in these cases survive, and lowering the case reaches
        // beyond ASCII, as with Ü. Text made up of symbols leaves an empty key.
        const char* in;
        const char* key;
    } cases[] = {{"Hello, World!", "helloworld"}, {"  ABC-123 ", "abc123"}, {"©®™ — …", ""},
                 {"Ünïcode Straße", "ünïcodestraße"}, {"字幕 测试", "字幕测试"}};
    for (const Case& c : cases) EXPECT_EQ(AITextRegions::key(c.in), c.key) << c.in;
}

TEST(AITextRegions, PercentileInterpolatesAndLeavesItsInputAlone) {
    const std::vector<double> v{4, 1, 3, 2};
    // The position in the sorted values is p * (n - 1). For p = 0.1 that is 0.3, which lies 0.3 of
    // the way from 1 to 2 and gives 1.3.
    EXPECT_DOUBLE_EQ(AITextRegions::percentile(v, 0.5), 2.5);
    EXPECT_DOUBLE_EQ(AITextRegions::percentile(v, 0.1), 1.3);
    EXPECT_DOUBLE_EQ(AITextRegions::percentile(v, 0.9), 3.7);
    EXPECT_DOUBLE_EQ(AITextRegions::percentile({}, 0.5), 0);
    EXPECT_DOUBLE_EQ(AITextRegions::percentile({7}, 0.9), 7);
    EXPECT_EQ(v, (std::vector<double>{4, 1, 3, 2}));
}

TEST(AITextRegions, MostCommonBreaksTiesByPlainOrder) {
    // Here "a" and "b" both occur twice and the smaller string wins. In the next case the count
    // decides, although "Logo" sorts before "logo".
    EXPECT_EQ(AITextRegions::mostCommon({"b", "a", "b", "a", "c"}), "a");
    EXPECT_EQ(AITextRegions::mostCommon({"Logo", "logo", "logo"}), "logo");
    EXPECT_EQ(AITextRegions::mostCommon({}), "");
}

TEST(AITextRegions, NoFramesReportsNothing) {
    EXPECT_EQ(AITextRegions::report({}), AITextRegions::Report{});
}

TEST(AITextRegions, WatermarkInEveryFrameIsFixedAndNeverASubtitleLine) {
    auto f = frames(10);
    for (auto& fr : f) fr.texts.push_back({"ORVIK", {0.4, 0.86, 0.2, 0.05}});  // bottom centre, but the same
    const auto r = AITextRegions::report(f);
    ASSERT_EQ(r.fixed.size(), 1u);
    EXPECT_EQ(r.fixed[0].text, "ORVIK");
    EXPECT_DOUBLE_EQ(r.fixed[0].coverage, 1);
    // Places are filled in when a mark moves between positions; for one that stays put, its box
    // says enough.
    EXPECT_TRUE(r.fixed[0].places.empty());
    EXPECT_FALSE(r.band);
}

TEST(AITextRegions, FixedTextNeedsThreeFramesAndThirtyPercent) {
    struct Case {
        int frames, seen;
        bool fixed;
    } cases[] = {{12, 3, false}, {12, 4, true}, {2, 2, false}, {3, 3, true}};
    // Both limits must be met. Of 12 frames, 3 are 25 percent and 4 are 33 percent; 2 of 2 is full
    // coverage but still too few frames.
    for (const Case& c : cases) {
        auto f = frames(c.frames);
        for (int i = 0; i < c.seen; ++i) f[std::size_t(i)].texts.push_back({"Watermark", kCorner});
        EXPECT_EQ(AITextRegions::report(f).fixed.size(), c.fixed ? 1u : 0u) << c.frames << "/" << c.seen;
    }
}

TEST(AITextRegions, ShortKeysAreNeverFixedAndStayForTheBand) {
    auto f = frames(10);
    // The mark is in all ten frames, so its two-character key is what keeps it from being fixed.
    for (auto& fr : f) fr.texts.push_back({"A1", kCorner});
    const auto r = AITextRegions::report(f);
    EXPECT_TRUE(r.fixed.empty());
    EXPECT_FALSE(r.heavy);
}

TEST(AITextRegions, AlternatingMarkGetsBothPlaces) {
    auto f = frames(10);
    const TimelineRect left{0.05, 0.05, 0.15, 0.05}, right{0.8, 0.9, 0.15, 0.05};
    // Each place is used in five frames, yet the result is one entry, because the text is grouped
    // by its key and not by where it stands.
    for (int i = 0; i < 10; ++i) f[std::size_t(i)].texts.push_back({"channel9", i % 2 ? right : left});
    const auto r = AITextRegions::report(f);
    ASSERT_EQ(r.fixed.size(), 1u);
    ASSERT_EQ(r.fixed[0].places.size(), 2u);
    EXPECT_EQ(r.fixed[0].places[0], left);
    EXPECT_EQ(r.fixed[0].places[1], right);
}

TEST(AITextRegions, ChangingBottomLinesMakeABand) {
    auto f = frames(10);
    // Frames 1 to 8 get a line, so the band runs from 2 to 16 seconds: its end is the time of the
    // last frame with a line, not of the frame after it. Each phrase appears once in ten frames,
    // too rarely to be fixed.
    for (int i = 0; i < 8; ++i) f[std::size_t(i + 1)].texts.push_back(line(kWords[i]));
    const auto r = AITextRegions::report(f);
    ASSERT_TRUE(r.band);
    EXPECT_DOUBLE_EQ(r.band->coverage, 0.8);
    EXPECT_DOUBLE_EQ(r.band->from, 2);
    EXPECT_DOUBLE_EQ(r.band->to, 16);
    EXPECT_NEAR(r.band->box.y, 0.85, 1e-12);
    EXPECT_NEAR(r.band->box.height, 0.06, 1e-12);
    EXPECT_TRUE(r.fixed.empty());
}

TEST(AITextRegions, TheSameCaptionFailsTheVarietyTest) {
    auto f = frames(10);
    // Seen in 8 frames it would be fixed; spelt differently each time it is not fixed but still one caption.
    for (int i = 0; i < 8; ++i) f[std::size_t(i)].texts.push_back(line(i % 2 ? "Live!" : "LIVE"));
    EXPECT_FALSE(AITextRegions::report(f).band);
    // Too short a key to be fixed, so it reaches the band search, which the variety test stops.
    auto g = frames(10);
    for (int i = 0; i < 8; ++i) g[std::size_t(i)].texts.push_back(line(i % 2 ? "OK!" : "ok"));
    const auto r = AITextRegions::report(g);
    EXPECT_TRUE(r.fixed.empty());
    EXPECT_FALSE(r.band);
}

TEST(AITextRegions, LinesInOnlyTwoFramesNeverMakeABand) {
    auto f = frames(2);
    // The two lines differ and cover both frames, so the number of frames is what rules the band
    // out.
    f[0].texts.push_back(line("first line"));
    f[1].texts.push_back(line("second line"));
    EXPECT_FALSE(AITextRegions::report(f).band);
}

TEST(AITextRegions, ThinStripOnTheBottomEdgeIsNoSubtitleLine) {
    auto f = frames(6);
    // The lines change in each frame as subtitles do, but they are 0.03 high and end at 0.995,
    // almost on the edge.
    for (int i = 0; i < 6; ++i) f[std::size_t(i)].texts.push_back(line(kWords[i], 0.965, 0.35, 0.3, 0.03));
    EXPECT_FALSE(AITextRegions::report(f).band);
}

TEST(AITextRegions, TwoLineSubtitlesCoverBothLinesButNotAFixedNamePlate) {
    auto f = frames(8);
    for (int i = 0; i < 8; ++i) {
        f[std::size_t(i)].texts.push_back(line(kWords[i], 0.88));
        // The offset of 3 keeps the two lines of a frame different. A phrase turns up in at most
        // two of the eight frames, once in each row, so none becomes fixed.
        f[std::size_t(i)].texts.push_back(line(kWords[(i + 3) % 12], 0.81));
    }
    const auto r = AITextRegions::report(f);
    ASSERT_TRUE(r.band);
    EXPECT_NEAR(r.band->box.y, 0.81, 1e-9);
    EXPECT_NEAR(r.band->box.y + r.band->box.height, 0.94, 1e-9);

    // The upper line never changes: it is left out of the band.
    std::vector<std::vector<Text>> lines;
    // A name in all eight frames would meet the limits for fixed text in a report, so the band
    // boxes are asked for directly here.
    for (int i = 0; i < 8; ++i) lines.push_back({line(kWords[i], 0.88), line("Jane Doe", 0.81)});
    const auto boxes = AITextRegions::bandLineBoxes(lines);
    ASSERT_EQ(boxes.size(), 8u);
    for (const auto& b : boxes) EXPECT_DOUBLE_EQ(b.y, 0.88);
}

TEST(AITextRegions, FiveFixedTextsKeepTheBestFour) {
    auto f = frames(10);
    const double ys[] = {0.1, 0.3, 0.5, 0.7, 0.9};
    const char* names[] = {"alpha", "bravo", "charlie", "delta", "echo"};
    // Text k is in 10 - k frames, so coverage falls from 1 to 0.6. Even "echo" is well over the 30
    // percent limit and drops out only because four better ones exist. The rows are 0.2 apart, too
    // far to be merged.
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 10 - k; ++i) f[std::size_t(i)].texts.push_back({names[k], {0.02, ys[k], 0.1, 0.04}});
    const auto r = AITextRegions::report(f);
    ASSERT_EQ(r.fixed.size(), 4u);
    EXPECT_EQ(r.fixed[0].text, "alpha");
    EXPECT_EQ(r.fixed[3].text, "delta");
}

TEST(AITextRegions, WordsOfOneTitleMergeLeftWordFirstAndStackedLinesUpperFirst) {
    using Fixed = AITextRegions::Fixed;
    // The words are given in the wrong order and come out from left to right. "Hello" ends at 0.3
    // and "World" starts at 0.32, a gap of 0.02. The merged entry keeps the higher coverage, not
    // the sum or the mean, and its box runs from 0.2 to 0.42.
    const auto side = AITextRegions::mergeFixed({Fixed{"World", {0.32, 0.1, 0.1, 0.05}, 0.6, {}},
                                                 Fixed{"Hello", {0.2, 0.1, 0.1, 0.05}, 0.5, {}}});
    ASSERT_EQ(side.size(), 1u);
    EXPECT_EQ(side[0].text, "Hello World");
    EXPECT_DOUBLE_EQ(side[0].coverage, 0.6);
    EXPECT_NEAR(side[0].box.width, 0.22, 1e-12);
    // A lower line starting at the same left edge, just under: the entry (upper) comes first.
    const auto stacked = AITextRegions::mergeFixed({Fixed{"Top line", {0.2, 0.1, 0.2, 0.05}, 0.5, {}},
                                                    Fixed{"Bottom line", {0.2, 0.16, 0.2, 0.05}, 0.5, {}}});
    ASSERT_EQ(stacked.size(), 1u);
    EXPECT_EQ(stacked[0].text, "Top line Bottom line");
    // A gap wider than 0.03 keeps them apart.
    EXPECT_EQ(AITextRegions::mergeFixed({Fixed{"A", {0.1, 0.1, 0.1, 0.05}, 0.5, {}},
                                         Fixed{"B", {0.25, 0.1, 0.1, 0.05}, 0.5, {}}})
                  .size(),
              2u);
}

TEST(AITextRegions, HeavyTextNeedsFortyPercentOfFrames) {
    // The limit is inclusive: 40 of 100 frames are enough and 39 are not. The three lines start at
    // 0.1, 0.2 and 0.3 and are 0.05 high, so the box runs from 0.1 to 0.35.
    for (const auto& [noted, heavy] : {std::pair{40, true}, std::pair{39, false}}) {
        auto f = frames(100);
        for (int i = 0; i < noted; ++i)
            for (int k = 0; k < 3; ++k)
                f[std::size_t(i)].texts.push_back({kWords[(i + k) % 12], {0.1, 0.1 + 0.1 * k, 0.5, 0.05}});
        const auto r = AITextRegions::heavyText(f, std::nullopt);
        EXPECT_EQ(r.has_value(), heavy) << noted;
        if (r) {
            EXPECT_DOUBLE_EQ(r->coverage, 0.4);
            EXPECT_NEAR(r->box.y, 0.1, 1e-12);
            EXPECT_NEAR(r->box.height, 0.25, 1e-12);
        }
    }
}

}  // namespace
}  // namespace tavlen
