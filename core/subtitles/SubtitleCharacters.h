#pragma once
// Character-level helpers of the subtitle text rules: UTF-16 views, user-perceived
// characters and the few Unicode properties the rules test.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::SubtitleCharacters {

std::u16string toUtf16(std::string_view text);
std::string toUtf8(std::u16string_view text);

// Start offsets (UTF-16) of the grapheme clusters, followed by the text's length.
std::vector<std::int64_t> characterOffsets(std::u16string_view text);
// The grapheme clusters themselves.
std::vector<std::u16string> characters(std::u16string_view text);

// The scalar beginning at pos (a lone surrogate is returned as itself); `units` gets its size.
char32_t scalarAt(std::u16string_view text, std::size_t pos, std::size_t* units = nullptr);
// The scalar ending at pos (pos > 0).
char32_t scalarBefore(std::u16string_view text, std::size_t pos, std::size_t* units = nullptr);
bool isSurrogate(char32_t c);
std::vector<char32_t> scalars(std::u16string_view text);
char32_t firstScalar(std::u16string_view text);

bool isAlphabetic(char32_t c);
bool hasNumericType(char32_t c);
// Alphabetic or numeric: the "letter or number" of the word-matching rules.
inline bool isLetterOrNumber(char32_t c) { return isAlphabetic(c) || hasNumericType(c); }
bool isLetter(char32_t c);
bool isUppercase(char32_t c);
bool isPunctuation(char32_t c);
// White space is classified by platform/text/Spaces.h.

// User-perceived characters of UTF-8 text that are not white space (line breaks included).
std::size_t visibleCharacterCount(std::string_view text);
// Pieces of UTF-8 text between runs of white space, empty pieces not counted.
std::size_t whitespaceWordCount(std::string_view text);

// Full Unicode lower-case mapping.
std::u16string lowercased(std::u16string_view text);
// Canonical composition, so that equal-looking characters compare equal.
std::u16string composed(std::u16string_view text);

// The words of a word list written with single spaces between them.
std::vector<std::string> words(std::string_view spaced);

}  // namespace tavlen::SubtitleCharacters
