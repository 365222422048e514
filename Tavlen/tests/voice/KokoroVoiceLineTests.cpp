/*
 * Checks the path from a line of text to samples and markers, with a fake speaker in place of the
 * engine. The fake turns words into a set number of ids and frames and records what it was asked,
 * so the tests can tell how a line was split and at which speeds it was spoken. One group covers
 * splitting and its limits, another the lines that cannot be spoken. The last covers speed: a
 * natural pass comes first, and further passes aim at the natural length divided by the wanted
 * speed.
 */
#include "Tavlen/voice/speech/KokoroVoiceSpeech.h"

#include "Tavlen/tests/voice/VoiceSpeechTestSupport.h"
#include "model/timeline/AIToolFailure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using tavlen::KokoroVoiceSpeech;
using voicetest::FakeSpeaker;

constexpr const char* kNothingToSay = "There is nothing to say in this line.";
constexpr const char* kCannotSplit = "This line could not be split into parts Orvik's voice can read.";

// The words are parted by single blanks with none at either end, so `count` is also the number of
// words in the line.
std::string repeated(const std::string& word, int count) {
    std::string s;
    for (int k = 0; k < count; ++k) s += (k ? " " : "") + word;
    return s;
}

// Gives the message of the failure, or an empty string when the line was spoken. An exception of
// another type is not caught and fails the calling test.
std::string failureOf(FakeSpeaker& speaker, const std::string& text, double speed = 1, const std::string& language = "xx") {
    try {
        KokoroVoiceSpeech::synthesizeLine(text, language, "af_heart", speaker, speed);
    } catch (const tavlen::AIToolFailure& e) {
        EXPECT_FALSE(e.details()) << text;
        return e.message();
    }
    return {};
}

TEST(KokoroVoiceLine, APieceTooLongForTheEngineIsHalvedAtAWordAndEveryWordKeepsItsMarker) {
    FakeSpeaker speaker;
    speaker.idsPerWord = 30;  // six words: 182 ids, three: 92
    const auto line = KokoroVoiceSpeech::synthesizeLine("aa bb cc dd ee ff", "xx", "af_heart", speaker, 1);
    // The whole line was tokenized first but not spoken: 182 ids are over the limit of 128, while
    // each half has 92. So the engine is called twice, once for each half.
    ASSERT_EQ(speaker.calls.size(), 2u);
    EXPECT_EQ(speaker.tokenized.front(), "aa bb cc dd ee ff");
    ASSERT_EQ(line.markers.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
        // Two letters and a blank make each word 3 further on. The second half's markers count
        // from the start of the line, not of their piece.
        EXPECT_EQ(line.markers[k].location, static_cast<std::int64_t>(3 * k));
        EXPECT_EQ(line.markers[k].length, 2);
    }
    // Three words of 30 ids × 4 frames, then the 0.05 s after a cut between words.
    const std::int64_t half = 3 * 30 * 4 * 600;
    EXPECT_EQ(line.markers[3].frame, half + 1200);
    EXPECT_EQ(line.samples.size(), static_cast<std::size_t>(2 * half + 1200));
}

TEST(KokoroVoiceLine, AWordThatCannotBeCutIsSpokenForcedAsFarAsTheLimitReaches) {
    FakeSpeaker speaker;
    speaker.wordIds["unbreakable"] = 200;
    const auto line = KokoroVoiceSpeech::synthesizeLine("unbreakable", "xx", "af_heart", speaker, 1);
    ASSERT_EQ(speaker.calls.size(), 1u);
    // One word has no blank to cut at, and its 200 ids do not fit. It is sent once with exactly
    // 128 ids instead of failing, and its marker still covers all 11 letters.
    EXPECT_EQ(speaker.calls[0].ids.size(), 128u);
    EXPECT_FALSE(line.samples.empty());
    ASSERT_EQ(line.markers.size(), 1u);
    EXPECT_EQ(line.markers[0].length, 11);
}

TEST(KokoroVoiceLine, TheAttemptBudgetOfAPassIs999) {
    // Every piece of two or more words is too long, so a line of n words takes 2n - 1 attempts.
    struct Case {
        int words;
        const char* failure;
    };
    // Two words have at least 200 ids and must be cut, while a single one fits. Halving down to n
    // single words visits n pieces that are spoken and n - 1 that are cut: 500 words take 999
    // attempts and pass, 501 take 1001 and fail.
    for (const Case& c : {Case{500, ""}, Case{501, kCannotSplit}}) {
        FakeSpeaker speaker;
        speaker.idsPerWord = 100;
        // One frame for each id keeps the sound of 500 pieces small.
        speaker.framesPerId = 1;
        EXPECT_EQ(failureOf(speaker, repeated("go", c.words)), c.failure) << c.words;
    }
}

TEST(KokoroVoiceLine, ALineWithNothingToSayFails) {
    {
        SCOPED_TRACE("punctuation and blanks only");
        FakeSpeaker speaker;
        EXPECT_EQ(failureOf(speaker, "\u2026  !"), kNothingToSay);
        // The line is refused before the engine is called at all.
        EXPECT_TRUE(speaker.calls.empty());
    }
    {
        SCOPED_TRACE("every piece empty");
        FakeSpeaker speaker;
        // This text does hold words, so the failure comes from their having no ids.
        speaker.idsPerWord = 0;
        EXPECT_EQ(failureOf(speaker, "silent words"), kNothingToSay);
    }
    {
        SCOPED_TRACE("an empty line");
        FakeSpeaker speaker;
        EXPECT_EQ(failureOf(speaker, ""), kNothingToSay);
    }
}

TEST(KokoroVoiceLine, SpeedsNearOneKeepTheNaturalPassAndOthersAreFitted) {
    struct Case {
        double speed;
        bool scales;                    // whether the engine's length follows its speed
        std::vector<float> passSpeeds;  // the engine speed of every pass
    };
    // Speeds 0.4 % from one are left at the natural pass, while 0.6 % off already brings a second.
    // In that case the engine returns the unchanged length, which is 0.6 % over the target and
    // within the band, so no third pass follows.
    const std::vector<Case> cases{
        {1.004, true, {1.0f}},
        {0.996, true, {1.0f}},
        {1.0, false, {1.0f}},
        // Within 3 % of the target at once, even though the engine ignores the speed.
        {1.006, false, {1.0f, 1.006f}},
        {0.5, true, {1.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        FakeSpeaker speaker;
        speaker.speedScalesFrames = c.scales;
        KokoroVoiceSpeech::synthesizeLine("one two three", "xx", "af_heart", speaker, c.speed);
        std::vector<float> speeds;
        // The line fits in one piece, so each recorded call is one pass.
        for (std::size_t k = 0; k < speaker.calls.size(); ++k) speeds.push_back(speaker.calls[k].speed);
        EXPECT_EQ(speeds, c.passSpeeds) << c.speed;
    }
}

TEST(KokoroVoiceLine, DoubleSpeedAimsAtHalfTheLengthWithinThreePercent) {
    // One word of one id: 80 frames at the natural pace, 48000 samples.
    struct Case {
        const char* name;
        std::function<int(float)> frames;
        std::vector<float> passSpeeds;
        std::size_t length;
    };
    // The target is 48000 / 2 = 24000, and 3 % of it is 720 samples. With 42 frames the second
    // pass gives 25200, so the fit through both points has k = 45600 and c = 2400, and the next
    // speed is 45600 / 21600, about 2.11. When the length never changes there is no slope to fit,
    // and scaling 2.0 by 48000 / 24000 gives 4, which is held to 2.2.
    const std::vector<Case> cases{
        {"exactly half", [](float s) { return s == 1.0f ? 80 : 40; }, {1.0f, 2.0f}, 24000},
        {"just inside the band", [](float s) { return s == 1.0f ? 80 : 41; }, {1.0f, 2.0f}, 24600},
        // 25200 is outside 23280 ... 24720: fitting goes on from the measured points.
        {"just outside, then met", [](float s) { return s == 1.0f ? 80 : s == 2.0f ? 42 : 40; },
         {1.0f, 2.0f, 45600.0f / 21600.0f}, 24000},
        // Never in the band: four fitted passes, and the first of the equally close ones wins.
        {"never met", [](float) { return 80; }, {1.0f, 2.0f, 2.2f, 2.2f, 2.2f}, 48000},
    };
    for (const Case& c : cases) {
        FakeSpeaker speaker;
        speaker.idsPerWord = 1;
        speaker.wordFrames = c.frames;
        const auto line = KokoroVoiceSpeech::synthesizeLine("word", "xx", "af_heart", speaker, 2.0);
        std::vector<float> speeds;
        for (const auto& call : speaker.calls) speeds.push_back(call.speed);
        ASSERT_EQ(speeds.size(), c.passSpeeds.size()) << c.name;
        for (std::size_t k = 0; k < speeds.size(); ++k) EXPECT_NEAR(speeds[k], c.passSpeeds[k], 1e-6) << c.name << k;
        EXPECT_EQ(line.samples.size(), c.length) << c.name;
    }
}

}  // namespace
