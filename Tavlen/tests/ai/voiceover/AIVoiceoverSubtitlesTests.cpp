/*
 * Checks how a voiceover's timed words become cues on a timeline's subtitle track: when a document
 * is created, when the language of the existing track stops the addition, and when single cues are
 * left out because they overlap others. Each test builds a TimelineState and hands it to
 * AIVoiceoverSubtitles::add, which edits it in place. The test then compares the returned ids,
 * skipped count and note with the state left behind. A language refusal shows as a note with an
 * unchanged timeline, an overlap only as a higher skipped count.
 */
#include "Tavlen/ai/voiceover/AIVoiceoverSubtitles.h"

#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tavlen;
using AIVoiceoverSubtitles::Piece;

// Shared by all tests, including the one that passes "zh" to add. The language set here stays en,
// so only the argument of add varies in the language checks.
SubtitleSegmentationConfig config() {
    auto c = SubtitleSegmentationConfig::generation(std::string("en"), 1.0 / 30, 40, 1);
    c.splitsAtClauses = false;
    return c;
}

// Two sentences with a long pause between them, so that they make separate cues.
Piece twoSentences(double start) {
    Piece p;
    p.clipID = platform::Uuid::random();
    p.timelineStart = start;
    // Longer than the words need: the last one ends at 5.2, so no word runs past the piece.
    p.duration = 6;
    // Times count from the start of the piece: with a start of 10, " See" lies at 14.0–14.3 on the
    // timeline. Words after the first carry their own leading space. The pause is the 2.5 s from
    // 1.5 to 4.0.
    p.words = {{"Hello", 0.0, 0.4, {}},  {" there", 0.45, 0.9, {}}, {" friend.", 0.95, 1.5, {}},
               {" See", 4.0, 4.3, {}},   {" you", 4.35, 4.6, {}},   {" soon.", 4.65, 5.2, {}}};
    return p;
}

SubtitleCue cue(double start, double end, std::string text) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

// Without a source language no companion is made, which leaves only the cue texts to tell the
// track's language from. An empty cue list still gives a document, unlike a timeline without
// subtitles.
TimelineState withCues(std::vector<SubtitleCue> cues, std::optional<std::string> sourceLanguage = {}) {
    TimelineState t;
    t.subtitle = SubtitleDocumentModel(std::move(cues));
    if (sourceLanguage) {
        SubtitleCompanion companion;
        companion.sourceLanguage = sourceLanguage;
        t.subtitleCompanion = companion;
    }
    return t;
}

// The cues the line makes on an empty project, for placing clashing cues against them.
std::vector<SubtitleCue> madeCues(const Piece& piece) {
    // Runs add itself instead of using fixed numbers, so the overlap cases follow whatever cue
    // times the segmentation picks.
    TimelineState t;
    AIVoiceoverSubtitles::add({piece}, "en", config(), t);
    return t.subtitle ? t.subtitle->cues : std::vector<SubtitleCue>{};
}

TEST(AIVoiceoverSubtitles, AProjectWithoutSubtitlesGetsANewUntitledSrtDocument) {
    TimelineState t;
    const Piece piece = twoSentences(10);
    const auto result = AIVoiceoverSubtitles::add({piece}, "en", config(), t);
    ASSERT_TRUE(t.subtitle);
    EXPECT_EQ(t.subtitle->title, "Untitled");
    EXPECT_EQ(t.subtitle->format, SubtitleFormat::srt);
    EXPECT_EQ(t.subtitle->styles, std::vector<SubtitleStyle>{SubtitleStyle{}});
    EXPECT_FALSE(t.subtitle->associatedVideoPath);
    ASSERT_FALSE(result.added.empty());
    EXPECT_EQ(result.skipped, 0);
    EXPECT_FALSE(result.note);
    ASSERT_TRUE(t.subtitleCompanion);
    EXPECT_EQ(t.subtitleCompanion->sourceLanguage, std::optional<std::string>("en"));
    // Equal sizes must hold before the loop uses one index for both lists.
    ASSERT_EQ(t.subtitle->cues.size(), result.added.size());
    for (std::size_t i = 0; i < result.added.size(); ++i) {
        EXPECT_EQ(t.subtitle->cues[i].id, result.added[i]);
        // at throws for a cue without an entry, so missing meta fails the test.
        const CueMeta& meta = t.subtitleCompanion->cueMeta.at(result.added[i]);
        EXPECT_EQ(meta.origin, CueOrigin::generated);
        EXPECT_FALSE(meta.recognitionConfidence);
        EXPECT_FALSE(meta.readingSpeedWarning);
    }
    // Words sit at the clip's start plus their time in the voice file.
    EXPECT_NEAR(t.subtitle->cues.front().start, 10.0, 0.05);
    // The last word ends at 10 + 5.2 = 15.2, so the bound leaves 0.2 s of room.
    EXPECT_GE(t.subtitle->cues.back().end, 15.0);
}

TEST(AIVoiceoverSubtitles, TheTrackLanguageDecidesWhetherCuesAreAdded) {
    const std::string chinese = "这是一个很长的中文字幕，用来判断语言。我们今天去公园散步，天气很好。";
    struct Case {
        const char* name;
        TimelineState timeline;
        std::optional<std::string> note;
    };
    const std::vector<Case> cases = {
        {"companion en-US takes en", withCues({cue(0, 1, "x")}, "en-US"), std::nullopt},
        {"companion names another language",
         withCues({cue(0, 1, "x")}, "de"),
         "The subtitle track is in de and the voiceover is in en; a project has one subtitle track per "
         "language, so no subtitles were added."},
        {"chinese cues", withCues({cue(0, 1, chinese)}),
         "The subtitle track is in zh-Hans and the voiceover is in en; a project has one subtitle track per "
         "language, so no subtitles were added."},
        {"too few characters to tell", withCues({cue(0, 1, "你好"), cue(1, 2, "再见")}), std::nullopt},
        {"an empty document is no track", withCues({}, "de"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState t = c.timeline;
        // Starting at 30 keeps the new cues clear of the existing ones, which end by 2, so overlap
        // cannot be why nothing was added.
        const auto result = AIVoiceoverSubtitles::add({twoSentences(30)}, "en", config(), t);
        EXPECT_EQ(result.note, c.note);
        if (c.note) {
            EXPECT_TRUE(result.added.empty());
            EXPECT_TRUE(t == c.timeline);
        } else {
            EXPECT_FALSE(result.added.empty());
        }
    }
}

TEST(AIVoiceoverSubtitles, TheLanguageCheckRunsWithoutPieces) {
    TimelineState t = withCues({cue(0, 1, "x")}, "fr");
    const TimelineState before = t;
    // With no pieces there is nothing to add, yet fr against en still gives a note: the check does
    // not depend on a cue being made.
    const auto result = AIVoiceoverSubtitles::add({}, "en", config(), t);
    EXPECT_TRUE(result.note);
    EXPECT_TRUE(t == before);
}

TEST(AIVoiceoverSubtitles, NoCueMadeLeavesTheTimelineAsItWas) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
    };
    Piece silent = twoSentences(0);
    silent.words.clear();
    for (const Case& c : std::vector<Case>{{"no pieces", {}}, {"no words", {silent}}}) {
        SCOPED_TRACE(c.name);
        TimelineState t;
        const auto result = AIVoiceoverSubtitles::add(c.pieces, "en", config(), t);
        EXPECT_TRUE(result.added.empty());
        EXPECT_EQ(result.skipped, 0);
        // Not even an empty document or companion may be left behind.
        EXPECT_FALSE(t.subtitle);
        EXPECT_FALSE(t.subtitleCompanion);
    }
}

TEST(AIVoiceoverSubtitles, CuesThatOverlapExistingOnesAreSkipped) {
    const Piece piece = twoSentences(10);
    const std::vector<SubtitleCue> made = madeCues(piece);
    // The first case expects one cue fewer than this; two or more mean that something is still
    // added beside the skipped one.
    ASSERT_GE(made.size(), 2u);
    const double s = made.front().start;
    struct Case {
        const char* name;
        SubtitleCue existing;
        int skipped;
    };
    // The existing cue ends s + 0.05 in the first case, an overlap of 0.05 s, and the new cue is
    // skipped. At s + 0.015 the overlap is below 0.02 s and both stay.
    const std::vector<Case> cases = {
        {"covers the first cue", cue(s - 1, s + 0.05, "old"), 1},
        {"touches it by less than 0.02 s", cue(s - 1, s + 0.015, "old"), 0},
        {"lies before it", cue(s - 2, s - 1, "old"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marked en so that the language check passes and only the overlap decides.
        TimelineState t = withCues({c.existing}, "en");
        const auto result = AIVoiceoverSubtitles::add({piece}, "en", config(), t);
        EXPECT_EQ(result.skipped, c.skipped);
        EXPECT_EQ(result.added.size(), made.size() - static_cast<std::size_t>(c.skipped));
        EXPECT_EQ(t.subtitle->cues.size(), result.added.size() + 1);
    }
}

TEST(AIVoiceoverSubtitles, ChineseCuesTakeAChineseVoiceover) {
    // The guessed language is reduced to its base before the comparison.
    TimelineState t = withCues({cue(0, 1, "这是一个很长的中文字幕，用来判断语言。我们今天去公园散步，天气很好。")});
    // The same Chinese text refuses an en voiceover above. Here the words are still English, so it
    // is the language argument, not the words, that is compared with the track.
    const auto result = AIVoiceoverSubtitles::add({twoSentences(30)}, "zh", config(), t);
    EXPECT_FALSE(result.note);
    EXPECT_FALSE(result.added.empty());
}

}  // namespace
