#pragma once
// What the word readers of the Hindi and Latin-script languages share: canonical composition,
// grapheme clusters, the split of a text into words at spaces and tabs, and the stress mark.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavlen::kokoro {

// The text in normalisation form C, so that canonically equivalent spellings compare equal.
std::string composed(std::string_view text);

// The extended grapheme clusters of the text, in order, as views into it.
std::vector<std::string_view> graphemeClusters(std::string_view text);

// The pieces of the text between spaces and tabs, empty ones dropped; line breaks stay inside.
std::vector<std::string_view> spaceSeparatedPieces(std::string_view text);

// A cluster whose first scalar is punctuation or a symbol.
bool isPunctuationOrSymbol(std::string_view cluster);

// The primary stress mark in front of a reading of at least four clusters.
std::string withStressMark(std::string reading);

// A spelling table: letters (in form C) -> reading. The first of two equal keys wins.
class SpellingTable {
public:
    SpellingTable(std::initializer_list<std::pair<std::string_view, std::string_view>> entries);
    const std::string* find(std::string_view composedLetters) const;
    std::size_t longestKey() const { return longest; }
    std::size_t size() const { return readings.size(); }

private:
    std::unordered_map<std::string, std::string> readings;
    std::size_t longest = 0;
};

}  // namespace tavlen::kokoro
