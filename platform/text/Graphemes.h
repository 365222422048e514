#pragma once
// User-perceived characters (extended grapheme clusters) of UTF-8 text.
#include <cstddef>
#include <string_view>
#include <vector>

namespace platform::text {

// Byte offsets of every cluster boundary, starting with 0 and ending with the text's size.
std::vector<std::size_t> graphemeBoundaries(std::string_view utf8);
std::size_t graphemeCount(std::string_view utf8);

}  // namespace platform::text
