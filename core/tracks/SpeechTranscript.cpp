/*
 * Places a clip's recognised words on the timeline, groups them into sentences, and cuts groups
 * that are too long into pieces. Each piece becomes one Sentence: its words are trimmed one by
 * one, while its text is joined from the untrimmed words so that their own spacing survives.
 * Hashes for both result types follow.
 */
#include "core/tracks/SpeechTranscript.h"

#include <algorithm>

#include "core/subtitles/SubtitleHashing.h"
#include "core/tracks/SubtitleWordPlacement.h"
#include "platform/text/Spaces.h"

namespace tavlen::SpeechTranscript {

namespace {

// The fewest words a piece may have when it is cut early at a clause mark; the last piece may be
// shorter.
constexpr std::size_t kMinClausePiece = 14;

// A word without a visible character ends no clause.
bool endsClause(const SubtitleSegmenter::PlacedWord& w) {
    const auto last = lastVisibleCharacter(w.text);
    const auto& marks = SubtitleSegmenter::clauseEndMarks();
    return last && std::find(marks.begin(), marks.end(), *last) != marks.end();
}

}  // namespace

// Without clause marks, 100 words become 40, 40 and 20, and 41 words become 40 and 1. With 50
// words and a single mark after the 20th, the pieces have 20 and 30.
std::vector<SubtitleSegmenter::Words> splitLongSentence(const SubtitleSegmenter::Words& group) {
    const std::size_t n = group.size();
    if (n <= maxWordsPerSentence) return {group};
    std::vector<SubtitleSegmenter::Words> pieces;
    std::size_t i = 0;
    while (true) {
        std::size_t end = i + maxWordsPerSentence;
        // Searches backwards, so the latest mark in reach wins. More than 40 words remain whenever
        // this runs, so group[j - 1] is in range, and j stops at 14 or above, so the unsigned
        // count cannot wrap.
        for (std::size_t j = end; j >= i + kMinClausePiece; --j) {
            if (endsClause(group[j - 1])) {
                end = j;
                break;
            }
        }
        pieces.emplace_back(group.begin() + static_cast<std::ptrdiff_t>(i), group.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
        // The cut falls before the end of the group, so at least one word is left for the final
        // piece.
        if (n - end <= maxWordsPerSentence) break;
    }
    pieces.emplace_back(group.begin() + static_cast<std::ptrdiff_t>(i), group.end());
    return pieces;
}

std::vector<Sentence> sentences(const std::vector<TimedWord>& words, const SubtitleClipWindow& window,
                                double pauseThreshold) {
    std::vector<Sentence> out;
    const auto placed = SubtitleSegmenter::placeWords(words, window);
    for (const auto& group : sentenceGroups(placed, pauseThreshold)) {
        for (const auto& piece : splitLongSentence(group)) {
            Sentence s;
            std::string raw;
            for (const auto& p : piece) {
                // Added before the blank check, so a word that is only white space still separates
                // its neighbours in the text.
                raw += p.text;
                const std::string trimmed(platform::text::trimWhiteSpace(p.text));
                if (trimmed.empty()) continue;
                s.words.push_back({trimmed, p.start, p.end, p.sourceStart, p.sourceEnd, p.confidence});
            }
            // A piece made only of blank words gives no sentence, so each returned sentence has a
            // first and a last word to take its times from.
            if (s.words.empty()) continue;
            s.text = std::string(platform::text::trimWhiteSpace(raw));
            out.push_back(std::move(s));
        }
    }
    return out;
}

}  // namespace tavlen::SpeechTranscript

std::size_t std::hash<tavlen::SpeechTranscript::Word>::operator()(const tavlen::SpeechTranscript::Word& w) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, w.text);
    tavlen::hashCombine(seed, w.start);
    tavlen::hashCombine(seed, w.end);
    tavlen::hashCombine(seed, w.sourceStart);
    tavlen::hashCombine(seed, w.sourceEnd);
    tavlen::hashCombine(seed, w.confidence);
    return seed;
}
std::size_t std::hash<tavlen::SpeechTranscript::Sentence>::operator()(
    const tavlen::SpeechTranscript::Sentence& s) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, s.words);
    tavlen::hashCombine(seed, s.text);
    return seed;
}
