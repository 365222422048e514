#pragma once
// Locale-independent Unicode case mapping of UTF-8 text.
#include <string>
#include <string_view>

namespace platform::text {

std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);

}  // namespace platform::text
