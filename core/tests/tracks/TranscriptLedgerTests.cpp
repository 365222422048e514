// Range arithmetic of transcribed stretches and the cached transcript record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/subtitles/SubtitleDecodingError.h"
#include "core/tracks/TranscriptCacheEntry.h"
#include "core/tracks/TranscriptLedger.h"

using namespace tavlen;
using Ranges = TranscriptLedger::Ranges;

namespace {

void expectRanges(const Ranges& got, const Ranges& want) {
    // ASSERT leaves only this helper, not the calling test, but it keeps the loop from reading
    // past the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].start, want[i].start, 1e-12) << i;
        EXPECT_NEAR(got[i].end, want[i].end, 1e-12) << i;
    }
}

}  // namespace

// Input may be unsorted. A hole of 0.0005 s is within the tolerance of 0.001 and closes, one of
// 0.002 s stays. Empty and reversed ranges vanish, and a range inside another must not shorten it:
// {0, 5} with {1, 2} still ends at 5.
TEST(TranscriptLedger, NormalizeJoinsWithinTolerance) {
    struct Case { Ranges in; Ranges want; };
    for (const auto& c : std::vector<Case>{
             {{{5, 6}, {0, 1}, {1.0005, 2}}, {{0, 2}, {5, 6}}},
             {{{0, 1}, {1.002, 2}}, {{0, 1}, {1.002, 2}}},
             {{{3, 3}, {4, 2}}, {}},
             {{{0, 5}, {1, 2}}, {{0, 5}}},
         })
        expectRanges(TranscriptLedger::normalize(c.in, 0.001), c.want);
}

// Gaps stay within the wanted 0 to 10, so coverage up to 12 adds nothing beyond the end. The hole
// from 4.9995 to 5 is not reported, which spares a transcription run over half a millisecond.
TEST(TranscriptLedger, GapsOfWantedAgainstTranscribed) {
    struct Case { Ranges covered; Ranges want; };
    for (const auto& c : std::vector<Case>{
             {{{2, 3}, {5, 12}}, {{0, 2}, {3, 5}}},
             {{}, {{0, 10}}},
             {{{0, 10}}, {}},
             {{{0, 4.9995}, {5, 10}}, {}},
         })
        expectRanges(TranscriptLedger::gaps({{0, 10}}, c.covered), c.want);
}

// Padding widens both sides, clips to the bounds and then joins. {0.2, 1} becomes -0.3 to 1.5 and
// is clipped to 0; {9, 10} lies outside 0 to 5 even when widened and disappears; {1, 2} and {2.8,
// 4} grow to 2.5 and 2.3 and so merge.
TEST(TranscriptLedger, PaddedClipsAndJoins) {
    expectRanges(TranscriptLedger::padded({{0.2, 1}, {3, 4}}, 0.5, {0, 4.2}), {{0, 1.5}, {2.5, 4.2}});
    expectRanges(TranscriptLedger::padded({{9, 10}}, 0.5, {0, 5}), {});
    expectRanges(TranscriptLedger::padded({{1, 2}, {2.8, 4}}, 0.5, {0, 10}), {{0.5, 4.5}});
}

// The last window takes the rest, here 10 s. A length of 0 or NaN cannot advance the cut, so the
// range is returned whole, and an exact multiple such as 240 leaves no empty window at the end.
TEST(TranscriptLedger, WindowsCutRanges) {
    expectRanges(TranscriptLedger::windows({{0, 250}}, 120), {{0, 120}, {120, 240}, {240, 250}});
    expectRanges(TranscriptLedger::windows({{0, 250}}, 0), {{0, 250}});
    expectRanges(TranscriptLedger::windows({{0, 250}}, std::nan("")), {{0, 250}});
    expectRanges(TranscriptLedger::windows({{0, 240}}, 120), {{0, 120}, {120, 240}});
}

// What the transcription does for a file covered up to 10.5 s and from 309.5 s on: find the
// gap, pad it by half a second within the file and cut it into two-minute windows.
TEST(TranscriptLedger, GapPaddedIntoWindows) {
    const Ranges gap = TranscriptLedger::gaps({{0, 400}}, {{0, 10.5}, {309.5, 400}});
    expectRanges(gap, {{10.5, 309.5}});
    // Padding comes before cutting. padded() joins ranges that overlap, so padding the finished
    // windows would merge them into one long stretch again.
    const Ranges windows = TranscriptLedger::windows(TranscriptLedger::padded(gap, 0.5, {0, 400}), 120);
    expectRanges(windows, {{10, 130}, {130, 250}, {250, 310}});
}

TEST(SourceRange, EmptinessAndDuration) {
    EXPECT_TRUE((SourceRange{2, 2}).isEmpty());
    EXPECT_TRUE((SourceRange{3, 2}).isEmpty());
    EXPECT_FALSE((SourceRange{2, 3}).isEmpty());
    // A reversed range has duration 0 rather than -1, so sums over ranges cannot shrink.
    EXPECT_EQ((SourceRange{3, 2}).duration(), 0);
    EXPECT_EQ((SourceRange{2, 3.5}).duration(), 1.5);
}

namespace {

// One word has a confidence and the other has none, so the tests of the saved form meet both
// shapes.
TranscriptCacheEntry sampleEntry() {
    return TranscriptCacheEntry("fp-1", "en-US", "SpeechTranscriber", 4, {{0, 10}},
                                {{" hello", 1, 1.4, 0.9}, {" world.", 1.5, 2, std::nullopt}});
}

}  // namespace

TEST(TranscriptCacheEntry, MatchesOnlyTheSameSetUpAndVersion) {
    const auto e = sampleEntry();
    EXPECT_EQ(e.version, 1);
    EXPECT_TRUE(e.matches("fp-1", "en-US", "SpeechTranscriber", 4));
    EXPECT_FALSE(e.matches("fp-1", "en-US", "SpeechTranscriber", 5));
    // The locale is compared letter by letter, so a different case is already another set-up.
    EXPECT_FALSE(e.matches("fp-1", "en-us", "SpeechTranscriber", 4));
    EXPECT_FALSE(e.matches("fp-2", "en-US", "SpeechTranscriber", 4));
    auto json = e.toJson();
    // The version is no argument of matches(), so the test changes it in the saved form. Reading
    // accepts the unknown version; only matching turns the entry down.
    json["version"] = 2;
    EXPECT_FALSE(TranscriptCacheEntry::fromJson(json).matches("fp-1", "en-US", "SpeechTranscriber", 4));
}

TEST(TranscriptCacheEntry, MergeReplacesWordsCentredInTheAnalysedRange) {
    TranscriptCacheEntry e("fp", "en", "t", 1, {{0, 10}},
                           {{"a", 1, 2, {}}, {"b", 9.8, 10.4, {}}, {"c", 19.9, 20.3, {}}, {"d", 12, 13, {}}});
    // The middle of a word decides whether it belongs to 10 to 20. "b" has its middle at 10.1 and
    // "d" at 12.5, so both are replaced; "c" at 20.1 stays although it starts inside. The new
    // words arrive unsorted and are ordered by start.
    e.merge({{"x", 15, 16, 0.5}, {"y", 10.1, 11, {}}}, {10, 20});
    std::vector<std::string> texts;
    for (const auto& w : e.words) texts.push_back(w.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "y", "x", "c"}));
    expectRanges(e.covered, {{0, 20}});

    TranscriptCacheEntry f("fp", "en", "t", 1, {{0, 5}}, {{"old", 3, 4, {}}});
    // An empty range replaces no words and adds no coverage, yet the new word is still taken in.
    f.merge({{"new", 3, 3.5, {}}}, {7, 7});
    ASSERT_EQ(f.words.size(), 2u);
    EXPECT_EQ(f.words[0].text, "old");  // equal starts: the old word first
    EXPECT_EQ(f.words[1].text, "new");
    expectRanges(f.covered, {{0, 5}});
}

TEST(TranscriptCacheEntry, SavedFormRoundTripsInKeyOrder) {
    const auto e = sampleEntry();
    const auto json = e.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "fingerprint", "localeIdentifier", "transcriber",
                                              "configVersion", "covered", "words"}));
    // A missing confidence leaves its key out instead of writing null.
    EXPECT_FALSE(json["words"][1].contains("confidence"));
    EXPECT_EQ(TranscriptCacheEntry::fromJson(nlohmann::ordered_json::parse(json.dump())), e);
}

TEST(TranscriptCacheEntry, ReadingNeedsEveryKeyWithItsType) {
    const auto good = sampleEntry().toJson();
    for (const char* key : {"version", "fingerprint", "localeIdentifier", "transcriber", "configVersion",
                            "covered", "words"}) {
        auto missing = good;
        missing.erase(key);
        EXPECT_THROW(TranscriptCacheEntry::fromJson(missing), SubtitleDecodingError) << key;
        auto wrong = good;
        // The wrong value must be of another type than the right one. "x" does for numbers and
        // arrays, but would be valid for the string keys, so those get a number or, on the next
        // line, a boolean.
        wrong[key] = key == std::string("fingerprint") ? nlohmann::ordered_json(1) : nlohmann::ordered_json("x");
        if (key == std::string("localeIdentifier") || key == std::string("transcriber")) wrong[key] = true;
        EXPECT_THROW(TranscriptCacheEntry::fromJson(wrong), SubtitleDecodingError) << key;
    }
    auto badWord = good;
    badWord["words"][0].erase("end");
    EXPECT_THROW(TranscriptCacheEntry::fromJson(badWord), SubtitleDecodingError);
    auto badRange = good;
    badRange["covered"][0]["start"] = "0";
    EXPECT_THROW(TranscriptCacheEntry::fromJson(badRange), SubtitleDecodingError);
    // Unknown keys are ignored, so an entry with additional fields still reads as the same entry.
    auto extra = good;
    extra["checksum"] = "abc";
    EXPECT_EQ(TranscriptCacheEntry::fromJson(extra), sampleEntry());
}
