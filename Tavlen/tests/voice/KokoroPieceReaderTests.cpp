/*
 * Checks how one piece of text becomes audio: which carrier sentence, if any, is spoken after it,
 * what happens when the audio comes back damaged, and when a piece is refused. speak() wraps a
 * text as a single piece and hands it to Reader::read with a FakeSpeaker. The tests set that
 * speaker's ids per word and its damage hook beforehand, then compare its recorded calls with the
 * outcome. The id counts follow one sum: the ids of all words plus two, one at each end.
 */
#include "Tavlen/voice/speech/KokoroPieceReader.h"

#include "Tavlen/tests/voice/VoiceSpeechTestSupport.h"
#include "platform/text/Utf16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace Reader = tavlen::KokoroPieceReader;
using Kind = Reader::Outcome::Kind;
using voicetest::FakeSpeaker;

// The leading space separates the tail from the piece it is appended to. The number of words
// matters to the counts below: eleven here and thirteen in the second.
constexpr const char* kFirstEnglish = " And that is how it works, one step at a time.";
constexpr const char* kSecondEnglish = " Here is what we are going to look at next, step by step.";

// Has to spell the words as words() does, because the result is used as a key into wordIds.
std::string wordName(int k) {
    std::string s(1, 'w');
    s += std::to_string(k);
    return s;
}

// `count` words "w0 w1 ...".
std::string words(int count) {
    std::string s;
    for (int k = 0; k < count; ++k) {
        if (k) s += ' ';
        s += 'w';
        s += std::to_string(k);
    }
    return s;
}

// Keeps the UTF-16 line next to the outcome, as the piece's range is counted in that line.
struct Spoken {
    std::u16string line;
    Reader::Outcome outcome;
};

// The piece covers the whole line, from 0 to its length in UTF-16 units, with a pause of 0.2 s
// after it. force asks the reader to speak a piece even if it has to be cut.
Spoken speak(FakeSpeaker& speaker, const std::string& text, const std::string& language = "en", bool force = false) {
    Spoken s{platform::text::toUtf16(text), {}};
    const tavlen::KokoroVoicePieces::Piece piece{{0, static_cast<std::int64_t>(s.line.size())}, 0.2};
    s.outcome = Reader::read({piece, s.line, language, "af_heart", 1.0f, force}, speaker);
    return s;
}

// A single bad sample is enough to make an attempt count as damaged. The buffer must not be empty.
void putNaN(std::vector<float>& samples) { samples[samples.size() / 4] = std::numeric_limits<float>::quiet_NaN(); }

TEST(KokoroPieceReaderTails, ShortPiecesTryTheCarriersFirstAndLongOnesAloneFirst) {
    using Tails = std::vector<std::optional<std::string>>;
    // An entry of nullopt in the expected list means speaking the piece with no carrier.
    struct Case {
        std::size_t tokens;
        const char* language;
        Tails expected;
    };
    // The switch lies between 71 and 72 tokens. From 72 on the carriers remain as later choices,
    // while a language without carriers has just the one attempt at either length.
    const std::vector<Case> cases{
        {71, "en", {kFirstEnglish, kSecondEnglish}},
        {72, "en", {std::nullopt, kFirstEnglish, kSecondEnglish}},
        {10, "xx", {std::nullopt}},
        {100, "xx", {std::nullopt}},
        {10, "EN", {std::nullopt}},  // codes match exactly
    };
    for (const Case& c : cases) EXPECT_EQ(Reader::tailCandidates(c.tokens, c.language), c.expected) << c.tokens << c.language;
    // Each language that has carriers must offer two of them to a short piece.
    for (const auto& tails : Reader::carrierTails()) EXPECT_EQ(Reader::tailCandidates(1, tails.language).size(), 2u);
}

TEST(KokoroPieceReaderPeak, LargestMagnitudeOrInfinityForDamage) {
    // The ranges below include the start and exclude the end. A NaN has to be looked for
    // separately, since it compares false with everything and a plain maximum could pass over it.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> s{0.1f, -0.7f, 0.3f, std::numeric_limits<float>::quiet_NaN(), 0.2f};
    EXPECT_EQ(Reader::peakLevel(s, 0, 3), 0.7f);
    EXPECT_EQ(Reader::peakLevel(s, 0, 5), inf);
    // The NaN sits at index 3, just before this range, so it does not count.
    EXPECT_EQ(Reader::peakLevel(s, 4, 5), 0.2f);
    EXPECT_EQ(Reader::peakLevel(s, 2, 2), 0.0f);
    // The end lies beyond the five samples and is cut to their number; the infinity comes from the
    // NaN at index 3.
    EXPECT_EQ(Reader::peakLevel(s, 3, 99), inf);
}

TEST(KokoroPieceReader, AShortEnglishPieceIsSpokenWithTheFirstCarrierWhichJoiningCutsAway) {
    FakeSpeaker speaker;
    // Seven words of four ids plus the two at the ends make 30, well below 72, so the first
    // carrier is tried before anything else.
    for (int k = 0; k < 7; ++k) speaker.wordIds[wordName(k)] = 4;
    const std::string text = words(7);  // 30 ids
    const Spoken s = speak(speaker, text);
    ASSERT_EQ(s.outcome.kind, Kind::spoken);
    ASSERT_EQ(speaker.calls.size(), 1u);
    // The carrier's eleven words give three ids each.
    EXPECT_EQ(speaker.calls[0].ids.size(), 30u + 33u);
    EXPECT_EQ(speaker.tokenized.back(), text + kFirstEnglish);
    const auto& piece = s.outcome.piece;
    EXPECT_EQ(piece.units.size(), 7u);
    EXPECT_DOUBLE_EQ(piece.pauseAfter, 0.2);
    // Id 0 opens the piece and ids 1 to 28 are its words, so id 29 is the first one of the
    // carrier.
    const std::int64_t wordsEnd = voicetest::idStart(piece.frames, 29);
    ASSERT_TRUE(piece.speechLimit);
    EXPECT_EQ(*piece.speechLimit, wordsEnd);  // the carrier's first word follows at once

    const auto joined = tavlen::KokoroVoiceAssembly::join(std::vector{piece}, 24000, 600);
    // The rate of 24000 samples per second turns the pause of 0.2 s into 4800 samples.
    const auto spokenLength = static_cast<std::int64_t>(joined.samples.size()) - 4800;  // the 0.2 s pause after
    EXPECT_LE(spokenLength, wordsEnd);
    // The cut may fall up to 960 samples, or 40 ms, before the end of the words, but not after it,
    // where the carrier would be heard.
    EXPECT_GE(spokenLength, wordsEnd - 960);
    EXPECT_EQ(joined.markers.size(), 7u);
}

TEST(KokoroPieceReader, ALongCleanPieceIsSpokenAloneWithoutASpeechLimit) {
    FakeSpeaker speaker;
    // 13 words of six ids plus two make 80, enough to be tried alone first. The audio is clean, so
    // no carrier follows, and without a carrier there is nothing to limit.
    speaker.idsPerWord = 6;
    const Spoken s = speak(speaker, words(13));  // 80 ids
    ASSERT_EQ(s.outcome.kind, Kind::spoken);
    ASSERT_EQ(speaker.calls.size(), 1u);
    EXPECT_EQ(speaker.calls[0].ids.size(), 80u);
    EXPECT_FALSE(s.outcome.piece.speechLimit);
}

TEST(KokoroPieceReader, DamagedAudioTriesTheCarriersThatFitAndSkipsTheOthersWithoutSynthesis) {
    struct Case {
        const char* name;
        int carrierWordIds;  // ids of each carrier word
        std::size_t calls;
        bool withCarrier;
    };
    // The piece has 14 x 7 + 2 = 100 ids and the engine takes 128. At seven ids a word the
    // carriers add 77 or 91 and neither fits, so the damaged first attempt has to do. At one id a
    // word the first adds 11, and its clean audio is used.
    for (const Case& c : {Case{"carriers too long", 7, 1, false}, Case{"carriers fit", 1, 2, true}}) {
        FakeSpeaker speaker;
        speaker.idsPerWord = c.carrierWordIds;
        for (int k = 0; k < 14; ++k) speaker.wordIds[wordName(k)] = 7;  // 100 ids
        speaker.damage = [](std::size_t call, std::vector<float>& samples, const std::vector<int>&) {
            if (call == 0) putNaN(samples);
        };
        const Spoken s = speak(speaker, words(14));
        ASSERT_EQ(s.outcome.kind, Kind::spoken) << c.name;
        EXPECT_EQ(speaker.calls.size(), c.calls) << c.name;
        EXPECT_EQ(speaker.calls[0].ids.size(), 100u) << c.name;
        EXPECT_EQ(s.outcome.piece.speechLimit.has_value(), c.withCarrier) << c.name;
        // Holds for the first row too, where the damaged attempt is the one kept: its NaN must not
        // reach the caller.
        for (float x : s.outcome.piece.samples) ASSERT_TRUE(std::isfinite(x)) << c.name;
    }
}

// A short piece has two attempts, one per carrier, and both are damaged here. The lower peak wins;
// NaN counts as infinity, so two NaN attempts tie and the first stays. A peak of 2.5 is already
// too loud to accept, as it leads to a second attempt.
TEST(KokoroPieceReader, WhenEveryAttemptIsDamagedTheLeastLoudIsKept) {
    struct Case {
        const char* name;
        float first, second;
        std::size_t keptIds;  // ids of the attempt kept
    };
    const std::vector<Case> cases{
        {"NaN in both: the first", std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 63},
        {"the quieter second", 3.0f, 2.5f, 69},
        {"the quieter first", 2.5f, 3.0f, 63},
        {"infinity loses to a loud value", std::numeric_limits<float>::infinity(), 9.0f, 69},
    };
    for (const Case& c : cases) {
        FakeSpeaker speaker;
        // The piece's words give four ids each (30 in all), the carriers' words three: 63 ids
        // with the first carrier, 69 with the second.
        for (int k = 0; k < 7; ++k) speaker.wordIds[wordName(k)] = 4;
        speaker.damage = [&c](std::size_t call, std::vector<float>& samples, const std::vector<int>&) {
            samples[1000] = call == 0 ? c.first : c.second;
        };
        const Spoken s = speak(speaker, words(7));
        ASSERT_EQ(s.outcome.kind, Kind::spoken) << c.name;
        ASSERT_EQ(speaker.calls.size(), 2u) << c.name;
        // frames has one entry per id, so its size tells which attempt was kept: 30 + 33 = 63 or
        // 30 + 39 = 69.
        EXPECT_EQ(s.outcome.piece.frames.size(), c.keptIds) << c.name;
        for (float x : s.outcome.piece.samples) ASSERT_TRUE(std::isfinite(x)) << c.name;
    }
}

TEST(KokoroPieceReader, AForcedPieceIsCutAtTheEnginesLimitAndMayComeBackShort) {
    FakeSpeaker speaker;
    // Keeps a third of the audio. A piece that is not forced is refused as too long for this; a
    // forced one is returned as it is, after a single call.
    speaker.damage = [](std::size_t, std::vector<float>& samples, const std::vector<int>&) {
        samples.resize(samples.size() / 3);
    };
    const Spoken s = speak(speaker, words(66), "en", true);  // 200 ids
    ASSERT_EQ(s.outcome.kind, Kind::spoken);
    ASSERT_EQ(speaker.calls.size(), 1u);
    const std::vector<int>& ids = speaker.calls[0].ids;
    ASSERT_EQ(ids.size(), 128u);
    EXPECT_EQ(ids[126], 10);
    // The cut keeps the closing id: it takes the last of the 128 places, which leaves 126 for
    // words.
    EXPECT_EQ(ids[127], tavlen::KokoroPhonemizer::eosId);
    // Word k speaks ids 1 + 3k ..< 4 + 3k; those ending before id 128 are kept.
    ASSERT_EQ(s.outcome.piece.units.size(), 42u);
    // Word 41 speaks ids 124 to 126 and is the last whole one. Word 42 would begin at 127, where
    // the closing id now stands.
    EXPECT_EQ(s.outcome.piece.units.back().tokenRange.upperBound, 127);
}

TEST(KokoroPieceReader, RefusalsAndEmptyPieces) {
    {
        SCOPED_TRACE("more than 128 ids, not forced: too long before any synthesis");
        FakeSpeaker speaker;
        // 43 x 3 + 2 = 131, three over the limit. The count is known before synthesis, so the
        // speaker is never called.
        const Spoken s = speak(speaker, words(43));  // 131 ids
        EXPECT_EQ(s.outcome.kind, Kind::tooLong);
        EXPECT_TRUE(speaker.calls.empty());
    }
    {
        SCOPED_TRACE("audio that stops before the last word: too long at once");
        FakeSpeaker speaker;
        // Missing audio is handled differently from loud or broken samples: another carrier would
        // not make the piece shorter, so there is no second attempt.
        speaker.damage = [](std::size_t, std::vector<float>& samples, const std::vector<int>&) {
            samples.resize(samples.size() / 3);
        };
        const Spoken s = speak(speaker, words(7));
        EXPECT_EQ(s.outcome.kind, Kind::tooLong);
        EXPECT_EQ(speaker.calls.size(), 1u);
    }
    {
        SCOPED_TRACE("no units");
        FakeSpeaker speaker;
        // Words without ids leave nothing to speak. That is an outcome of its own, neither spoken
        // nor refused.
        speaker.idsPerWord = 0;
        const Spoken s = speak(speaker, words(3));
        EXPECT_EQ(s.outcome.kind, Kind::empty);
        EXPECT_TRUE(speaker.calls.empty());
    }
}

TEST(KokoroPieceReader, ALanguageWithoutCarriersSpeaksThePieceAlone) {
    // 17 and 92 ids, one on each side of the limit for short pieces; without carriers both go the
    // same way.
    for (int count : {5, 30}) {
        FakeSpeaker speaker;
        const Spoken s = speak(speaker, words(count), "xx");
        ASSERT_EQ(s.outcome.kind, Kind::spoken) << count;
        ASSERT_EQ(speaker.calls.size(), 1u) << count;
        EXPECT_EQ(speaker.calls[0].ids.size(), static_cast<std::size_t>(count * 3 + 2)) << count;
        EXPECT_FALSE(s.outcome.piece.speechLimit);
    }
}

TEST(KokoroPieceReader, AJapanesePieceKeepsItsOwnUnitApartFromTheCarrier) {
    FakeSpeaker speaker;
    // Eight ids for the piece, eight for the first carrier and two at the ends give the 18 checked
    // below.
    speaker.idsPerWord = 8;  // the piece and each carrier: one unit of eight ids
    const std::string text = "\u3053\u3093\u306B\u3061\u306F";
    const Spoken s = speak(speaker, text, "ja");
    ASSERT_EQ(s.outcome.kind, Kind::spoken);
    ASSERT_EQ(speaker.calls.size(), 1u);
    EXPECT_EQ(speaker.calls[0].ids.size(), 18u);
    const auto& piece = s.outcome.piece;
    ASSERT_EQ(piece.units.size(), 1u);
    // Five characters are five UTF-16 units, although the UTF-8 text has 15 bytes.
    EXPECT_EQ(piece.units[0].textRange, (tavlen::KokoroRange{0, 5}));
    // Id 0 opens the piece, so its own ids run from 1 up to, but not including, 9. The carrier's
    // unit begins there and is left out of the result.
    EXPECT_EQ(piece.units[0].tokenRange, (tavlen::KokoroRange{1, 9}));
    ASSERT_TRUE(piece.speechLimit);
    EXPECT_EQ(*piece.speechLimit, 8 * 4 * 600);
}

}  // namespace
