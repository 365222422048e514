/*
 * Checks how a cut that falls on speech is moved to a better place, and what reason is given for
 * the move. Small helpers turn word times and quiet stretches into a transcript and a row of level
 * windows, and points() joins them into the object under test. The cases go from a single time
 * through snap, to the gap and nearest-range helpers under it, to whole ranges through moves,
 * which also rounds to frames. The rest covers clip time against source time, the measured silence
 * threshold, the hearing that reads the transcript, and texts that must not change with the
 * locale. No audio file is needed: all levels are made up here.
 */
#include "Tavlen/ai/audio/AISpeechCutPoints.h"
#include "Tavlen/ai/audio/AISpeechCutTool.h"
#include "Tavlen/ai/audio/AISpeechCuts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <vector>

namespace tavlen {
namespace {

using Range = AISpeechCutPoints::Range;
using Side = AISpeechCutPoints::Side;

// The reasons are compared letter for letter. The first belongs to cuts judged by the transcript
// alone; the others need levels, and the last two go with a cut that is still on speech.
const std::string kOnWord = "on a word in the transcript: moved to the gap between words";
const std::string kBetween = "on speech: moved into the pause between the words";
const std::string kQuietSpot = "on speech: moved to the quiet spot between the words";
const std::string kAsTranscribed = "on speech, no pause near it: cut between the words as transcribed";
const std::string kNoPause = "on speech, no pause within 0.3 s";

std::vector<TimedWord> words(std::initializer_list<std::tuple<const char*, double, double>> list) {
    std::vector<TimedWord> out;
    for (const auto& [text, start, end] : list) out.push_back({text, start, end, std::nullopt});
    return out;
}

// Level windows of 0.01 s from 0 to 5 s: loud (-10 dB) except in the quiet stretches, where -70 dB.
std::vector<AIAudioLevels::Window> levels(const std::vector<Range>& quietStretches, double until = 5) {
    std::vector<AIAudioLevels::Window> out;
    // Times are worked out from i and not added up, so rounding errors do not grow. The small
    // margin stops an extra window at the end: until = 5 gives exactly 500.
    for (int i = 0; i * 0.01 < until - 1e-9; ++i) {
        const double a = i * 0.01, b = (i + 1) * 0.01;
        bool quiet = false;
        // A window is quiet only if it lies wholly inside a stretch; the 1e-9 keeps a window whose
        // edge meets the stretch's edge from dropping out through rounding.
        for (const Range& r : quietStretches) quiet = quiet || (a >= r.start - 1e-9 && b <= r.end + 1e-9);
        const double db = quiet ? -70 : -10;
        // Decibels to amplitude, with the square as power: -10 dB gives 0.316 and 0.1, -70 dB
        // gives 0.000316 and 0.0000001.
        const double amplitude = std::pow(10.0, db / 20);
        out.push_back({a, b, amplitude * amplitude, amplitude});
    }
    return out;
}

// The words go straight into the cut points: the hearing's sentence reading would move their
// starts to the estimated speech onsets, and these cases are written in the words' own times.
std::vector<SpeechTranscript::Word> spoken(const std::vector<TimedWord>& list) {
    std::vector<SpeechTranscript::Word> out;
    for (const auto& w : list) out.push_back({w.text, w.start, w.end, w.start, w.end, std::nullopt});
    return out;
}

AISpeechCutPoints points(std::optional<std::vector<AIAudioLevels::Window>> lv,
                         std::optional<std::vector<TimedWord>> transcript, bool snap = true,
                         std::optional<EditClip> clip = std::nullopt) {
    // The fixed threshold of -45 dB lies well between the loud windows (-10) and the quiet ones
    // (-70), so no case depends on a close call. A missing transcript leaves the words alone,
    // while an empty one sets an empty list.
    AISpeechCutPoints cut(AISpeechHearing(std::move(lv), std::nullopt), -45.0, snap, std::move(clip));
    if (transcript) cut.words = spoken(*transcript);
    return cut;
}

TEST(AISpeechCutPoints, SnapRuleWindows) {
    const auto ab = words({{" a", 1.0, 1.4}, {" b", 2.0, 2.4}});
    const auto farApart = words({{" a", 1.0, 1.4}, {" b", 3.0, 3.4}});
    const auto close = words({{" a", 1.0, 1.4}, {" b", 1.5, 1.9}});
    struct Case {
        const char* name;
        AISpeechCutPoints cut;
        Side side;
        double at;
        AISpeechCutPoints::Snap expected;
    };
    // Without levels, 2.1 and 2.15 both lie in the first half of b (2.0 to 2.4), so both go to
    // 1.7, midway between 1.4 and 2.0. In the long pause 1.8 to 2.8 the cut goes 0.3 s in, to 2.1,
    // and not to the middle at 2.3. The short quiet spot 1.42 to 1.47 is cut at its middle, 1.445.
    // onSpeech is true only in the last two rows, where nothing quiet was found.
    const std::vector<Case> cases{
        {"snapping off", points(levels({}), ab, false), Side::start, 2.1, {2.1, std::nullopt, false}},
        {"0.04 s before a pause", points(levels({{1.5, 1.9}}), ab), Side::start, 1.46, {1.46, std::nullopt, false}},
        {"no levels, no words", points(std::nullopt, std::nullopt), Side::end, 3.3, {3.3, std::nullopt, false}},
        {"no levels: start goes before the word", points(std::nullopt, ab), Side::start, 2.1, {1.7, kOnWord, false}},
        {"no levels: end goes after the earlier word", points(std::nullopt, ab), Side::end, 2.15, {1.7, kOnWord, false}},
        {"a pause holds the gap", points(levels({{1.45, 1.95}}), ab), Side::start, 2.1, {1.7, kBetween, false}},
        {"the nearest pause in the span", points(levels({{1.8, 2.8}}), farApart), Side::end, 1.3,
         {2.1, "on speech: moved into the pause 1.80\u20132.80 s", false}},
        {"the quiet window", points(levels({{1.42, 1.47}}), close), Side::end, 1.3, {1.445, kQuietSpot, false}},
        {"nothing quiet: between the words", points(levels({}), close), Side::end, 1.3, {1.45, kAsTranscribed, true}},
        {"nothing quiet, no words", points(levels({}), std::vector<TimedWord>{}), Side::start, 2.0, {2.0, kNoPause, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = c.cut.snap(c.side, c.at);
        EXPECT_NEAR(got.time, c.expected.time, 1e-6);
        EXPECT_EQ(got.reason, c.expected.reason);
        EXPECT_EQ(got.onSpeech, c.expected.onSpeech);
    }
}

TEST(AISpeechCutPoints, GapsAndNearestRanges) {
    const auto cut = points(std::nullopt, words({{" a", 1.0, 1.4}, {" b", 2.0, 2.4}}));
    EXPECT_DOUBLE_EQ(cut.gapBeforeWord(0.5), 0.5) << "before all speech";
    // No word comes before it, so the cut goes 0.3 s ahead of the word's start: 1.0 - 0.3 = 0.7.
    // The same step gives 0.1 - 0.3 = -0.2 below, which is not held at 0.
    EXPECT_NEAR(cut.gapBeforeWord(1.1), 0.7, 1e-9) << "inside the first word";
    const auto early = points(std::nullopt, words({{" a", 0.1, 0.5}}));
    EXPECT_NEAR(early.gapBeforeWord(0.2), -0.2, 1e-9) << "also below 0";
    // The mirror case: after the last word the cut goes 0.3 s past its end, 2.4 + 0.3 = 2.7. At
    // 3.0 there is no word to leave, so the time comes back unchanged.
    EXPECT_NEAR(cut.gapAfterWord(2.3), 2.7, 1e-9);
    EXPECT_DOUBLE_EQ(cut.gapAfterWord(3.0), 3.0);
    EXPECT_DOUBLE_EQ(cut.gapBeforeWord(1.6), 1.6) << "already between the words";
    // Two candidates at the same distance: the earlier in the list.
    const auto best = AISpeechCutPoints::nearest({{1.0, 1.2}, {1.6, 1.8}}, 1.4, {0, 3});
    ASSERT_TRUE(best);
    EXPECT_EQ(*best, (Range{1.0, 1.2}));
    // The range ends at 1.2, before the allowed span starts at 1.3, so it is left out even though
    // it is the only candidate.
    EXPECT_FALSE(AISpeechCutPoints::nearest({{1.0, 1.2}}, 1.4, {1.3, 2}));
    EXPECT_TRUE(AISpeechCutPoints::nearest({{1.0, 1.3}}, 1.4, {1.3, 2})) << "touching counts";
}

TEST(AISpeechCutPoints, MovesOfAskedRanges) {
    const auto ab = words({{" a", 1.0, 1.4}, {" b", 2.0, 2.4}});
    {
        SCOPED_TRACE("a range inside one word keeps its ends");
        // Both ends of 2.3…2.32 (after b's middle) snap to the same gap between b and c.
        const auto cut = points(std::nullopt, words({{" a", 1.0, 1.4}, {" b", 2.0, 2.4}, {" c", 3.0, 3.4}}));
        // Both ends would snap to 2.7, which would leave an empty range, so the asked times stand.
        // Rounding to 1/30 s takes 2.32 to 2.3333; a shift that small is not listed as a move.
        const auto got = cut.moves({{2.3, 2.32}}, 0, 10, 1.0 / 30);
        EXPECT_TRUE(got.moves.empty());
        EXPECT_TRUE(got.onSpeech.empty());
        // Frames longer than 0.1 s move the ends, and say why.
        const auto coarse = cut.moves({{2.3, 2.32}}, 0, 10, 0.5);
        // With frames of 0.5 s, 2.3 and 2.32 are 4.6 and 4.64 frames, so both round to frame 5, at
        // 2.5 s.
        const std::string inside = "inside one word: cut at the given times";
        ASSERT_EQ(coarse.moves.size(), 2u);
        EXPECT_EQ(coarse.moves[0], (AISpeechCutPoints::Move{2.3, 2.5, inside}));
        EXPECT_EQ(coarse.moves[1], (AISpeechCutPoints::Move{2.32, 2.5, inside}));
    }
    {
        SCOPED_TRACE("a start at the clip's own start is not looked at");
        const auto cut = points(std::nullopt, ab);
        // The frame length of 0 means no rounding, so the end stays at the 1.7 that snapping gave
        // it.
        const auto got = cut.moves({{0, 2.1}}, 0, 10, 0);
        ASSERT_EQ(got.moves.size(), 1u);
        EXPECT_NEAR(got.moves[0].cutAt, 1.7, 1e-9) << "the end goes after the word before";
        EXPECT_EQ(got.moves[0].why, kOnWord);
    }
    {
        SCOPED_TRACE("rounded to a frame");
        const auto cut = points(std::nullopt, ab, false);
        // 3.16 is 12.64 frames and 3.34 is 13.36, so both round to frame 13, at 3.25. Each shift
        // of 0.09 s is listed, although the two ends now meet.
        const auto got = cut.moves({{3.16, 3.34}}, 0, 10, 0.25);
        ASSERT_EQ(got.moves.size(), 2u);
        EXPECT_EQ(got.moves[0], (AISpeechCutPoints::Move{3.16, 3.25, "rounded to a frame"}));
        EXPECT_EQ(got.moves[1], (AISpeechCutPoints::Move{3.34, 3.25, "rounded to a frame"}));
    }
    {
        SCOPED_TRACE("left on speech, listed even when not moved");
        const auto cut = points(levels({}), std::vector<TimedWord>{});
        // Snapping finds nowhere better, so no move is reported; the times still come back in
        // onSpeech, so that the caller can warn about them.
        const auto got = cut.moves({{2.0, 2.5}}, 0, 10, 0);
        EXPECT_TRUE(got.moves.empty());
        EXPECT_EQ(got.onSpeech, (std::vector<double>{2.0, 2.5}));
    }
}

TEST(AISpeechCutPoints, ClipTimesAndADamagedSpeed) {
    // Source time is sourceStart + (timeline - timelineStart) × speed: 1 + 0.55 × 2 = 2.1. On the
    // way back, 10 + (1.7 - 1) / 2 = 10.35.
    EditClip clip;
    clip.timelineStart = 10;
    clip.sourceStart = 1;
    clip.sourceDuration = 4;
    clip.speed = 2;
    const auto cut = points(std::nullopt, words({{" a", 1.0, 1.4}, {" b", 2.0, 2.4}}), true, clip);
    // Timeline 10.55 is source 2.1: on b, moved to the gap at source 1.7, timeline 10.35.
    const auto got = cut.snap(Side::start, 10.55);
    EXPECT_NEAR(got.time, 10.35, 1e-9);
    EXPECT_EQ(got.reason, kOnWord);
    // The earlier object was given its own copy of the clip, so this change reaches only the one
    // built next.
    clip.speed = 0;
    const auto stalled = points(levels({{1.5, 1.9}}), words({{" a", 1.0, 1.4}}), true, clip);
    for (Side side : {Side::start, Side::end}) {
        const auto snapped = stalled.snap(side, 10.02);
        EXPECT_TRUE(std::isfinite(snapped.time)) << "a speed of 0 never divides by 0";
        EXPECT_NE(stalled.spanText(1.5, 1.9).find(" s"), std::string::npos);
    }
}

TEST(AISpeechCuts, SilenceThresholdPercentiles) {
    struct Case {
        const char* name;
        std::vector<double> levels;
        double expected;
    };
    std::vector<double> ramp;
    for (int i = 0; i < 20; ++i) ramp.push_back(-60 + 2 * i);  // p10 = index 2 (-56), p70 = index 14 (-32)
    // Fewer than 10 windows give the fallback of -45, whatever their level. Otherwise the result
    // is p10 + 0.35 × (p70 - p10), held between -60 and -30: the flat -80 and -20 rows end at
    // those limits, and the ramp gives -56 + 0.35 × 24 = -47.6. The ramp is passed in falling
    // order, so the result must not depend on the order of the windows.
    const std::vector<Case> cases{
        {"9 windows", std::vector<double>(9, -10), -45},
        {"10 at -80", std::vector<double>(10, -80), -60},
        {"10 at -20", std::vector<double>(10, -20), -30},
        {"a ramp, shuffled order", {ramp.rbegin(), ramp.rend()}, -56 + 0.35 * 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(AISpeechCuts::silenceThreshold(c.levels), c.expected, 1e-9);
    }
    // The hearing measures its threshold from its levels, and none without them.
    EXPECT_FALSE(AISpeechHearing(std::nullopt, std::nullopt).measuredDB);
    // Fifty windows at -10 dB would put the threshold at -10, so the upper limit of -30 applies.
    EXPECT_NEAR(*AISpeechHearing(levels({}, 0.5), std::nullopt).measuredDB, -30, 1e-9);
}

TEST(AISpeechHearing, WordsKeepTheirSourceTimes) {
    const AISpeechHearing hearing(std::nullopt, words({{" hello", 3.0, 3.4}, {" there.", 3.5, 3.9}, {" again", 5.0, 5.3}}));
    ASSERT_EQ(hearing.words.size(), 3u);
    EXPECT_TRUE(hearing.hasTranscript);
    // Sentence reading keeps source seconds (the onset estimate may only move a start earlier
    // into the silence before it, never past its end).
    EXPECT_LE(hearing.words[2].start, 5.0 + 0.3);
    // The end must come through exactly, while the start is only held to a bound. The text loses
    // the leading space it had in the transcript.
    EXPECT_DOUBLE_EQ(hearing.words[2].end, 5.3);
    EXPECT_EQ(hearing.words[2].text, "again");
    EXPECT_TRUE(AISpeechHearing(std::nullopt, std::vector<TimedWord>{}).hasTranscript) << "an empty transcript counts";
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

TEST(AISpeechCutPoints, TimesInReasonsAndNotesIgnoreTheLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, since the next setlocale call may overwrite the text behind the pointer.
    const std::string saved = previous ? previous : "C";
    // Fails the test outright where the locale is missing. A failed setlocale changes nothing, so
    // leaving early here needs no restoring.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locales-all provides de_DE.UTF-8";
    const AISpeechCutPoints cut = points(levels({{1.8, 2.8}}), words({{" a", 1.0, 1.4}, {" b", 3.0, 3.4}}));
    const auto got = cut.snap(Side::end, 1.3);
    const auto notes = AISpeechCutTool::notes(true, true, {12.5});
    // Both texts were built under the German locale; it is put back before the checks, so that a
    // failure cannot leave it set for later tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(got.reason, "on speech: moved into the pause 1.80\u20132.80 s");
    // Only the first 31 characters are compared, up to the space after the time: they show the
    // point in 12.50 and leave the rest of the note free to change.
    EXPECT_EQ(notes.at(0).substr(0, 31), "No pause near the cut at 12.50 ");
}

}  // namespace
}  // namespace tavlen
