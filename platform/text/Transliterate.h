#pragma once
// Script transforms through ICU transliterators.
#include <string>
#include <string_view>

namespace platform::text {

// Traditional Chinese to Simplified ("Hant-Hans"); other text passes through.
std::string traditionalToSimplified(std::string_view utf8);

}  // namespace platform::text
