#pragma once
// Script transforms through ICU transliterators.
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// Traditional Chinese to Simplified ("Hant-Hans"); other text passes through.
std::string traditionalToSimplified(std::string_view utf8);

// The text through the ICU transform `transformId` ("Han-Latin", "Devanagari-Latin",
// "Latin-Katakana", "Any-Latin", ...); nothing when ICU has no such transform.
std::optional<std::string> transliterate(std::string_view utf8, std::string_view transformId);

}  // namespace platform::text
