// The subtitle side of the narration sync: cues timed by their own words in the new narration,
// the refusals of an unreliable match, and what the sync writes into the cues and their metadata.
#include "Tavlen/ai/voiceover/AIVoiceoverSyncPlan.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/tests/ai/AIToolRefusal.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tavlen {
namespace {

using testing::refusal;
using Plan = AIVoiceoverSyncPlan;

// Builds a lane from plain clips; the unnamed namespace keeps it apart from helpers of the same
// name in other test files.
EditLane lane(std::vector<EditClip> clips) {
    EditLane l;
    l.clips = SharedList<EditClip>(clips);
    return l;
}

// One answer for each way a match can fail: wrong letters, bad word times, or a cue without words.
// It is the bare text of cueTimings(); when the alignment fails while a plan is built, the
// paragraph index and batch note are added around it.
const std::string kAlignmentFailed =
    "Subtitle alignment failed: the new audio's words do not reliably match each original cue. Nothing was "
    "applied. Keep the audio, check the script/language or split cues at spoken word boundaries, then retry "
    "sync_voiceover; do not generate the voice again.";
// Says that the input is too long rather than wrong, so it must not be confused with a failed
// match.
const std::string kTooLong =
    "A subtitle alignment paragraph exceeds 2,000 script or 4,000 recognized characters; split the mapping.";

// Results are looked up by the id the cue gets here, and copies of the cue keep that id.
SubtitleCue cue(double start, double end, std::string text) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

// Repeats the whole piece, so a character made of several bytes is never cut.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// What the alignment answers: the refusal, or "no refusal".
std::string aligning(const std::vector<SubtitleCue>& cues, const std::vector<TimedWord>& words, double window = 2) {
    // Only the refusal matters, so the timings are dropped. The start of 10 shifts results but has
    // no part in whether the words match; the window is the length the words must fit into.
    return refusal([&] { Plan::cueTimings(cues, words, 10, window); });
}

// The cues' old times of 0–1 and 2–3 s serve just to order them. The new times come from the first
// and last word of each cue, with the start of 10 added.
TEST(AIVoiceoverSyncSubtitles, EachCueTakesTheTimesOfItsOwnSpokenWords) {
    const SubtitleCue first = cue(0, 1, "Hello there");
    const SubtitleCue second = cue(2, 3, "See you");
    const std::vector<TimedWord> words = {
        {"Hello", 0.2, 0.5, 0.9}, {" there", 0.5, 0.9, {}}, {" See", 1.2, 1.4, {}}, {" you", 1.4, 1.8, {}}};
    const Plan::Timings timings = Plan::cueTimings({first, second}, words, 10, 2);
    ASSERT_EQ(timings.size(), 2u);
    const auto& a = timings.at(first.id);
    // The first word starts at 0.2 and the last one ends at 0.9, giving 10.2 to 10.9.
    EXPECT_DOUBLE_EQ(a.start, 10.2);
    EXPECT_DOUBLE_EQ(a.end, 10.9);
    ASSERT_TRUE(a.words);
    // Word times count from the cue's own start: " there" runs from 0.5 - 0.2 = 0.3 to 0.9 - 0.2 =
    // 0.7. The positions refer to the cue's text, and the space that comes with the heard word is
    // left out, so it begins at 6 and has 5 letters.
    const std::vector<SubtitleCueWord> aWords = {{0, 5, 0, 0.3}, {6, 5, 0.3, 0.9 - 0.2}};
    ASSERT_EQ(a.words->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ((*a.words)[i].location, aWords[i].location);
        EXPECT_EQ((*a.words)[i].length, aWords[i].length);
        EXPECT_NEAR((*a.words)[i].start, aWords[i].start, 1e-12);
        EXPECT_NEAR((*a.words)[i].end, aWords[i].end, 1e-12);
    }
    const auto& b = timings.at(second.id);
    EXPECT_DOUBLE_EQ(b.start, 11.2);
    EXPECT_DOUBLE_EQ(b.end, 11.8);
    ASSERT_TRUE(b.words);
    ASSERT_EQ(b.words->size(), 2u);
    EXPECT_EQ((*b.words)[0].location, 0);
    EXPECT_EQ((*b.words)[1].location, 4);
    EXPECT_EQ((*b.words)[1].length, 3);
    // Relative to the second cue's start, not to the window: 1.8 - 1.2 = 0.6.
    EXPECT_NEAR((*b.words)[1].end, 0.6, 1e-12);
}

// Nine matching letters of ten pass and eight do not, with digits counted like letters. Case,
// spaces and punctuation are ignored: "Ab, cd! Ef? gh ij." has ten letters, of which nine are
// heard. A cue of nothing but punctuation has no letters to match and is refused even when the
// heard text is identical.
TEST(AIVoiceoverSyncSubtitles, NineInTenOfACuesLettersMustBeHeard) {
    struct Case {
        const char* text;
        const char* heard;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"abcdefghij", "abcdefghij", true},   {"abcdefghij", "abcdefghiX", true},
        {"abcdefghij", "abcdefghXY", false},  {"abcde12345", "abcde1234X", true},
        {"abcde12345", "abcde123XY", false},  {"Ab, cd! Ef? gh ij.", "ab cd ef gh iX", true},
        {"...!?", "...!?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " heard as " + c.heard);
        EXPECT_EQ(aligning({cue(0, 1, c.text)}, {{c.heard, 0, 1, {}}}), c.passes ? "no refusal" : kAlignmentFailed);
    }
}

// A script of 2,000 such characters holds 4,000 UTF-16 units and 6,000 bytes, so counting either
// of those would refuse it. Heard text is limited before spaces are dropped: 2,000 letters and
// 2,001 spaces are one too many.
TEST(AIVoiceoverSyncSubtitles, ScriptAndHeardTextAreBoundedInCharactersAsTheUserSeesThem) {
    // One user-visible character of two UTF-16 units and three bytes: e and a combining accent.
    const std::string e = "e\xCC\x81";
    struct Case {
        const char* name;
        int scriptCharacters;
        int trailingSpaces;  // heard after the script's own letters
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"a script of 2,000", 2000, 0, "no refusal"},
        {"a script of 2,001", 2001, 0, kTooLong},
        {"heard text of 4,000", 2000, 2000, "no refusal"},
        {"heard text of 4,001", 2000, 2001, kTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = repeated(e, c.scriptCharacters);
        std::vector<TimedWord> words = {{text, 0, 1, {}}};
        // The spaces come as a word of their own with a valid time, so the length is the one thing
        // that can fail. Without spaces no word is added.
        if (c.trailingSpaces > 0) words.push_back({std::string(static_cast<std::size_t>(c.trailingSpaces), ' '), 1, 1.5, {}});
        EXPECT_EQ(aligning({cue(0, 1, text)}, words), c.answer);
    }
}

// The window is 2 s and an end may pass it by up to 1 ms: 2.0009 is accepted, 2.0011 is not. A
// word may start exactly where the last one ended but not before the previous word's start, and it
// must have a length. NAN is refused as well.
TEST(AIVoiceoverSyncSubtitles, WordsMustBeInOrderWithALengthAndInsideTheWindow) {
    struct Case {
        const char* name;
        TimedWord first, second;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"in order", {"ab", 0.2, 0.5, {}}, {" cd", 0.5, 1, {}}, true},
        {"starting before the previous word", {"ab", 0.2, 0.5, {}}, {" cd", 0.1, 1, {}}, false},
        {"of no length", {"ab", 0.2, 0.5, {}}, {" cd", 0.5, 0.5, {}}, false},
        {"ending within 1 ms after the window", {"ab", 0.2, 0.5, {}}, {" cd", 0.5, 2.0009, {}}, true},
        {"ending later", {"ab", 0.2, 0.5, {}}, {" cd", 0.5, 2.0011, {}}, false},
        {"starting before the window", {"ab", -0.1, 0.5, {}}, {" cd", 0.5, 1, {}}, false},
        {"not a number", {"ab", 0.2, 0.5, {}}, {" cd", 0.5, NAN, {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text matches in each case, so the word times alone decide the answer.
        EXPECT_EQ(aligning({cue(0, 1, "ab cd")}, {c.first, c.second}), c.passes ? "no refusal" : kAlignmentFailed);
    }
}

// A cue may start up to a microsecond before the previous one ends, which absorbs rounding:
// 0.9999995 is half a microsecond early and passes, 0.5 does not. When the words run out after
// "ab", the second cue has none and the whole match fails.
TEST(AIVoiceoverSyncSubtitles, EveryCueNeedsItsWordsAfterThePreviousCuesEnd) {
    struct Case {
        const char* name;
        std::vector<TimedWord> words;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"one after the other", {{"ab", 0, 1, {}}, {" cd", 1, 1.5, {}}}, true},
        {"within a microsecond", {{"ab", 0, 1, {}}, {" cd", 0.9999995, 1.5, {}}}, true},
        {"before the previous cue's end", {{"ab", 0, 1, {}}, {" cd", 0.5, 1.5, {}}}, false},
        {"a cue without words", {{"ab", 0, 1, {}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(aligning({cue(0, 1, "ab"), cue(1, 2, "cd")}, c.words), c.passes ? "no refusal" : kAlignmentFailed);
    }
    // No cues: nothing to check, no words needed.
    EXPECT_TRUE(Plan::cueTimings({}, {}, 0, 0).empty());
}

// Five of the seven characters are written differently in the two scripts. A plain comparison
// would find two of seven, far below nine in ten, so both sides must be brought to one script
// first.
TEST(AIVoiceoverSyncSubtitles, TraditionalCuesMatchSimplifiedWords) {
    const SubtitleCue traditional = cue(0, 2, "這是說話的時間");
    EXPECT_EQ(aligning({traditional}, {{"这是", 0, 0.5, {}}, {"说话的", 0.5, 1, {}}, {"时间", 1, 1.5, {}}}),
              "no refusal");
    const Plan::Timings timings =
        Plan::cueTimings({traditional}, {{"这是", 0, 0.5, {}}, {"说话的", 0.5, 1, {}}, {"时间", 1, 1.5, {}}}, 4, 2);
    ASSERT_TRUE(timings.at(traditional.id).words);
    // The cue has no spaces; its three words come from the pieces in which the narration was
    // heard.
    EXPECT_EQ(timings.at(traditional.id).words->size(), 3u);
    EXPECT_DOUBLE_EQ(timings.at(traditional.id).end, 5.5);
    // Other characters do not count.
    EXPECT_EQ(aligning({traditional}, {{"那天下雨了吗", 0, 1.5, {}}}), kAlignmentFailed);
}

// The cues are passed with the last one first and must be sorted by start. "one" and "two" both
// start at 5 s, so the sort has to be stable, or the spoken order of such cues would be lost.
TEST(AIVoiceoverSyncSubtitles, CuesAreTakenInTimeOrderAndEqualStartsKeepTheirOrder) {
    const SubtitleCue one = cue(5, 6, "one");
    const SubtitleCue two = cue(5, 6, "two");
    const SubtitleCue three = cue(7, 8, "three");
    const std::vector<TimedWord> words = {{"one", 0, 0.5, {}}, {" two", 0.5, 1, {}}, {" three", 1, 1.5, {}}};
    const Plan::Timings timings = Plan::cueTimings({three, one, two}, words, 0, 2);
    EXPECT_DOUBLE_EQ(timings.at(one.id).start, 0);
    EXPECT_DOUBLE_EQ(timings.at(two.id).start, 0.5);
    EXPECT_DOUBLE_EQ(timings.at(three.id).start, 1);
    // The same two cues the other way round in the document are spoken the other way round.
    EXPECT_EQ(aligning({two, one, three}, words), kAlignmentFailed);
}

// A project whose original track holds two cues (one of them generated, with metadata) and whose
// translation holds one, and a narration take that plays its file from 3 s.
class AIVoiceoverSyncSubtitlesPlan : public ::testing::Test {
protected:
    // The start of the file window (3), the take's old place (100) and the new start (50) all
    // differ, so each expected number shows which of them was added.
    void SetUp() override {
        voice.sourceURL = "/media/take.m4a";
        voice.isAudioOnly = true;
        voice.sourceStart = 3;
        voice.sourceDuration = 20;
        voice.timelineStart = 100;
        timeline.audioTracks = SharedList<EditLane>(std::vector<EditLane>{lane({voice})});
        timeline.subtitle = SubtitleDocumentModel({first, second});
        SubtitleCompanion companion;
        companion.translation = SubtitleDocumentModel({translated});
        CueMeta meta;
        meta.recognitionConfidence = 0.8;
        meta.origin = CueOrigin::generated;
        // Metadata is given to the first cue alone; the second has none, which lets one test cover
        // both keeping and creating it.
        companion.cueMeta[first.id] = meta;
        timeline.subtitleCompanion = companion;
        input.start = 50;
        AIVoiceoverSyncInput::Paragraph p;
        p.from = 0;
        p.to = 10;
        p.voice = voice.id;
        input.paragraphs = {p};
    }

    EditClip voice;
    SubtitleCue first = cue(1, 2, "Hello there");
    SubtitleCue second = cue(3, 4, "See you");
    // Same time and text as the first cue but an id of its own, because a translation is matched
    // against the same spoken words.
    SubtitleCue translated = cue(1, 2, "Hello there");
    TimelineState timeline;
    AIVoiceoverSyncInput input;
    // Times count from the start of the narration window, not from the start of the file or of the
    // timeline.
    const std::vector<TimedWord> words = {
        {"Hello", 0.2, 0.5, {}}, {" there", 0.5, 0.9, {}}, {" See", 1.2, 1.4, {}}, {" you", 1.4, 1.8, {}}};
};

TEST_F(AIVoiceoverSyncSubtitlesPlan, OriginalCuesNameTheNarrationAndTranslationsFollowWithoutIt) {
    input.paragraphs[0].subtitles = {first.id, second.id, translated.id};
    // The original and the translation are aligned separately. Taken as one list, "Hello there"
    // would have to be spoken twice, and the match would fail.
    const Plan plan(input, timeline, {{voice.id, {10, 60, words}}});
    const TimelineState& next = plan.edit.next;
    ASSERT_TRUE(next.subtitle && next.subtitleCompanion && next.subtitleCompanion->translation);

    const SubtitleCue* a = next.subtitleCue(first.id);
    const SubtitleCue* b = next.subtitleCue(second.id);
    const SubtitleCue* t = next.subtitleCue(translated.id);
    ASSERT_TRUE(a && b && t);
    EXPECT_DOUBLE_EQ(a->start, 50.2);
    EXPECT_DOUBLE_EQ(a->end, 50.9);
    EXPECT_DOUBLE_EQ(b->start, 51.2);
    EXPECT_DOUBLE_EQ(b->end, 51.8);
    // The translated cue lands on the same spoken words as the original: 50 + 0.2 to 50 + 0.9.
    EXPECT_DOUBLE_EQ(t->start, 50.2);
    EXPECT_DOUBLE_EQ(t->end, 50.9);
    EXPECT_EQ(a->text, first.text);
    EXPECT_EQ(b->text, second.text);
    EXPECT_EQ(t->text, translated.text);
    ASSERT_TRUE(a->words);
    EXPECT_EQ(a->words->size(), 2u);

    const auto& meta = next.subtitleCompanion->cueMeta;
    // A generated cue keeps what it knew and now names the narration file's seconds.
    const CueMeta& kept = meta.at(first.id);
    EXPECT_EQ(kept.recognitionConfidence, std::optional<double>(0.8));
    EXPECT_EQ(kept.origin, CueOrigin::generated);
    ASSERT_TRUE(kept.provenance);
    // The narration is named by its clip id, and no fingerprint of the file is given.
    EXPECT_FALSE(kept.provenance->sourceAssetFingerprint);
    EXPECT_EQ(kept.provenance->clipID, std::optional<platform::Uuid>(voice.id));
    // Provenance is in seconds of the file, so the take's source start is added and not the
    // timeline start: 3 + 0.2 = 3.2 and 3 + 0.9 = 3.9.
    EXPECT_NEAR(*kept.provenance->sourceStart, 3.2, 1e-9);
    EXPECT_NEAR(*kept.provenance->sourceEnd, 3.9, 1e-9);
    // A cue without metadata gets some, as edited by hand.
    const CueMeta& made = meta.at(second.id);
    EXPECT_EQ(made.origin, CueOrigin::editedManually);
    EXPECT_FALSE(made.recognitionConfidence);
    EXPECT_FALSE(made.translationStale);
    EXPECT_FALSE(made.readingSpeedWarning);
    ASSERT_TRUE(made.provenance);
    // The same rule for the second cue: 3 + 1.2 = 4.2 and 3 + 1.8 = 4.8.
    EXPECT_NEAR(*made.provenance->sourceStart, 4.2, 1e-9);
    EXPECT_NEAR(*made.provenance->sourceEnd, 4.8, 1e-9);
    // The translation is moved in time but gets no metadata entry, so the narration is recorded
    // for the original cues alone.
    EXPECT_FALSE(meta.contains(translated.id));
    EXPECT_NO_THROW(plan.validate());
}

// The take has no recognized words at all. That is a failure only when cues are mapped, so the
// plan is built and both subtitle documents stay equal to what they were.
TEST_F(AIVoiceoverSyncSubtitlesPlan, AParagraphWithoutCuesNeedsNoWordsAndLeavesTheSubtitlesAlone) {
    const Plan plan(input, timeline, {{voice.id, {10, 60, {}}}});
    EXPECT_EQ(plan.edit.next.subtitle, timeline.subtitle);
    EXPECT_EQ(plan.edit.next.subtitleCompanion, timeline.subtitleCompanion);
}

TEST_F(AIVoiceoverSyncSubtitlesPlan, AFailingTranslationLeavesTheOriginalUntouchedToo) {
    // Changes a copy and stores it back below; the metadata of the first cue stays in place.
    SubtitleCompanion companion = *timeline.subtitleCompanion;
    companion.translation = SubtitleDocumentModel({cue(1, 2, "Bonjour tout le monde")});
    // The cue was made in passing, so its id has to be read back from the document.
    const platform::Uuid foreign = companion.translation->cues[0].id;
    timeline.subtitleCompanion = companion;
    input.paragraphs[0].subtitles = {first.id, foreign};
    // The original cue matches its words but the translation does not. The constructor throws, so
    // there is no plan in which the original alone was moved.
    EXPECT_EQ(refusal([&] { Plan(input, timeline, {{voice.id, {10, 60, words}}}); }),
              "paragraphs[0]: " + kAlignmentFailed + " Nothing in this batch was applied.");
}

}  // namespace
}  // namespace tavlen
