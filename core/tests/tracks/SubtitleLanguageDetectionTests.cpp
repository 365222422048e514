// Picking the recognition language from trial recognitions.
#include <gtest/gtest.h>

#include "core/tracks/SubtitleLanguageDetection.h"

using namespace tavlen;
namespace detect = tavlen::SubtitleLanguageDetection;

namespace {

// Checks how a recognition language is chosen from trial recognitions. selectCandidates narrows
// the offered locales to one per language, and pick compares the words recognised for each
// candidate. The helper tests cover what such a choice rests on: the key that tells languages
// apart, the score of a word list and the check that the words are in the locale's own script. The
// word lists are built back to back with one shared confidence, so their score is simply that
// confidence.
std::vector<TimedWord> words(std::vector<std::string> texts, std::optional<double> confidence, double length = 0.5) {
    std::vector<TimedWord> out;
    double t = 0;
    for (auto& text : texts) {
        out.push_back({std::move(text), t, t + length, confidence});
        t += length;
    }
    return out;
}

}  // namespace

TEST(SubtitleLanguageDetection, LanguageKeysDropTheRegionOnly) {
    // The script is part of the key, which keeps zh-CN and zh-TW apart while en-US and en_GB fall
    // together. Hyphen and underscore are read alike, and an empty id has no key.
    struct Case { const char* id; std::optional<std::string> key; bool cjk; };
    for (const auto& c : std::vector<Case>{{"en-US", "en-Latn", false}, {"en_GB", "en-Latn", false},
                                           {"en", "en-Latn", false}, {"zh-CN", "zh-Hans", true},
                                           {"zh-TW", "zh-Hant", true}, {"zh_HK", "zh-Hant", true},
                                           {"ja-JP", "ja-Jpan", true}, {"ko-KR", "ko-Kore", true},
                                           {"sr-Cyrl-RS", "sr-Cyrl", false}, {"", std::nullopt, false}}) {
        EXPECT_EQ(detect::languageKey(c.id), c.key) << c.id;
        EXPECT_EQ(detect::usesCJKScript(c.id), c.cjk) << c.id;
    }
}

TEST(SubtitleLanguageDetection, ScoreWeighsConfidenceByDuration) {
    EXPECT_EQ(detect::score({}), 0);
    // One second at 1.0 and three at 0.6 give 2.8 / 4 = 0.7, where a plain mean would give 0.8.
    EXPECT_NEAR(detect::score({{"a", 0, 1, 1.0}, {"b", 1, 4, 0.6}}), (1.0 + 3 * 0.6) / 4, 1e-12);
    // No confidence counts 0.5; a zero-length word weighs 0.05 s.
    EXPECT_NEAR(detect::score({{"a", 0, 0.05, 1.0}, {"b", 2, 2, {}}}), (0.05 + 0.05 * 0.5) / 0.1, 1e-12);
}

TEST(SubtitleLanguageDetection, OwnScriptNeedsAQuarterOfCJKLetters) {
    struct Case { const char* locale; std::vector<std::string> texts; bool own; };
    // Digits are not letters, so "123" leaves a Chinese locale without proof of its script, just
    // like no words at all. A locale outside the CJK scripts passes whatever its words are.
    for (const auto& c : std::vector<Case>{
             {"ja-JP", {"hello", "world"}, false},
             {"zh-CN", {"123", "456"}, false},
             {"zh-CN", {}, false},
             {"zh-CN", {"abc", "你"}, true},    // 1 of 4 letters: exactly a quarter
             {"zh-CN", {"abcd", "你"}, false},  // 1 of 5
             {"en-US", {"你好"}, true},
             {"en-US", {}, true},
         })
        EXPECT_EQ(detect::isWrittenInOwnScript({c.locale, words(c.texts, 1.0)}), c.own) << c.locale;
}

TEST(SubtitleLanguageDetection, PickPrefersEnoughWordsAndTheFirstOfEqualScores) {
    using detect::Candidate;
    EXPECT_EQ(detect::pick({}), std::nullopt);
    // Three sure words are not enough here, because Latin letters fail the script check for
    // Japanese.
    EXPECT_EQ(detect::pick({{"ja-JP", words({"a", "b", "c"}, 1.0)}}), std::nullopt);
    // 0.79 and 0.8 pin the lowest accepted score, which is inclusive.
    EXPECT_EQ(detect::pick({{"en-US", words({"a", "b", "c"}, 0.79)}}), std::nullopt);
    const auto atLimit = detect::pick({{"en-US", words({"a", "b", "c"}, 0.8)}});
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->localeIdentifier, "en-US");
    EXPECT_NEAR(atLimit->score, 0.8, 1e-12);

    const Candidate two{"fr-FR", words({"a", "b"}, 1.0)};
    const Candidate three{"en-US", words({"a", "b", "c"}, 0.85)};
    // Three words at 0.85 beat two words at 1.0: the word count is looked at before the score.
    EXPECT_EQ(detect::pick({two, three})->localeIdentifier, "en-US");
    EXPECT_EQ(detect::pick({two})->localeIdentifier, "fr-FR");
    // The Japanese candidate has enough words but the wrong script, so the choice falls back to
    // the short French one.
    EXPECT_EQ(detect::pick({two, {"ja-JP", words({"a", "b", "c"}, 1.0)}})->localeIdentifier, "fr-FR");
    const Candidate other{"de-DE", words({"x", "y", "z"}, 0.85)};
    EXPECT_EQ(detect::pick({three, other})->localeIdentifier, "en-US");
    EXPECT_EQ(detect::pick({other, three})->localeIdentifier, "de-DE");
}

TEST(SubtitleLanguageDetection, SelectionKeepsTheFirstOfEachLanguage) {
    using detect::CandidateSource;
    auto ids = [](const std::vector<CandidateSource>& s) {
        std::vector<std::string> out;
        for (const auto& c : s) out.push_back(c.localeIdentifier);
        return out;
    };
    const std::vector<CandidateSource> sources{{"en-US", false}, {"en-GB", true}, {"fr-FR", false}, {"de-DE", false}};
    // en-GB shares its key with en-US and comes later, so it drops out and doesn't use up a place.
    EXPECT_EQ(ids(detect::selectCandidates(sources, detect::maximumCandidates)),
              (std::vector<std::string>{"en-US", "fr-FR", "de-DE"}));
    EXPECT_EQ(ids(detect::selectCandidates({{"zh-CN", false}, {"zh-TW", false}}, 3)),
              (std::vector<std::string>{"zh-CN", "zh-TW"}));
    EXPECT_TRUE(detect::selectCandidates(sources, 0).empty());
    EXPECT_TRUE(detect::selectCandidates(sources, -1).empty());
    // Ids without a language key are still compared with each other: the second empty one counts
    // as a duplicate.
    EXPECT_EQ(ids(detect::selectCandidates({{"", false}, {"", true}, {"en", false}}, 3)),
              (std::vector<std::string>{"", "en"}));
    // The first source is kept whole, with its own download flag; nothing is merged in from the
    // dropped en-US.
    EXPECT_TRUE(detect::selectCandidates({{"en-GB", true}, {"en-US", false}}, 3)[0].allowsDownload);
}
