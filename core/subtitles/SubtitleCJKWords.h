#pragma once
// Chinese and Japanese word splitting with the shared word tokenizers.
#include <set>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/subtitles/SubtitleTextRange.h"

namespace tavlen::SubtitleCJKWords {

// UTF-16 ranges of the Chinese or Japanese words of the text, in text order. Every Han or
// kana character is covered; characters the tokenizer leaves out become one-character words.
std::vector<SubtitleTextRange> words(std::string_view text);
std::vector<SubtitleTextRange> words(std::u16string_view text);
// UTF-16 positions strictly inside a word of two or more code units.
std::set<std::int64_t> interior(std::string_view text);
std::set<std::int64_t> interior(std::u16string_view text);
bool isHanOrKana(char32_t scalar);

}  // namespace tavlen::SubtitleCJKWords
