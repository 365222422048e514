#pragma once
// The word error rate of a transcript against the text that was spoken: the fewest word
// substitutions, deletions and insertions that turn the reference into the transcript
// (Levenshtein over words), over the reference's word count. Both sides are compared in lower
// case without punctuation, and a recogniser's pronunciation mark ("read(2)") is no part of a word.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

inline std::vector<std::string> normalisedWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string raw; in >> raw;) {
        if (const auto open = raw.rfind('('); open != std::string::npos && open > 0 && raw.back() == ')') raw.erase(open);
        std::string word;
        for (const char c : raw)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'')
                word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (!word.empty()) words.push_back(std::move(word));
    }
    return words;
}

inline std::size_t wordEditDistance(const std::vector<std::string>& reference, const std::vector<std::string>& heard) {
    std::vector<std::size_t> prev(heard.size() + 1), row(heard.size() + 1);
    for (std::size_t j = 0; j <= heard.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= reference.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= heard.size(); ++j)
            row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
        std::swap(row, prev);
    }
    return prev[heard.size()];
}

// 0 for a perfect transcript; above 1 when the transcript adds more words than the text has.
inline double wordErrorRate(const std::string& reference, const std::string& heard) {
    const auto ref = normalisedWords(reference);
    if (ref.empty()) return normalisedWords(heard).empty() ? 0.0 : 1.0;
    return static_cast<double>(wordEditDistance(ref, normalisedWords(heard))) / static_cast<double>(ref.size());
}

}  // namespace bench
