#pragma once
// Removal of pause punctuation from subtitle text made from speech, keeping the marks
// that belong to words: decimals, clock times, file names, dotted acronyms and ellipses.
#include <string>
#include <string_view>
#include <vector>

namespace tavlen::SubtitlePunctuation {

// Each mark is one user-perceived character, as UTF-8.
extern const std::vector<std::string> strippedMarks;
extern const std::vector<std::string> closingMarks;
extern const std::vector<std::string> openingMarks;
extern const std::vector<std::string> noSpaceBefore;
extern const std::vector<std::string> digitSeparators;

std::string strip(std::string_view text);
bool isAcronym(std::string_view word);
bool isDigit(std::u16string_view character);

// The steps of strip(), on lists of user-perceived characters (UTF-16).
std::u16string stripLine(const std::vector<std::u16string>& line);
bool keepsMark(const std::vector<std::u16string>& line, std::size_t index);
std::vector<std::u16string> token(const std::vector<std::u16string>& line, std::size_t index);
std::u16string joinCollapsingSpaces(const std::vector<std::u16string>& characters);

}  // namespace tavlen::SubtitlePunctuation
