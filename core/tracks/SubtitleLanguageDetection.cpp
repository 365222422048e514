/*
 * Decides which locales deserve a trial recognition and which trial result to believe.
 * selectCandidates thins the sources by language key before the trials; pick then drops results in
 * the wrong script, prefers those with enough words and takes the highest confidence score. The
 * functions keep no state between calls.
 */
#include "core/tracks/SubtitleLanguageDetection.h"

#include <array>
#include <set>

#include "core/subtitles/SubtitleHashing.h"
#include "core/subtitles/SubtitleLineMeasure.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Locales.h"
#include "platform/text/Utf8.h"

namespace tavlen::SubtitleLanguageDetection {

namespace {

struct Weighted {
    double sum = 0;
    double weights = 0;
};

// The 0.05 minimum lets words with a zero or negative span still count. A word without a
// confidence enters as unknownConfidence.
Weighted weighted(const std::vector<TimedWord>& words) {
    Weighted w;
    for (const auto& word : words) {
        double weight = word.end - word.start;
        if (!(weight > 0.05)) weight = 0.05;  // also a span that is not a number
        w.sum += weight * word.confidence.value_or(unknownConfidence);
        w.weights += weight;
    }
    return w;
}

}  // namespace

// Likely-subtag expansion makes en-US and en-GB both en-Latn, while zh-TW becomes zh-Hant and
// stays apart from zh-Hans.
std::optional<std::string> languageKey(std::string_view localeIdentifier) {
    const auto parts = platform::text::maximizedLocale(localeIdentifier);
    if (!parts || parts->language.empty()) return std::nullopt;
    if (parts->script.empty()) return parts->language;
    return parts->language + "-" + parts->script;
}

bool usesCJKScript(std::string_view localeIdentifier) {
    const auto key = languageKey(localeIdentifier);
    if (!key) return false;
    for (std::string_view suffix : std::array<std::string_view, 5>{"-Hans", "-Hant", "-Hani", "-Jpan", "-Kore"})
        if (key->ends_with(suffix)) return true;
    return false;
}

// Locales outside the CJK scripts pass unchecked, even without words; a CJK locale needs words to
// pass. With a minimum share of 0.25, 3 full-width letters out of 12 pass and 2 out of 12 do not.
bool isWrittenInOwnScript(const Candidate& candidate) {
    if (!usesCJKScript(candidate.localeIdentifier)) return true;
    if (candidate.words.empty()) return false;
    std::size_t letters = 0, cjk = 0;
    for (const auto& word : candidate.words) {
        std::size_t at = 0;
        while (at < word.text.size()) {
            const auto d = platform::text::utf8::decode(word.text, at);
            // Advances before the validity test, so a malformed sequence is stepped over and not
            // counted.
            at += d.length;
            if (!d.valid || !platform::text::isAlphabetic(d.scalar)) continue;
            ++letters;
            if (SubtitleLineMeasure::isFullWidth(d.scalar)) ++cjk;
        }
    }
    return letters > 0 && static_cast<double>(cjk) / static_cast<double>(letters) >= minimumCJKShare;
}

// One second at 0.9 and half a second at 0.6 give (0.9 + 0.3) / 1.5 = 0.8.
double score(const std::vector<TimedWord>& words) {
    if (words.empty()) return 0;
    const Weighted w = weighted(words);
    return w.weights > 0 ? w.sum / w.weights : 0;
}

std::vector<CandidateSource> selectCandidates(const std::vector<CandidateSource>& sources, std::int64_t limit) {
    std::vector<CandidateSource> out;
    std::set<std::string> seen;
    for (const auto& source : sources) {
        // The signed comparison makes a zero or negative limit select nothing.
        if (static_cast<std::int64_t>(out.size()) >= limit) break;
        // An identifier without a language key stands for itself, so only its exact repeats are
        // dropped.
        const std::string key = languageKey(source.localeIdentifier).value_or(source.localeIdentifier);
        if (seen.insert(key).second) out.push_back(source);
    }
    return out;
}

std::optional<Verdict> pick(const std::vector<Candidate>& candidates) {
    std::vector<const Candidate*> eligible;
    for (const auto& c : candidates)
        if (isWrittenInOwnScript(c)) eligible.push_back(&c);
    std::vector<const Candidate*> pool;
    for (const auto* c : eligible)
        if (c->words.size() >= minimumWordCount) pool.push_back(c);
    // When no eligible candidate reaches the word minimum, the short ones compete after all.
    if (pool.empty()) pool = eligible;
    std::optional<Verdict> best;
    for (const auto* c : pool) {
        if (c->words.empty()) continue;
        // A candidate whose weights do not sum above 0 scores 0, below every threshold.
        const double s = score(c->words);
        // Written as a negation so that a score that is not a number is rejected too.
        if (!(s >= minimumConfidence)) continue;
        // The strict comparison leaves a tie with the earlier candidate.
        if (!best || s > best->score) best = Verdict{c->localeIdentifier, s};
    }
    return best;
}

}  // namespace tavlen::SubtitleLanguageDetection

namespace detection = tavlen::SubtitleLanguageDetection;

// Both fields that the defaulted == compares take part; a field added to the struct belongs here
// as well.
std::size_t std::hash<detection::CandidateSource>::operator()(const detection::CandidateSource& s) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, s.localeIdentifier);
    tavlen::hashCombine(seed, s.allowsDownload);
    return seed;
}
std::size_t std::hash<detection::Candidate>::operator()(const detection::Candidate& c) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, c.localeIdentifier);
    tavlen::hashCombine(seed, c.words);
    return seed;
}
std::size_t std::hash<detection::Verdict>::operator()(const detection::Verdict& v) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, v.localeIdentifier);
    tavlen::hashCombine(seed, v.score);
    return seed;
}
