#pragma once
// What the planning of generated cues measures: the display text and duration of a run of
// recognised words, where a cut between two words is allowed, and what each cut costs.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

// The last character that is not whitespace (line breaks count as whitespace).
std::optional<std::string> lastVisibleCharacter(std::string_view text);
// Whether the first letter of the text is upper case; false without letters.
bool startsWithCapital(std::string_view text);

namespace SubtitleSegmenter {

// One recognised word placed on the timeline; the planning reads text, start and end.
struct PlacedWord {
    std::string text;
    double sourceStart = 0;
    double sourceEnd = 0;
    double start = 0;  // timeline seconds
    double end = 0;
    std::optional<double> confidence;
};

// Half-open index range lo..<hi into a word list.
struct WordRange {
    std::size_t lo = 0;
    std::size_t hi = 0;

    bool empty() const { return hi <= lo; }
    friend bool operator==(const WordRange&, const WordRange&) = default;
};

using Words = std::vector<PlacedWord>;
using CutSet = std::set<std::size_t>;

const std::vector<std::string>& englishLinkWords();
const std::vector<std::string>& englishFunctionWords();
const std::vector<std::string>& sentenceEndMarks();
const std::vector<std::string>& clauseEndMarks();

// The words' texts joined without separator, punctuation stripped.
std::string text(WordRange range, const Words& words);
double duration(WordRange range, const Words& words);
// Indexes i (1...count-1) where a cut before word i is allowed.
CutSet breakCandidates(const Words& words);
double breakCost(std::size_t at, const Words& words, const CutSet& candidates, bool fullWidth);
double fullWidthBreakCost(std::size_t at, const Words& words, const CutSet& candidates);

}  // namespace SubtitleSegmenter
}  // namespace tavlen
