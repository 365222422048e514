// Cues of clips that sound at once: fragments, ranking and trimming with lane ranks.
#include <gtest/gtest.h>

#include "core/tracks/SubtitleOverlap.h"
#include "core/tracks/SubtitleSourceOverlap.h"

using namespace tavlen;

namespace {

// Checks what happens when clips that sound at once produce overlapping cues. resolve first drops
// unsure fragments, then ranks cues of different clips by confidence and lane rank, and trims or
// drops the lower one so that a gap stays between them. ordered and active are tested on the same
// fixture, which keeps cues and their metadata joined by cue id. The rank function is passed in by
// the caller, so the tests can replace it.
const platform::Uuid clipA = *platform::Uuid::fromString("00000000-0000-0000-0000-00000000000A");
const platform::Uuid clipB = *platform::Uuid::fromString("00000000-0000-0000-0000-00000000000B");

SubtitleSegmentationConfig gapOf(double gap) {
    SubtitleSegmentationConfig c;
    // The gap is frame duration times frame count, so half the wanted gap over two frames gives
    // exactly that gap.
    c.frameDuration = gap / 2;
    c.gapFrames = 2;
    return c;
}

struct Fixture {
    std::vector<SubtitleCue> cues;
    SubtitleSourceOverlap::MetaMap meta;

    platform::Uuid add(double start, double end, std::optional<platform::Uuid> clip, std::optional<double> confidence,
                     std::string text = "three little words") {
        SubtitleCue c;
        c.start = start;
        c.end = end;
        c.text = std::move(text);
        CueMeta m;
        m.recognitionConfidence = confidence;
        // A cue without a clip gets metadata but no provenance, which is how the tests make cues
        // that belong to no clip.
        if (clip) m.provenance = CueProvenance{{}, clip, {}, {}};
        meta[c.id] = m;
        cues.push_back(c);
        return c.id;
    }
};

// No clip ranks before every lane, then clip A, then any other clip. Lower ranks win.
std::int64_t ranks(const std::optional<platform::Uuid>& clip) {
    if (!clip) return -1;
    return *clip == clipA ? 0 : 1;
}

struct Span { double start, end; };

std::vector<Span> spans(const std::vector<SubtitleCue>& cues) {
    std::vector<Span> out;
    for (const auto& c : cues) out.push_back({c.start, c.end});
    return out;
}

void expectSpans(const std::vector<SubtitleCue>& got, const std::vector<Span>& want) {
    const auto g = spans(got);
    // A size mismatch has to end the helper here, because the loop indexes both lists by the same
    // position.
    ASSERT_EQ(g.size(), want.size());
    for (std::size_t i = 0; i < g.size(); ++i) {
        EXPECT_NEAR(g[i].start, want[i].start, 1e-9) << i;
        EXPECT_NEAR(g[i].end, want[i].end, 1e-9) << i;
    }
}

}  // namespace

TEST(SubtitleSourceOverlap, FragmentsAreUnsureShortCues) {
    struct Case { std::optional<double> confidence; const char* text; bool kept; };
    // Both conditions must hold for a cue to be dropped: confidence under 0.2 and fewer than three
    // words. Chinese characters count one by one, so three without a space are enough to stay, and
    // a missing confidence is not treated as low.
    for (const auto& c : std::vector<Case>{{0.15, "two words", false}, {0.15, "now three words", true},
                                           {0.2, "a", true}, {0.25, "a", true}, {std::nullopt, "a", true},
                                           {0.1, "你 好", false}, {0.1, "你好吗", true}}) {
        Fixture f;
        f.add(0, 1, clipA, c.confidence, c.text);
        EXPECT_EQ(SubtitleSourceOverlap::resolve(f.cues, f.meta, ranks, gapOf(0.1)).size(), c.kept ? 1u : 0u) << c.text;
    }
    EXPECT_TRUE(SubtitleSourceOverlap::resolve({}, {}, ranks, gapOf(0.1)).empty());
}

TEST(SubtitleSourceOverlap, LowerLaneRankKeepsItsTimes) {
    struct Case { const char* name; Span a; Span b; double gap; std::vector<Span> want; };
    // Clip A (lane rank 0) wins over clip B at equal confidence.
    for (const auto& c : std::vector<Case>{
             {"cut to end a gap before", {2, 4}, {0.5, 3}, 0.1, {{0.5, 1.9}, {2, 4}}},
             {"cut to begin a gap after", {2, 4}, {3, 6}, 0.1, {{2, 4}, {4.1, 6}}},
             {"too little left", {2, 4}, {1.5, 3.9}, 0.1, {{2, 4}}},
             {"inside the padded span", {2, 4}, {1.95, 4.05}, 0.1, {{2, 4}}},
             {"both sides stick out: the longer piece", {2, 2.2}, {0, 5}, 0.1, {{2, 2.2}, {2.3, 5}}},
             {"equal pieces: the earlier", {2, 2}, {0, 4}, 0, {{0, 2}, {2, 2}}},
             {"ends exactly at the rival's start minus the gap", {2, 4}, {1, 1.9}, 0.1, {{1, 1.9}, {2, 4}}},
         }) {
        Fixture f;
        // The losing cue is added first, so the outcome can't come from the order of insertion.
        f.add(c.b.start, c.b.end, clipB, 0.9);
        f.add(c.a.start, c.a.end, clipA, 0.9);
        expectSpans(SubtitleSourceOverlap::resolve(f.cues, f.meta, ranks, gapOf(c.gap)), c.want);
    }
}

TEST(SubtitleSourceOverlap, SameClipNeverConflictsAndConfidenceRanksFirst) {
    Fixture same;
    same.add(0, 3, clipA, 0.9);
    same.add(1, 4, clipA, 0.9);
    same.add(1, 4, std::nullopt, 0.9);
    same.add(0.5, 2, std::nullopt, 0.9);
    // Without metadata every cue counts as one clip: nothing is trimmed, the longer first.
    expectSpans(SubtitleSourceOverlap::resolve(same.cues, {}, ranks, gapOf(0.1)), {{0, 3}, {0.5, 2}, {1, 4}, {1, 4}});

    Fixture f;
    f.add(2, 5, clipA, 0.5);
    f.add(1, 3, clipB, 0.95);  // higher confidence beats the lower lane rank
    // Clip B keeps 1 to 3 although its lane rank is worse, and clip A is cut to begin at 3 + 0.1.
    expectSpans(SubtitleSourceOverlap::resolve(f.cues, f.meta, ranks, gapOf(0.1)), {{1, 3}, {3.1, 5}});
}

TEST(SubtitleOverlap, ActiveAndOrderOfCuesStartingTogether) {
    Fixture f;
    // The cues are added against the expected order, so start time and rank must do the sorting.
    const auto b = f.add(1, 2, clipB, 0.9);
    const auto a = f.add(1, 2, clipA, 0.9);
    const auto none = f.add(1, 2, std::nullopt, 0.9);
    const auto early = f.add(0.5, 1, clipB, 0.9);
    const auto ordered = SubtitleOverlap::ordered(f.cues, f.meta, ranks);
    ASSERT_EQ(ordered.size(), 4u);
    EXPECT_EQ(ordered[0].id, early);
    EXPECT_EQ(ordered[1].id, none);  // no clip: rank -1
    EXPECT_EQ(ordered[2].id, a);
    EXPECT_EQ(ordered[3].id, b);
    // Equal ranks: the clip id text decides.
    const auto flat = SubtitleOverlap::ordered(f.cues, f.meta, [](const auto&) { return std::int64_t{0}; });
    EXPECT_EQ(flat[1].id, none);  // empty text first
    EXPECT_EQ(flat[2].id, a);

    // A cue is active from its start up to but not including its end, so cues that follow each
    // other directly are never active together.
    const auto at1 = SubtitleOverlap::active(1, f.cues);
    EXPECT_EQ(at1.size(), 3u);  // the early cue ends at 1
    EXPECT_EQ(SubtitleOverlap::active(0.5, f.cues).size(), 1u);
    EXPECT_TRUE(SubtitleOverlap::active(2, f.cues).empty());
}
