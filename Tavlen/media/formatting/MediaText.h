#pragma once
// Interface texts of the media layer: looked up in the interface language, then filled.
#include <string>
#include <string_view>

namespace tavlen::MediaText {

// The text in the chosen interface language.
std::string lookUp(std::string_view english);
// Replaces the first "%@" (or "%d") of the looked-up format with `value`.
std::string format(std::string_view english, std::string_view value);
std::string format(std::string_view english, long long value);

}  // namespace tavlen::MediaText
