#pragma once
// Japanese text cut into words, each with its reading in katakana and a Latin transcription of
// that reading, from the MeCab morphological analyser and its IPA dictionary.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

struct JapaneseWord {
    std::int64_t start = 0;  // UTF-16 offsets into the analysed text
    std::int64_t end = 0;
    std::string reading;               // katakana, as the word is pronounced; empty when unknown
    std::optional<std::string> latin;  // the reading in Latin letters; nothing when unknown
    bool operator==(const JapaneseWord&) const = default;
};

// The words of the text in order. Punctuation, symbols and blanks are no words: they lie in
// the gaps between words. Gives no words when the analyser or its dictionary is missing.
std::vector<JapaneseWord> japaneseWords(std::string_view utf8);

// Why no words can be found (no dictionary, one that is not UTF-8, ...); nothing when the
// analyser works.
std::optional<std::string> japaneseWordsUnavailable();

}  // namespace platform::text
