/*
 * Checks how layers of cues are cut along time into slices with constant display, and what is
 * built from those slices. timeline cuts where the shown text or, if asked, the lit word changes,
 * and joins touching slices that look the same; text and display answer for one moment. slices
 * turns the result into plain cues, and SubtitleRenderBlock adds the highlights for them, keyed by
 * cue id.
 */
#include <gtest/gtest.h>

#include "core/subtitles/SubtitleRenderBlock.h"
#include "core/subtitles/SubtitleTimeSlicing.h"

using namespace tavlen;
using namespace tavlen::SubtitleTimeSlicing;

namespace {

SubtitleCue cue(double start, double end, std::string text, std::optional<std::vector<SubtitleCueWord>> words = {}) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    c.words = std::move(words);
    return c;
}

// A slice without its highlights, which have their own test.
struct Span {
    double start, end;
    std::string text;
};

std::vector<Span> spans(const std::vector<SubtitleSlice>& slices) {
    std::vector<Span> out;
    for (const auto& s : slices) out.push_back({s.start, s.end, s.display.text});
    return out;
}

}  // namespace

TEST(SubtitleTimeSlicing, SlicesTable) {
    struct Case {
        const char* name;
        Layers layers;
        std::vector<Span> expected;
    };
    // A later layer goes below an earlier one, but within a layer the later cue goes on top. Cues
    // at 0 to 4 and 1 to 2 cut the time at 1 and 2. A cue with nothing but an override tag leaves
    // no trace, not even a cut at its end.
    const Case cases[] = {
        {"no layers", {}, {}},
        {"empty layers", {{}, {}}, {}},
        {"two layers", {{cue(0, 4, "A")}, {cue(1, 2, "B")}}, {{0, 1, "A"}, {1, 2, "A\nB"}, {2, 4, "A"}}},
        {"later cue on top", {{cue(0, 4, "A"), cue(1, 2, "B")}}, {{0, 1, "A"}, {1, 2, "B\nA"}, {2, 4, "A"}}},
        {"equal touching merge", {{cue(0, 2, "S"), cue(2, 4, "S")}}, {{0, 4, "S"}}},
        {"gap", {{cue(0, 2, "S"), cue(3, 4, "S")}}, {{0, 2, "S"}, {3, 4, "S"}}},
        {"zero length", {{cue(1, 1, "Z")}}, {}},
        {"override only", {{cue(0, 1, "{\\pos(10,10)}"), cue(0, 2, "X")}}, {{0, 2, "X"}}},
        {"-0 equals +0", {{cue(-0.0, 1, "A"), cue(0.0, 1, "B")}}, {{0, 1, "B\nA"}}},
    };
    for (const auto& c : cases) {
        const auto got = spans(timeline(c.layers, false));
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, c.expected[i].start) << c.name;
            EXPECT_EQ(got[i].end, c.expected[i].end) << c.name;
            EXPECT_EQ(got[i].text, c.expected[i].text) << c.name;
        }
    }
}

TEST(SubtitleTimeSlicing, DisplayEdges) {
    // The start belongs to the cue and the end does not, so cues that touch never show together.
    const Layers layers{{cue(1, 3, "A")}};
    EXPECT_EQ(text(1.0, layers), "A");
    EXPECT_EQ(text(2.999, layers), "A");
    EXPECT_EQ(text(3.0, layers), std::nullopt);
    EXPECT_EQ(display(2, {}, true), std::nullopt);
    EXPECT_EQ(display(0.5, {{cue(0, 1, "{\\pos(10,10)}")}}, false), std::nullopt);
}

TEST(SubtitleTimeSlicing, HighlightedSlices) {
    const std::vector<SubtitleCueWord> words{{0, 3, 0, 0.3}, {4, 3, 0.5, 0.8}, {8, 5, 1.0, 1.8}};
    const Layers layers{{cue(10, 12, "one two three", words)}};
    const auto slices = timeline(layers, true);
    struct Expect {
        double start, end;
        std::vector<SubtitleTextRange> lit;
    };
    // The word times count from 10. The pause from 10.3 to 10.5 makes no cut because the word
    // stays lit, while after the last word, at 11.8, a slice with nothing lit follows.
    const Expect expected[] = {{10, 10.5, {{0, 3}}}, {10.5, 11, {{4, 3}}}, {11, 11.8, {{8, 5}}}, {11.8, 12, {}}};
    ASSERT_EQ(slices.size(), std::size(expected));
    for (std::size_t i = 0; i < slices.size(); ++i) {
        EXPECT_EQ(slices[i].start, expected[i].start);
        EXPECT_EQ(slices[i].end, expected[i].end);
        EXPECT_EQ(slices[i].display.highlights, expected[i].lit);
    }
    // A lit word of the second line is offset by the first line and its line feed.
    const Layers two{{cue(0, 5, "first")}, {cue(0, 5, "ab cd", std::vector<SubtitleCueWord>{{3, 2, 0, 5}})}};
    // "first" takes 5 units and the line feed 1, so the word at 3 lands at 9.
    EXPECT_EQ(display(1, two, true)->highlights, (std::vector<SubtitleTextRange>{{9, 2}}));
    EXPECT_EQ(display(1, two, false)->highlights, std::vector<SubtitleTextRange>{});
}

TEST(SubtitleTimeSlicing, PlainCuesAndRenderBlocks) {
    const Layers layers{{cue(0, 1, "a", std::vector<SubtitleCueWord>{{0, 1, 0, 1}}), cue(1, 2, "b")}};
    const auto first = slices(layers);
    const auto second = slices(layers);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].index, 1);
    EXPECT_EQ(first[1].index, 2);
    EXPECT_EQ(first[1].styleName, "Default");
    EXPECT_FALSE(first[0].words);
    // Ids are made anew on each call, so they cannot match cues between two calls.
    EXPECT_NE(first[0].id, second[0].id);

    EXPECT_TRUE(SubtitleRenderBlock::fromLayers(layers, std::nullopt, std::nullopt).highlights.empty());
    const auto lit = SubtitleRenderBlock::fromLayers(layers, SubtitleLayout(1, 2, 3, 1),
                                                     SubtitleWordHighlight(SubtitleColor::yellow, 1.1));
    ASSERT_EQ(lit.cues.size(), 2u);
    // "b" has no words and so gets no entry, rather than an empty one.
    ASSERT_EQ(lit.highlights.size(), 1u);
    // The key has to come from this block's own cues, as ids from another call would not be found.
    EXPECT_EQ(lit.highlights.at(lit.cues[0].id), (std::vector<SubtitleTextRange>{{0, 1}}));
    EXPECT_EQ(lit.layout, SubtitleLayout(1, 2, 3, 1));
}
