#pragma once
// Word tokens of Chinese or Japanese text, from ICU's dictionary-based word break iterator.
// Not thread-safe: one tokenizer serves one caller at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::text {

class WordTokenizer {
public:
    enum class Language { simplifiedChinese, japanese };

    WordTokenizer();
    ~WordTokenizer();
    WordTokenizer(const WordTokenizer&) = delete;
    WordTokenizer& operator=(const WordTokenizer&) = delete;

    void setLanguage(Language language);
    // The text is copied; offsets of the tokens count its UTF-16 code units.
    void setText(std::u16string_view text);
    // Half-open UTF-16 ranges [start, end) of the word tokens (letters, ideographs, kana, numbers),
    // in text order; spaces and punctuation between them are not tokens.
    std::vector<std::pair<std::int64_t, std::int64_t>> wordTokens();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::text
