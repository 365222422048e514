// Recognised words of clip windows made into generated cues, and the windows joined.
#include <gtest/gtest.h>

#include <limits>

#include "core/tracks/SubtitleSegmenter.h"

using namespace tavlen;

namespace {

const platform::Uuid clipA = *platform::Uuid::fromString("00000000-0000-0000-0000-0000000000AA");
const platform::Uuid clipB = *platform::Uuid::fromString("00000000-0000-0000-0000-0000000000BB");

SubtitleSegmentationConfig config() {
    return SubtitleSegmentationConfig::generation("en", 0.04, std::numeric_limits<double>::infinity(), 2);
}

// Words 0.3 s long every 0.35 s from `at`, each with the confidence given.
std::vector<TimedWord> spoken(const std::vector<std::string>& texts, double at, std::optional<double> confidence = 0.9) {
    std::vector<TimedWord> out;
    for (const auto& t : texts) {
        out.push_back({t, at, at + 0.3, confidence});
        at += 0.35;
    }
    return out;
}

std::vector<std::string> texts(const std::vector<SubtitleCue>& cues) {
    std::vector<std::string> out;
    for (const auto& c : cues) out.push_back(c.text);
    return out;
}

}  // namespace

TEST(SubtitleSegmenter, NoWordsInTheWindowGiveNothing) {
    const SubtitleClipWindow w(clipA, "fp", 2, 5, 0, 1, 0);
    EXPECT_TRUE(SubtitleSegmenter::segment({}, w, config()).cues.empty());
    EXPECT_TRUE(SubtitleSegmenter::segment({{" far", 9, 9.3, 1.0}}, w, config()).meta.empty());
}

TEST(SubtitleSegmenter, CuesCarryTextTimesWordsAndMetadata) {
    const SubtitleClipWindow w(clipA, "asset-1", 0, 20, 100, 1, 0);
    auto words = spoken({"Hello", " there,", " friend."}, 1);
    auto more = spoken({" How", " are", " you?"}, 4, std::nullopt);
    words.insert(words.end(), more.begin(), more.end());
    const auto out = SubtitleSegmenter::segment(words, w, config());
    ASSERT_EQ(texts(out.cues), (std::vector<std::string>{"Hello there friend", "How are you?"}));
    for (std::size_t i = 0; i < out.cues.size(); ++i) {
        const auto& c = out.cues[i];
        EXPECT_EQ(c.index, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(c.styleName, "Default");
        EXPECT_EQ(c.layer, 0);
        EXPECT_FALSE(c.marginL || c.marginR || c.marginV || c.rawOverride);
        ASSERT_TRUE(c.words);
        EXPECT_EQ(c.words->size(), 3u);
    }
    EXPECT_NEAR(out.cues[0].start, 101, 1e-9);
    EXPECT_NEAR(out.cues[0].end, 102, 1e-9);
    EXPECT_NEAR((*out.cues[0].words)[1].start, 0.35, 1e-9);  // counted from the cue's start
    const CueMeta& m = out.meta.at(out.cues[0].id);
    EXPECT_NEAR(*m.recognitionConfidence, 0.9, 1e-12);
    EXPECT_EQ(m.origin, CueOrigin::generated);
    EXPECT_FALSE(m.readingSpeedWarning || m.translationStale);
    ASSERT_TRUE(m.provenance);
    EXPECT_EQ(m.provenance->clipID, clipA);
    EXPECT_EQ(m.provenance->sourceAssetFingerprint, "asset-1");
    EXPECT_NEAR(*m.provenance->sourceStart, 1, 1e-9);
    EXPECT_NEAR(*m.provenance->sourceEnd, 2, 1e-9);
    EXPECT_FALSE(out.meta.at(out.cues[1].id).recognitionConfidence);
}

TEST(SubtitleSegmenter, EmptyTextMakesNoCueAndNoHole) {
    const SubtitleClipWindow w(clipA, "fp", 0, 20, 0, 1, 0);
    auto words = spoken({"One", " two."}, 0);
    words.push_back({",", 2, 2.2, {}});  // a lone mark after a pause: its own group, nothing to show
    auto last = spoken({" Three", " four."}, 4);
    words.insert(words.end(), last.begin(), last.end());
    const auto out = SubtitleSegmenter::segment(words, w, config());
    ASSERT_EQ(texts(out.cues), (std::vector<std::string>{"One two", "Three four"}));
    EXPECT_EQ(out.cues[1].index, 2);
    EXPECT_EQ(out.meta.size(), 2u);
}


TEST(SubtitleSegmenter, AssemblyResolvesOrdersAndTimesTwoWindows) {
    // Clip B (lane rank 0) speaks from timeline 3.5 to 4.5; clip A (rank 1) from 4 to 6.05 and
    // its window ends at timeline 6.3.
    const SubtitleClipWindow a(clipA, "fa", 0, 6.3, 0, 1, 1);
    const SubtitleClipWindow b(clipB, "fb", 0, 10, 3, 1, 0);
    const auto cfg = config();
    const auto segA = SubtitleSegmenter::segment(spoken({"One", " two", " three", " four", " five", " six."}, 4), a, cfg);
    const auto segB = SubtitleSegmenter::segment(spoken({" We", " meet", " again."}, 0.5), b, cfg);
    ASSERT_EQ(segA.cues.size(), 1u);
    ASSERT_EQ(segB.cues.size(), 1u);

    for (const bool reversed : {false, true}) {
        const auto out = reversed ? SubtitleSegmenter::assemble({segB, segA}, {b, a}, cfg)
                                  : SubtitleSegmenter::assemble({segA, segB}, {a, b}, cfg);
        const auto& cues = out.document.cues;
        ASSERT_EQ(texts(cues), (std::vector<std::string>{"We meet again", "One two three four five six"}));
        EXPECT_EQ(cues[0].index, 1);
        EXPECT_EQ(cues[1].index, 2);
        // B keeps its start and is chained a gap of two frames before A's trimmed start.
        EXPECT_NEAR(cues[0].start, 3.5, 1e-9);
        EXPECT_NEAR(cues[1].start, 4.5 + cfg.gap(), 1e-9);
        EXPECT_NEAR(cues[0].end, cues[1].start - cfg.gap(), 1e-9);
        // A's hold would reach 6.55; its window ends at 6.3.
        EXPECT_NEAR(cues[1].end, 6.3, 1e-9);
        // A lost its first part: its words stay at their timeline instants.
        ASSERT_TRUE(cues[1].words);
        EXPECT_NEAR(cues[1].start + (*cues[1].words)[0].start, 4.0, 1e-9);
        EXPECT_NEAR(cues[1].start + (*cues[1].words)[2].start, 4.7, 1e-9);
        EXPECT_EQ(out.meta.size(), 2u);
        EXPECT_FALSE(out.meta.at(cues[0].id).readingSpeedWarning);
        EXPECT_EQ(out.document.title, "Untitled");
        EXPECT_EQ(out.document.format, SubtitleFormat::srt);
        ASSERT_EQ(out.document.styles.size(), 1u);
        EXPECT_EQ(out.document.styles[0], SubtitleStyle{});
    }

    // A fragment is dropped together with its metadata.
    auto unsure = segB;
    unsure.meta.begin()->second.recognitionConfidence = 0.1;
    unsure.cues[0].text = "We meet";
    const auto out = SubtitleSegmenter::assemble({segA, unsure}, {a, b}, cfg);
    ASSERT_EQ(out.document.cues.size(), 1u);
    EXPECT_EQ(out.meta.size(), 1u);
    EXPECT_NEAR(out.document.cues[0].start, 4.0, 1e-9);  // nothing took its time

    const auto empty = SubtitleSegmenter::assemble({}, {}, cfg);
    EXPECT_TRUE(empty.document.cues.empty());
    EXPECT_TRUE(empty.meta.empty());
    EXPECT_EQ(empty.document, SubtitleDocumentModel{});
}

TEST(SubtitleSegmenter, ReadingSpeedIsMarkedOnTheFinalTimes) {
    const SubtitleClipWindow w(clipA, "fa", 0, 20, 0, 1, 0);
    const auto cfg = config();
    // Many letters said quickly: more than 10 units a second even after the hold.
    const auto seg = SubtitleSegmenter::segment({{"Incomprehensibilities", 1, 1.3, 0.9}}, w, cfg);
    const auto out = SubtitleSegmenter::assemble({seg}, {w}, cfg);
    ASSERT_EQ(out.document.cues.size(), 1u);
    EXPECT_NEAR(out.document.cues[0].end, 1 + cfg.minCueDuration, 1e-9);
    EXPECT_TRUE(out.meta.at(out.document.cues[0].id).readingSpeedWarning);  // 10.5 units in 5/6 s
}
