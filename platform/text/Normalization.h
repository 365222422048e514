#pragma once
// Unicode normalization of UTF-8 text through ICU, for comparisons that treat canonically
// equivalent text as equal ("é" precomposed and "e" with a combining acute).
#include <string>
#include <string_view>

namespace platform::text {

// The text in Normalization Form C; malformed UTF-8 is read as ICU reads it (a replacement
// character for each bad sequence).
std::string composedNFC(std::string_view utf8);

}  // namespace platform::text
