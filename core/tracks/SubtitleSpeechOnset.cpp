/*
 * Recognisers can give a word a longer span than its speech fills, so estimate() compares the span
 * with a length expected from the letters. When there is time to spare, the punctuation and pauses
 * on both sides decide whether the speech is put at the start or the end of the span. Otherwise
 * the onset is the span's start and the centre its middle.
 */
#include "core/tracks/SubtitleSpeechOnset.h"

#include <algorithm>
#include <string>

#include "core/subtitles/SubtitleCutCandidates.h"
#include "core/subtitles/SubtitleHashing.h"
#include "core/subtitles/SubtitleLineMeasure.h"
#include "core/subtitles/SubtitlePunctuation.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Utf8.h"

namespace tavlen::SubtitleSpeechOnset {

namespace {

struct LetterCounts {
    int narrow = 0;  // letters, marks and digits outside the wide ranges
    int wide = 0;    // letters and marks inside them
    bool none() const { return narrow == 0 && wide == 0; }
};

LetterCounts countLetters(std::string_view text) {
    LetterCounts n;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto d = platform::text::utf8::decode(text, at);
        // A step of at least one byte keeps the loop moving when nothing could be decoded.
        at += d.length > 0 ? d.length : 1;
        if (!d.valid) continue;
        if (SubtitleLineMeasure::isFullWidth(d.scalar)) {
            if (platform::text::isLetterOrMark(d.scalar)) ++n.wide;
        } else if (platform::text::isLetterMarkOrNumber(d.scalar)) {
            ++n.narrow;
        }
    }
    return n;
}

bool contains(const std::vector<std::string>& set, const std::string& c) {
    return std::find(set.begin(), set.end(), c) != set.end();
}

// 2 for a sentence end (not the full stop of an acronym), 1 for a clause end, else 0.
int punctuationStrength(const std::string& text) {
    const auto last = lastVisibleCharacter(text);
    if (!last) return 0;
    if (contains(SubtitleSegmenter::sentenceEndMarks(), *last)) {
        // An acronym's full stop is not returned as a sentence end but still goes through the
        // clause check below.
        if (*last != "." || !SubtitlePunctuation::isAcronym(text)) return 2;
    }
    if (contains(SubtitleSegmenter::clauseEndMarks(), *last)) return 1;
    return 0;
}

constexpr double kPause = 0.15;

int strengthBefore(const std::vector<TimedWord>& words, std::size_t k) {
    // The start of the list counts as strongly as a sentence end.
    if (k == 0) return 2;
    const int marks = punctuationStrength(words[k - 1].text);
    if (marks > 0) return marks;
    // Without punctuation, a silence of at least kPause weighs as much as a clause end.
    return words[k].start - words[k - 1].end >= kPause ? 1 : 0;
}

int strengthAfter(const std::vector<TimedWord>& words, std::size_t k) {
    std::string text = words[k].text;
    const bool hasNext = k + 1 < words.size();
    // A lone mark the recogniser timed on its own still closes this word.
    if (hasNext && countLetters(words[k + 1].text).none()) text += words[k + 1].text;
    const int marks = punctuationStrength(text);
    if (marks > 0) return marks;
    return hasNext && words[k + 1].start - words[k].end >= kPause ? 1 : 0;
}

}  // namespace

std::vector<Estimate> estimate(const std::vector<TimedWord>& words) {
    std::vector<Estimate> out;
    out.reserve(words.size());
    for (std::size_t k = 0; k < words.size(); ++k) {
        const double s = words[k].start, e = words[k].end;
        Estimate est{s, (s + e) * 0.5};
        const LetterCounts n = countLetters(words[k].text);
        const double expected = 0.2 + 0.06 * n.narrow + 0.15 * n.wide;
        // A span no longer than expected, or a token without letters, keeps the plain estimate.
        if (!n.none() && expected < e - s) {
            const double core = 0.1 + 0.03 * n.narrow + 0.08 * n.wide;
            const int before = strengthBefore(words, k), after = strengthAfter(words, k);
            // With no boundary on either side, the word goes to the end only if more than half a
            // second is to spare. Equal boundaries of strength 1 or 2 leave the plain estimate.
            const bool atEnd = after < before || (after == 0 && before == 0 && expected + 0.5 < e - s);
            if (atEnd) {
                // For "hello" over 1 to 3, expected is 0.5 and core 0.25. Pushed to the end it
                // gets onset 2.5 and centre 2.875; pushed to the start, 1 and 1.125.
                est = {e - expected, e - core * 0.5};
            } else if (before < after) {
                est = {s, s + core * 0.5};
            }
        }
        out.push_back(est);
    }
    return out;
}

}  // namespace tavlen::SubtitleSpeechOnset

// Mixes in the two fields that the equality compares.
std::size_t std::hash<tavlen::SubtitleSpeechOnset::Estimate>::operator()(
    const tavlen::SubtitleSpeechOnset::Estimate& e) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, e.onset);
    tavlen::hashCombine(seed, e.center);
    return seed;
}
