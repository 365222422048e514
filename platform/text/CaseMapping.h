#pragma once
// Locale-independent Unicode case mapping of UTF-8 text.
#include <string>
#include <string_view>

namespace platform::text {

std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);
// Full Unicode case folding, for comparisons that ignore case ("STRASSE" and "straße" fold
// alike).
std::string caseFolded(std::string_view utf8);

}  // namespace platform::text
