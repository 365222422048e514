#pragma once
// PocketSphinx's own command-line recogniser as the judge of what the application's speech
// service heard: its timed words of a raw 16 kHz mono s16le file, words reduced to their plain
// lower-case letters, and how many words two transcripts share in order.
#include "Tavlen/tests/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace orviktest {

// Letters, digits and apostrophes, lower-cased.
inline std::string plainWord(const std::string& word) {
    std::string out;
    for (const char c : word)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') out.push_back(static_cast<char>(std::tolower(c)));
    return out;
}

// The length of the longest run of words both lists hold in the same order.
inline std::size_t commonInOrder(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1, 0), prev(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j)
            row[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
        std::swap(row, prev);
    }
    return prev[b.size()];
}

struct SphinxWord {
    std::string word;  // plain, never empty
    double start = 0;  // seconds from the file's start
    double end = 0;
};

// pocketsphinx_continuous over `raw`: its words with their times, fillers and silences left out.
inline std::vector<SphinxWord> sphinxWords(const std::filesystem::path& raw) {
    const auto r =
        mediatest::runTool({"pocketsphinx_continuous", "-infile", raw.string(), "-time", "yes", "-logfn", "/dev/null"});
    EXPECT_EQ(r.exitCode, 0);
    std::vector<SphinxWord> words;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        std::string word;
        double start = 0, end = 0, confidence = 0;
        if (!(fields >> word >> start >> end >> confidence)) continue;  // a hypothesis line
        if (word.empty() || word.front() == '<' || word.front() == '[') continue;
        if (auto p = plainWord(word.substr(0, word.find('('))); !p.empty()) words.push_back({p, start, end});
    }
    return words;
}

}  // namespace orviktest
